/*
 * Builds a room's built-in settings in steps whose order matters. The defaults are copied, the
 * room's overrides are merged over them, the player's colours become channel lists, and outdated
 * save flags are dropped. Only then does readPlayer turn the ply record into typed fields, since
 * it accepts colours solely as channels and would not see later changes to the record.
 */
#include "data/builtin_settings.h"

#include <cmath>

#include "data/builtin.h"

namespace ztr::data {

// A missing key counts as false. Text is judged by length, so "0" is true, and a list is true even
// when empty.
bool truthy(const PropertyValue* v) {
    if (!v || v->isNull()) return false;
    if (v->isNumber()) return v->number() != 0 && !std::isnan(v->number());
    if (v->isBool()) return v->boolean();
    if (v->isString()) return !v->string().empty();
    return true;
}

// The pointer leads into this object, so it must not outlive it.
const PropertyRecord* BuiltinSettings::record(std::string_view kind) const {
    for (size_t k = 0; k < kBuiltinKinds.size(); ++k)
        if (kBuiltinKinds[k] == kind) return &records[k];
    return nullptr;
}

namespace {

// The player's colour keys, which preparation turns into channels.
constexpr const char* kColourKeys[] = {"dkc", "hcf", "hce", "hbc", "ocf", "oce", "obc"};

// Text is not converted, so "5" reads as absent, while true and false become 1 and 0.
std::optional<double> number(const PropertyRecord& r, std::string_view key) {
    const PropertyValue* v = r.find(key);
    if (!v) return std::nullopt;
    if (v->isNumber()) return v->number();
    if (v->isBool()) return v->boolean() ? 1.0 : 0.0;
    return std::nullopt;
}

std::optional<color::Triple> channels(const PropertyValue* v) {
    if (!v || !v->isList() || v->list().size() != 3) return std::nullopt;
    color::Triple t;
    for (size_t c = 0; c < 3; ++c) {
        if (!v->list()[c].isNumber()) return std::nullopt;
        t[c] = v->list()[c].number();
    }
    return t;
}

// A colour of the record as channels: colour text is converted (text that is no colour gives
// black, as a bad colour does everywhere in the engine); a value already in channels is kept.
std::optional<color::Triple> colour(const PropertyValue* v) {
    // An absent result makes the caller remove the key, so a colour of the wrong type ends up
    // unset rather than black.
    if (!v || v->isNull()) return std::nullopt;
    if (v->isString()) return color::parse(v->string()).value_or(color::Triple{0, 0, 0});
    return channels(v);
}

PlayerSettings readPlayer(const PropertyRecord& r) {
    PlayerSettings p;
    auto flag = [&](const char* key) { return truthy(r.find(key)); };
    p.jp = number(r, "jp");
    p.gd = number(r, "gd");
    p.dk = number(r, "dk");
    p.mh = number(r, "mh");
    p.og = number(r, "og");
    p.cs = number(r, "cs");
    p.ad = number(r, "ad");
    p.rj = flag("rj"), p.rg = flag("rg"), p.rh = flag("rh"), p.rn = flag("rn"), p.rd = flag("rd");
    p.sj = flag("sj"), p.sg = flag("sg"), p.sm = flag("sm"), p.sn = flag("sn"), p.sd = flag("sd");
    p.hpt = number(r, "hpt");
    // Entries after the second are ignored; a shorter list or a non-number in either place leaves
    // dks absent.
    if (const PropertyValue* d = r.find("dks"); d && d->isList() && d->list().size() >= 2 &&
                                                d->list()[0].isNumber() && d->list()[1].isNumber())
        p.dks = std::array<double, 2>{d->list()[0].number(), d->list()[1].number()};
    // Uses channels, not colour, because the record's colour text has already been converted by
    // now.
    p.dkc = channels(r.find("dkc"));
    p.hpw = number(r, "hpw");
    p.hph = number(r, "hph");
    p.hal = number(r, "hal");
    p.hbw = number(r, "hbw");
    p.hcf = channels(r.find("hcf"));
    p.hce = channels(r.find("hce"));
    p.hbc = channels(r.find("hbc"));
    // A missing way counts as 0, which means no hue pair.
    p.hct = number(r, "hct").value_or(0);
    p.ogw = number(r, "ogw");
    p.ogh = number(r, "ogh");
    p.oal = number(r, "oal");
    p.obw = number(r, "obw");
    p.ocf = channels(r.find("ocf"));
    p.oce = channels(r.find("oce"));
    p.obc = channels(r.find("obc"));
    p.oct = number(r, "oct").value_or(0);
    p.fr = number(r, "fr");
    p.jump = number(r, "jump");
    p.gravDir = number(r, "gravDir");
    p.conShoot = number(r, "conShoot");
    p.adMove = number(r, "adMove");
    p.life = number(r, "life");
    p.sJump = flag("sJump"), p.sGravDir = flag("sGravDir"), p.sDk = flag("sDk");
    // A bar whose colours mix around the hue keeps them in hue form as well.
    auto huePair = [](const auto& full, const auto& empty, double way) -> std::optional<std::array<color::Triple, 2>> {
        if (way == 0 || std::isnan(way) || !full || !empty) return std::nullopt;
        // chT works on copies, so the plain full and empty colours keep their channels.
        std::array<color::Triple, 2> pair{*full, *empty};
        color::chT(pair[0], pair[1], int(way));
        return pair;
    };
    // Needs the colours and the way read above, so it must come after them.
    p.hcH = huePair(p.hcf, p.hce, p.hct);
    p.ocH = huePair(p.ocf, p.oce, p.oct);
    return p;
}

}  // namespace

BuiltinSettings prepareBuiltinSettings(const RoomRecord& room, double version) {
    BuiltinSettings s;
    // Copies the shared defaults, so a room's overrides never reach another room. The lookup
    // cannot give null, as the names come from kBuiltinKinds itself.
    for (size_t k = 0; k < kBuiltinKinds.size(); ++k) s.records[k] = *builtinDefaults(kBuiltinKinds[k]);
    for (const auto& [kind, overrides] : room.bobj) {
        PropertyRecord* r = nullptr;
        for (size_t k = 0; k < kBuiltinKinds.size(); ++k)
            if (kBuiltinKinds[k] == kind) r = &s.records[k];
        if (!r) continue;
        for (const auto& [key, value] : overrides) {
            // Null deletes the default instead of being stored: an override of mh with null leaves
            // p.mh absent, not 1.
            if (value.isNull()) r->remove(key);
            else r->set(key, value);
        }
    }
    // The kinds' lists are prepared (and the sprites they name collected) with scripting.
    PropertyRecord& ply = s.records[0];
    // Runs after the merge so that default text such as "#f00" and a room's own colours take the
    // same path.
    for (const char* key : kColourKeys) {
        if (auto c = colour(ply.find(key))) ply.set(key, PropertyList{(*c)[0], (*c)[1], (*c)[2]});
        else ply.remove(key);
    }
    // Must precede readPlayer, which then finds no such keys and reads the three flags as false.
    if (VersionRules{version}.olderPlayerKeys() && room.type == 4)
        for (const char* key : {"sJump", "sGravDir", "sDk"}) ply.remove(key);
    s.ply = readPlayer(ply);
    return s;
}

}  // namespace ztr::data
