// The sealed form of the three game files: AES-256-GCM bodies with the set's nonce hidden in
// one of them and decoy runs of the same length in the other two.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "staging.h"

namespace ztr::host {

using Bytes = std::vector<uint8_t>;
using Nonce = std::array<uint8_t, 12>;

constexpr std::size_t kTagSize = 16;
constexpr std::size_t kRunSize = 12;  // the hidden nonce or a decoy
constexpr std::size_t kGamePrefixSize = 4;
constexpr std::size_t kTexturePrefixSize = 8;

// The three files of a game, in their fixed order; plain or sealed depending on use.
struct GameFiles {
    Bytes game, texture, uv;
};
enum class GameFile { game = 0, texture = 1, uv = 2 };
const char* gameFileName(GameFile f);  // "game", "texture", "uv"

// Fills the buffer with random bytes; throws HostError when none can be had.
using RandomSource = std::function<void(std::span<uint8_t>)>;

// The operating system's generator (getrandom).
void osRandom(std::span<uint8_t> out);

// Largest plain file AES-GCM can seal under one IV (2^36 - 32 bytes).
constexpr uint64_t kMaxPlainSize = (uint64_t{1} << 36) - 32;

// Largest sealed file the runner opens (and --build writes): the build setting
// ZTR_MAX_SEALED_MIB, far above any real game, so that a huge file is refused before it is read.
constexpr uint64_t kMaxSealedSize = uint64_t{ZTR_MAX_SEALED_MIB} << 20;
// The sealed file's bytes beside the plain ones: prefix, tag and run.
uint64_t sealedOverhead(GameFile f);

// The IV that seals file k (0 game, 1 texture, 2 uv): the set's nonce with its last byte XORed
// with k, so that no IV is used twice under the key.
Nonce fileIv(const Nonce& nonce, GameFile file);

// Seals a set: one nonce for all three, drawn first, then one decoy run per other file.
// Throws HostError (no random bytes, a file too large); the inputs are left as they were.
GameFiles sealSet(const GameFiles& plain, const DataKey& key, const RandomSource& random);

// One sealed body as it lies in its file: the bytes before and after the removed run. Cipher
// text then tag; views into the sealed file, which must outlive it.
struct SealedBody {
    std::span<const uint8_t> head, tail;
    std::size_t size() const { return head.size() + tail.size(); }
    std::size_t plainSize() const { return size() - kTagSize; }
};

struct FoundSet {
    Nonce nonce{};
    std::array<SealedBody, 3> bodies;  // indexed by GameFile
};

// First reading step: strips the prefixes, finds the runs, keeps the nonce. Throws HostError
// for a file too short or a run that does not fit.
FoundSet findBodies(const GameFiles& sealed);

// The same for sealed files that are not in memory: `read` fills a buffer from a given
// position of file k and throws HostError when it cannot.
struct SealedSource {
    uint64_t size = 0;
    std::function<void(uint64_t at, std::span<uint8_t> out)> read;
};
// Where one body lies in its file: [start, runAt), then [runAt + 12, end).
struct BodyPlace {
    uint64_t start = 0, runAt = 0, end = 0;
    uint64_t size() const { return end - start - kRunSize; }
};
struct FoundPlaces {
    Nonce nonce{};
    std::array<BodyPlace, 3> bodies;
};
FoundPlaces findPlaces(const std::array<SealedSource, 3>& files);

// Decrypts one body piece by piece into `sink` (bounded memory whatever its size) and verifies
// the tag at the end. When it throws, what `sink` received is unauthenticated and must be
// discarded.
void openBodyStream(const SealedSource& source, const BodyPlace& place, const Nonce& nonce,
                    const DataKey& key, GameFile file,
                    const std::function<void(std::span<const uint8_t>)>& sink);

// Second reading step: decrypts one body into `out` (exactly plainSize() bytes) and verifies
// the tag. On failure `out` is wiped and HostError names `file`.
void openBodyInto(const SealedBody& body, const Nonce& nonce, const DataKey& key, GameFile file,
                  std::span<uint8_t> out);
Bytes openBody(const SealedBody& body, const Nonce& nonce, const DataKey& key, GameFile file);

// Both steps for all three files.
GameFiles openSet(const GameFiles& sealed, const DataKey& key);

}  // namespace ztr::host
