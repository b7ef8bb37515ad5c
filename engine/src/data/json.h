// JSON as the engine reads it everywhere: RapidJSON's reader (iterative, so deep nesting cannot
// exhaust the stack) with every number converted here from its text, to the double the page's
// `JSON.parse` gives. RapidJSON's own full-precision conversion reads outside its table of
// powers of ten for long mantissas with an exponent below about -330, so it never converts.
#pragma once

#include <rapidjson/document.h>
#include <rapidjson/reader.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace ztr::data {

// The double of a JSON number's text (which the reader has checked), correctly rounded.
double jsonNumber(const char* text, size_t length);

namespace detail {

// A reader's events passed on to a document, numbers as jsonNumber reads them.
struct NumbersFromText {
    rapidjson::Document& d;
    bool Null() { return d.Null(); }
    bool Bool(bool b) { return d.Bool(b); }
    bool Int(int i) { return d.Int(i); }
    bool Uint(unsigned i) { return d.Uint(i); }
    bool Int64(int64_t i) { return d.Int64(i); }
    bool Uint64(uint64_t i) { return d.Uint64(i); }
    bool Double(double v) { return d.Double(v); }
    bool RawNumber(const char* s, rapidjson::SizeType n, bool) { return d.Double(jsonNumber(s, n)); }
    bool String(const char* s, rapidjson::SizeType n, bool copy) { return d.String(s, n, copy); }
    bool StartObject() { return d.StartObject(); }
    bool Key(const char* s, rapidjson::SizeType n, bool copy) { return d.Key(s, n, copy); }
    bool EndObject(rapidjson::SizeType n) { return d.EndObject(n); }
    bool StartArray() { return d.StartArray(); }
    bool EndArray(rapidjson::SizeType n) { return d.EndArray(n); }
};

}  // namespace detail

// Parses the stream into d with the reader flags `Flags` added to the engine's own; on an
// error d is left as it was and the result says what and where.
template <unsigned Flags = 0, class Stream>
rapidjson::ParseResult parseJsonStream(rapidjson::Document& d, Stream& stream) {
    rapidjson::ParseResult result;
    auto run = [&](rapidjson::Document& doc) {
        rapidjson::Reader reader;
        detail::NumbersFromText handler{doc};
        result = reader.Parse<Flags | rapidjson::kParseIterativeFlag | rapidjson::kParseNumbersAsStringsFlag>(stream, handler);
        return !result.IsError();
    };
    d.Populate(run);
    return result;
}

// The text as it stands (it need not end in a NUL byte).
template <unsigned Flags = 0>
rapidjson::ParseResult parseJson(rapidjson::Document& d, std::string_view text) {
    rapidjson::MemoryStream bytes(text.data(), text.size());
    rapidjson::EncodedInputStream<rapidjson::UTF8<>, rapidjson::MemoryStream> stream(bytes);
    return parseJsonStream<Flags>(d, stream);
}

// A NUL-terminated text parsed in place: strings are unescaped where they stand (d refers to
// them, so the text must outlive it), and with RAPIDJSON_SSE2 they are scanned 16 bytes at a
// time. A NUL byte ends the text, as it does for the bounded parse.
template <unsigned Flags = 0>
rapidjson::ParseResult parseJsonInPlace(rapidjson::Document& d, char* text) {
    rapidjson::InsituStringStream stream(text);
    return parseJsonStream<Flags | rapidjson::kParseInsituFlag>(d, stream);
}

}  // namespace ztr::data
