// Synthetic game documents of a chosen size for the benchmarks: many rooms of RoomCode with
// property blocks, a library, and sprite records with masks. Bench code, not in the engine
// library, so no shipped module can carry it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace ztr::bench {

// A valid document of about `bytes` bytes of JSON text; the same seed gives the same text.
// `roomShare` (0 to 1) is the part of the text taken by rooms; the rest is library behaviour
// lists (nested JSON lists, as scripted objects carry).
std::string syntheticDocument(size_t bytes, double roomShare = 1.0, uint32_t seed = 1);

}  // namespace ztr::bench
