// Synthetic game documents of a chosen size for benchmarks and stress tests: many rooms of
// RoomCode with property blocks, a library, and sprite records with masks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace ztr::data {

// A valid document of about `bytes` bytes of JSON text; the same seed gives the same text.
// `roomShare` (0 to 1) is the part of the text taken by rooms; the rest is library behaviour
// lists (nested JSON lists, as scripted objects carry).
std::string syntheticDocument(size_t bytes, double roomShare = 1.0, uint32_t seed = 1);

}  // namespace ztr::data
