/*
 * Converts a save state between JSON text and SaveState, in both directions. Reading refuses the
 * whole state when `r`, `x` or `y` is not a finite number or `v` is not an object; an optional
 * field of the wrong type is only left out and noted in `dropped`. Keys it does not know are
 * carried along in `unknown` and written back after the known ones. Writing leaves out empty
 * fields and sends nested values through the same number format as the top level.
 */
#include "runtime/save_state.h"

#include <cmath>

#include "data/document.h"
#include "data/text.h"

namespace ztr {

namespace {

// Accepts the null that `find` gives for a missing key, so a missing field and one of the wrong
// type fail alike.
bool finiteNumber(const data::PropertyValue* v) { return v && v->isNumber() && std::isfinite(v->number()); }

// Known keys in the order they are written.
constexpr std::string_view kKnown[] = {"r", "x", "y", "v", "jp", "gd", "mh", "nh", "dk", "$j", "$g", "$d",
                                       "_r", "c", "t", "d", "a", "u"};

// A key that gains a field of its own must be listed too: otherwise reading would also put it in
// `unknown`, and writing would emit it twice.
bool known(std::string_view key) {
    for (std::string_view k : kKnown)
        if (k == key) return true;
    return false;
}

// Works on references to the record and the result of one read, so it must not outlive them.
struct Reader {
    const data::PropertyRecord& rec;
    SaveRead& out;

    void wrong(std::string_view key, const char* want) {
        out.dropped.push_back("save state: `" + std::string(key) + "` is not " + want + "; left out");
    }
    // A missing key leaves the field empty without a note; only a value that is present with
    // another type is reported.
    void number(std::string_view key, std::optional<double>& field) {
        const data::PropertyValue* v = rec.find(key);
        if (!v) return;
        if (v->isNumber()) field = v->number();
        else wrong(key, "a number");
    }
    void list(std::string_view key, std::optional<data::PropertyList>& field) {
        const data::PropertyValue* v = rec.find(key);
        if (!v) return;
        if (v->isList()) field = v->list();
        else wrong(key, "a list");
    }
};

// The page's JSON text of a number (its String(v): "1.5e-7", "1e+21"), -0 kept; null for what
// JSON cannot hold.
void appendNumber(std::string& out, double v) {
    // -0 compares equal to 0, so the sign bit has to tell them apart.
    if (v == 0 && std::signbit(v)) out += "-0";
    else if (!std::isfinite(v)) out += "null";
    else data::appendNumberJs(out, v);
}

// Each object starts with its own `first` set to true, which keeps the comma off its first key:
// `r` then `x` gives {"r":1,"x":2}.
void key(std::string& out, bool& first, std::string_view k) {
    if (!first) out.push_back(',');
    first = false;
    data::appendJsonString(out, std::string_view(k));
    out.push_back(':');
}

}  // namespace

// An empty optional is not equal to one holding 0, so a field left out counts as a difference.
bool operator==(const SaveState& a, const SaveState& b) {
    const auto same = [](const PlayerState& p, const PlayerState& q) {
        return p.jp == q.jp && p.gd == q.gd && p.mh == q.mh && p.nh == q.nh && p.dk == q.dk;
    };
    return a.r == b.r && a.x == b.x && a.y == b.y && a.v == b.v && same(a.kept, b.kept) && same(a.older, b.older) &&
           a._r == b._r && a.c == b.c && a.t == b.t && a.d == b.d && a.a == b.a && a.u == b.u && a.unknown == b.unknown;
}

// Ends in one of three ways: `absent` for no value or a null, `reason` for a refusal, or `state`,
// possibly with notes in `dropped`.
SaveRead readSaveState(const data::PropertyValue* d) {
    SaveRead out;
    if (!d || d->isNull()) {
        out.absent = true;
        return out;
    }
    if (!d->isRecord()) {
        out.reason = "the save state is not an object";
        return out;
    }
    const data::PropertyRecord& rec = d->record();
    for (const char* k : {"r", "x", "y"})
        if (!finiteNumber(rec.find(k))) {
            out.reason = std::string("the save state's `") + k + "` is not a finite number";
            return out;
        }
    const data::PropertyValue* v = rec.find("v");
    if (v && !v->isRecord()) {
        out.reason = "the save state's variables `v` are not an object";
        return out;
    }
    SaveState s;
    // These lookups need no null check, since the loop above returned unless all three were finite
    // numbers.
    s.r = rec.find("r")->number();
    s.x = rec.find("x")->number();
    s.y = rec.find("y")->number();
    if (v) s.v = v->record();
    Reader in{rec, out};
    in.number("jp", s.kept.jp);
    in.number("gd", s.kept.gd);
    in.number("mh", s.kept.mh);
    in.number("nh", s.kept.nh);
    in.number("dk", s.kept.dk);
    // The `$` keys fill a player state separate from the plain ones, so a save holding both `jp`
    // and `$j` keeps both values.
    in.number("$j", s.older.jp);
    in.number("$g", s.older.gd);
    in.number("$d", s.older.dk);
    in.list("_r", s._r);
    in.number("c", s.c);
    in.number("t", s.t);
    in.number("d", s.d);
    in.list("a", s.a);
    if (const data::PropertyValue* u = rec.find("u")) {
        if (u->isString()) s.u = u->string();
        else in.wrong("u", "a text");
    }
    for (const auto& [k, value] : rec)
        if (!known(k)) s.unknown.set(k, value);
    out.state = std::move(s);
    return out;
}

// A parse error becomes a `reason` instead of leaving as an exception. The text `null` parses, and
// so reads as absent.
SaveRead readSaveState(std::string_view json) {
    data::PropertyValue v;
    try {
        v = data::parseValue(json);
    } catch (const data::DocumentError& e) {
        SaveRead out;
        out.reason = std::string("the save state is not JSON: ") + e.what();
        return out;
    }
    return readSaveState(&v);
}

namespace {

void appendList(std::string& out, const data::PropertyList& list) {
    out.push_back('[');
    bool first = true;
    for (const auto& e : list) {
        if (!first) out.push_back(',');
        first = false;
        appendCanonicalJson(out, e);
    }
    out.push_back(']');
}

void appendRecord(std::string& out, const data::PropertyRecord& rec) {
    out.push_back('{');
    bool first = true;
    for (const auto& [k, e] : rec) {
        key(out, first, k);
        appendCanonicalJson(out, e);
    }
    out.push_back('}');
}

}  // namespace

// Lists and records recurse through here so that numbers at every depth go through appendNumber:
// [1,[-0]] keeps its inner -0.
void appendCanonicalJson(std::string& out, const data::PropertyValue& v) {
    if (v.isNumber()) appendNumber(out, v.number());
    else if (v.isList()) appendList(out, v.list());
    else if (v.isRecord()) appendRecord(out, v.record());
    else data::appendJson(out, v);
}

void appendSaveState(std::string& out, const SaveState& s) {
    bool first = true;
    const auto number = [&](std::string_view k, const std::optional<double>& v) {
        // An empty field writes no key at all, so reading the text back leaves it empty again.
        if (!v) return;
        key(out, first, k);
        appendNumber(out, *v);
    };
    const auto list = [&](std::string_view k, const std::optional<data::PropertyList>& v) {
        if (!v) return;
        key(out, first, k);
        appendList(out, *v);
    };
    out.push_back('{');
    number("r", s.r);
    number("x", s.x);
    number("y", s.y);
    if (s.v) {
        key(out, first, "v");
        appendRecord(out, *s.v);
    }
    number("jp", s.kept.jp);
    number("gd", s.kept.gd);
    number("mh", s.kept.mh);
    number("nh", s.kept.nh);
    number("dk", s.kept.dk);
    number("$j", s.older.jp);
    number("$g", s.older.gd);
    number("$d", s.older.dk);
    list("_r", s._r);
    number("c", s.c);
    number("t", s.t);
    number("d", s.d);
    list("a", s.a);
    if (s.u) {
        key(out, first, "u");
        data::appendJsonString(out, std::string_view(*s.u));
    }
    for (const auto& [k, e] : s.unknown) {
        key(out, first, k);
        appendCanonicalJson(out, e);
    }
    out.push_back('}');
}

std::string writeSaveState(const SaveState& s) {
    // Saves of one play differ little in size: room for the last one's text avoids regrowth.
    static thread_local size_t last = 256;
    std::string out;
    out.reserve(last);
    appendSaveState(out, s);
    // Adds an eighth as headroom: after a text of 800 characters the next call on this thread
    // reserves 900.
    last = out.size() + out.size() / 8;
    return out;
}

}  // namespace ztr
