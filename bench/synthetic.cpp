/*
 * Builds the JSON text of a game document by appending to one string, front to back. A library of
 * 200 objects comes first, then the sprite names and records, then rooms until the wanted size is
 * reached. The random content comes from one generator seeded by the caller, so adding or moving a
 * draw changes the text after it.
 */
#include "synthetic.h"

#include "data/builtin.h"
#include "data/roomcode.h"
#include "data/text.h"

namespace ztr::bench {

using namespace ztr::data;

namespace {

// Unsigned arithmetic wraps at 32 bits, which is the generator's modulus. The lowest bits of such
// a sequence repeat quickly (bit 0 just alternates), so `below` drops eight of them; `n` must be
// above zero.
struct Lcg {
    uint32_t s;
    uint32_t next() { return s = s * 1664525u + 1013904223u; }
    int below(int n) { return int((next() >> 8) % uint32_t(n)); }
};

}  // namespace

std::string syntheticDocument(size_t bytes, double roomShare, uint32_t seed) {
    Lcg rng{seed};
    const int libSize = 200;
    const size_t libraryBytes = size_t(double(bytes) * (1 - roomShare));
    std::string out = "{\"id\":\"synthetic\",\"N\":\"Synthetic\",\"v\":10,\"_o\":[";
    for (int k = 0; k < libSize; ++k) {
        if (k) out += ',';
        out += "{\"ind\":" + std::to_string(1 + k % 40) + ",\"spr\":\"s" + std::to_string(k % 100) +
               "\",\"add\":{\"ctp\":" + std::to_string(k % 4) + ",\"al\":1,\"sx\":1,\"sy\":1,\"tag\":\"obj" + std::to_string(k) +
               "\",\"ev\":[[8.01,[2,0]],[1.05,1,30]";
        // Behaviour lists: triggers of actions with expression arguments.
        for (size_t target = libraryBytes * size_t(k + 1) / libSize; out.size() < target;) {
            // The target is a running total for the whole text, so one object's overshoot is
            // absorbed by the next. With 1,000,000 library bytes, object 0 stops at 5,000 and
            // object 199 at 1,000,000; a `roomShare` of 1 makes each target 0 and adds nothing
            // here.
            out += ",[" + std::to_string(1 + rng.below(9)) + "." + std::to_string(10 + rng.below(80)) + ",[\"+\",[\"v\",\"x" +
                   std::to_string(rng.below(50)) + "\"]," + std::to_string(rng.below(1000)) + "],\"#" +
                   std::to_string(100000 + rng.below(900000)) + "\",{\"t\":" + std::to_string(rng.below(60)) + ",\"e\":0.25}]";
        }
        out += "]}}";
    }
    out += "],\"_t\":{";
    for (int k = 0; k < 100; ++k) out += (k ? ",\"s" : "\"s") + std::to_string(k) + "\":\"S" + std::to_string(k) + "\"";
    out += "},\"_s\":{";
    for (int k = 0; k < 100; ++k) {
        if (k) out += ',';
        out += "\"S" + std::to_string(k) + "\":{\"_\":" + std::to_string(k * 2) + ",\"n\":2,\"w\":32,\"h\":32,\"p\":\"";
        for (int m = 0; m < 2; ++m) {
            if (m) out += ',';
            // Each character carries six bits, so 171 of them give 1,026, just enough for a 32 x
            // 32 mask.
            for (int c = 0; c < 171; ++c) out += "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ()"[rng.below(64)];
        }
        out += "\"}";
    }
    // The records a game room needs besides: the player's and its bullet's built-in sprites and
    // the one pre-rendered text, so that the load prepares the game without a problem.
    for (std::string_view key : {builtinSpriteKey("ply"), builtinSpriteKey("blt"), std::string_view("txt0")})
        out += ",\"" + std::string(key) + "\":{\"_\":0,\"w\":32,\"h\":32}";
    out += "},\"_f\":[],\"_b\":[],\"_m\":{},\"R\":[";
    // Rooms until the text is about the wanted size.
    for (int r = 0; out.size() + 64 < bytes; ++r) {
        // The size is tested only before a room, so the text can pass `bytes` by nearly a whole
        // room.
        std::vector<RoomEntry> room;
        for (int i = 0; i < 2000; ++i) {
            // Mostly grid positions, some fine ones, a few far out (the long number form).
            double x = 16.0 * rng.below(800), y = 16.0 * rng.below(608);
            if (rng.below(8) == 0) x += double(rng.below(100)) / 10;
            // At least 12345.5, below the room's height of 9,728.
            if (rng.below(32) == 0) y = 12345.5 + rng.below(1000);
            RoomEntry e{rng.below(12), rng.below(libSize), x, y, {}};
            if (rng.below(4) == 0) {
                e.overrides.push_back({"sx", PropertyValue(double(1 + rng.below(30)) / 10)});
                e.overrides.push_back({"tag", PropertyValue("t" + std::to_string(rng.below(1000)))});
            }
            // Drawn independently of the block above, so an entry can carry all three overrides.
            if (rng.below(16) == 0) e.overrides.push_back({"ev", PropertyValue(PropertyList{8.01, 2.0, 123456.0})});
            room.push_back(std::move(e));
        }
        if (r) out += ',';
        out += "{\"id\":" + std::to_string(r + 2) + ",\"type\":3,\"w\":12800,\"h\":9728,\"bg\":{\"m\":3,\"g\":\"123\"},\"bgm\":{\"i\":-2},\"obj\":";
        appendJsonString(out, encodeRoom(std::move(room)));
        out += '}';
    }
    out += "]}";
    return out;
}

}  // namespace ztr::bench
