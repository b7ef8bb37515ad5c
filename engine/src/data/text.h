// Text helpers for game data: the document is UTF-8 JSON, RoomCode and marker strings are read
// as 16-bit code units, and strings that came from code units are kept as WTF-8 (UTF-8 that may
// also hold lone surrogates) so that no unit is ever lost.
#pragma once

#include <string>
#include <string_view>

namespace ztr::data {

// UTF-8 (or WTF-8) bytes to 16-bit code units. An invalid byte sequence becomes one U+FFFD.
std::u16string utf8ToUtf16(std::string_view s);

// 16-bit code units to WTF-8: pairs become 4-byte sequences, lone surrogates 3-byte ones.
std::string utf16ToUtf8(std::u16string_view s);

// The standard text-to-number conversion of the page's scripting language: surrounding white
// space is ignored, empty text is 0, decimal with sign, fraction and exponent, "Infinity" with
// a sign, and unsigned 0x / 0o / 0b integers; anything else is NaN.
double textToNumber(std::u16string_view s);

// Shortest decimal text that reads back to the same double ("-0" for negative zero,
// "NaN", "Infinity", "-Infinity" for the non-finite values).
std::string formatNumber(double v);

// Appends s as a JSON string literal. Lone surrogates are written as \uXXXX escapes, so the
// text reads back unit for unit; everything else is plain UTF-8.
void appendJsonString(std::string& out, std::u16string_view s);

// Appends v as a JSON number; NaN and the infinities have no JSON form and are written as null.
void appendJsonNumber(std::string& out, double v);

}  // namespace ztr::data
