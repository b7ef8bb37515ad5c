#!/bin/sh
# Packs the demo game into a scratch folder and, when the tool has `check`, checks it.
# usage: pack_demo.sh ZTR DEMO_DIR SCRATCH_DIR
set -eu
ztr=$1 demo=$2 scratch=$3
rm -rf "$scratch"
mkdir -p "$scratch"
"$ztr" pack "$demo" "$scratch/data"
for f in game texture uv sound/jump.wav music/theme.wav; do
  [ -s "$scratch/data/$f" ] || { echo "pack_demo: $f missing or empty" >&2; exit 1; }
done
if "$ztr" help | grep -q '^  check '; then
  "$ztr" check "$scratch/data"
else
  echo "pack_demo: this build has no 'ztr check'; packed only"
fi
rm -rf "$scratch"
