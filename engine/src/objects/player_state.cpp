/*
 * Works out a new player's starting values by layering sources, later ones overwriting earlier
 * ones. Current documents start either from the previous player, with per-key resets by the room,
 * or from the room's settings overlaid with the save; the two paths never mix. Older documents
 * know only settings and save.
 */
#include "objects/player_state.h"

namespace ztr {

namespace {

// A saved value when the flag asks for it and the save holds it, else the value as it was.
void restore(std::optional<double>& value, bool flag, const PlayerState* saved, std::optional<double> PlayerState::*key) {
    // A key the save lacks leaves the value alone, so a restore never clears anything.
    if (flag && saved && saved->*key) value = saved->*key;
}

}  // namespace

PlayerStart loadPlayerState(const data::PlayerSettings& i, int roomType, const PreviousPlayer* previous,
                            const PlayerState* save) {
    PlayerStart p;
    if (previous) {
        static_cast<PlayerState&>(p) = previous->state;
        // A replay entry skips these resets and keeps its stored values.
        if (previous->inRoom) {
            if (i.rj) p.jp = i.jp;
            if (i.rg) p.gd = i.gd;
            if (i.rh) p.mh = i.mh;
            if (i.rn) p.nh = i.mh;
            if (i.rd) p.dk = i.dk;
        }
    } else {
        p.jp = i.jp, p.gd = i.gd, p.mh = i.mh, p.dk = i.dk;
        if (save && roomType != 0 && roomType != 4) {
            restore(p.jp, i.sj, save, &PlayerState::jp);
            restore(p.gd, i.sg, save, &PlayerState::gd);
            restore(p.mh, i.sm, save, &PlayerState::mh);
            restore(p.nh, i.sn, save, &PlayerState::nh);
            restore(p.dk, i.sd, save, &PlayerState::dk);
        }
    }
    // Tests presence, not value: a carried health of 0 stays 0, and only a missing one is filled
    // from the maximum.
    if (!p.nh) p.nh = p.mh;
    p.og = i.og, p.cs = i.cs, p.ad = i.ad;
    return p;
}

std::optional<double> olderGravity(const data::PlayerSettings& i, const PlayerState* save) {
    std::optional<double> gd = i.gravDir ? i.gravDir : i.gd;
    restore(gd, i.sGravDir, save, &PlayerState::gd);
    return gd;
}

PlayerStart loadOlderPlayerState(const data::PlayerSettings& i, const PlayerState* save) {
    PlayerStart p;
    p.jp = i.jump ? i.jump : i.jp;
    restore(p.jp, i.sJump, save, &PlayerState::jp);
    p.gd = olderGravity(i, save);
    p.cs = i.conShoot ? i.conShoot : i.cs;
    p.ad = i.adMove ? i.adMove : i.ad;
    // Health always starts full here; the save's `mh` and `nh` are not consulted.
    p.mh = p.nh = i.life ? i.life : i.mh;
    p.dk = i.dk.value_or(0);
    restore(p.dk, i.sDk, save, &PlayerState::dk);
    p.og = 250;
    return p;
}

void shiftStart(std::optional<double> gd, double& x, double& y) {
    if (!gd) return;
    if (*gd == 90) {
        y -= 14;
    } else if (*gd == 0) {
        x += 6;
        y -= 8;
    } else if (*gd == 180) {
        x -= 8;
        y -= 6;
    }
}

}  // namespace ztr
