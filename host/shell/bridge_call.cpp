/*
 * Reads one bridge call from JSON text into an operation name and its arguments, and shortens text
 * for display. parseCall checks the size, then feeds the reader's events through DepthLimited into
 * the document, and finally checks the shape of the call. A failure at any of these steps is
 * reported through `error`, so callers must look at it before using the other fields.
 */
#include "bridge_call.h"

#include <rapidjson/reader.h>

namespace ztr::shell {

namespace {

// Builds the document as RapidJSON's own handler does, but stops at kMaxCallDepth.
struct DepthLimited {
    rapidjson::Document& doc;
    int depth = 0;
    bool tooDeep = false;

    bool enter() {
        // Level 32 still passes. Level 33 sets the flag and returns false, which makes the reader
        // stop.
        if (++depth <= kMaxCallDepth) return true;
        tooDeep = true;
        return false;
    }
    bool Null() { return doc.Null(); }
    bool Bool(bool b) { return doc.Bool(b); }
    bool Int(int i) { return doc.Int(i); }
    bool Uint(unsigned i) { return doc.Uint(i); }
    bool Int64(int64_t i) { return doc.Int64(i); }
    bool Uint64(uint64_t i) { return doc.Uint64(i); }
    bool Double(double d) { return doc.Double(d); }
    bool RawNumber(const char* s, rapidjson::SizeType n, bool copy) { return doc.RawNumber(s, n, copy); }
    bool String(const char* s, rapidjson::SizeType n, bool copy) { return doc.String(s, n, copy); }
    bool Key(const char* s, rapidjson::SizeType n, bool copy) { return doc.Key(s, n, copy); }
    bool StartObject() { return enter() && doc.StartObject(); }
    bool EndObject(rapidjson::SizeType n) { --depth; return doc.EndObject(n); }
    bool StartArray() { return enter() && doc.StartArray(); }
    bool EndArray(rapidjson::SizeType n) { --depth; return doc.EndArray(n); }
};

}  // namespace

// `args` points into `doc`, so it is valid only as long as the returned BridgeCall lives. On an
// error it stays null.
BridgeCall parseCall(std::string_view text) {
    BridgeCall call;
    if (text.size() > kMaxCallBytes) {
        call.error = "call too large (" + std::to_string(text.size()) + " bytes, at most " +
                     std::to_string(kMaxCallBytes) + ")";
        return call;
    }
    bool tooDeep = false;
    // Iterative: nesting costs heap, never stack.
    auto generate = [&](rapidjson::Document& d) {
        rapidjson::Reader reader;
        rapidjson::MemoryStream ms(text.data(), text.size());
        DepthLimited handler{d};
        bool ok = !reader.Parse<rapidjson::kParseIterativeFlag | rapidjson::kParseFullPrecisionFlag>(
                           ms, handler)
                       .IsError();
        // The handler dies with this lambda, so the flag is copied out to tell excess depth from
        // other parse errors.
        tooDeep = handler.tooDeep;
        return ok;
    };
    // Populate takes over a value only when `generate` returns true. After a syntax error the
    // document is still null, so the IsObject test below reports a malformed call.
    call.doc.Populate(generate);
    const auto& d = call.doc;
    if (tooDeep) {
        call.error = "call nested too deeply (more than " + std::to_string(kMaxCallDepth) + " levels)";
    } else if (!d.IsObject() || !d.HasMember("op") || !d["op"].IsString() ||
               !d.HasMember("args") || !d["args"].IsArray()) {
        call.error = "malformed call";
    } else {
        call.op.assign(d["op"].GetString(), d["op"].GetStringLength());
        call.args = &d["args"];
    }
    return call;
}

// Cutting the bytes 61 C3 A9 to 2 finds A9 at the cut, steps back to C3 at index 1 and returns
// just 61.
std::string clampUtf8(std::string_view text, std::size_t maxBytes) {
    if (text.size() <= maxBytes) return std::string(text);
    std::size_t end = maxBytes;
    // Back off continuation bytes (10xxxxxx) to the start of the cut sequence.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return std::string(text.substr(0, end));
}

}  // namespace ztr::shell
