/*
 * Supplies the engine's fixed data: picture keys found by binary search, background ids, and
 * default settings for the built-in kinds. The setting records are built on first use and then
 * shared as constants, so callers that need to change one must copy it first. builtinDefaults
 * finds a record by the position of its kind in kBuiltinKinds, which ties the order of the array
 * it fills to that list. The banner text is built separately and copied into that array.
 */
#include "data/builtin.h"

#include <algorithm>
#include <utility>

namespace ztr::data {

namespace {

// Sorted by sprite id for binary search.
constexpr std::pair<std::string_view, std::string_view> kSpriteIds[] = {
    {"arr", "mEDHuOyHS7"},
    {"bbl", "YqQvAzwGdH"},
    {"bd", "KVXF8n8DQU"},
    {"bld", "ZhtGQA9Ml9"},
    {"blk", "NnEXoRM7le"},
    {"blkm", "ZMIc6pETa4"},
    {"blt", "ah1R8UkWDi"},
    {"btn", "dFOYH6DDdo"},
    {"chr", "PvdQ2ZtRjb"},
    {"cld", "N0HoroQ8R5"},
    {"crt", "SPEi8uXbu0"},
    {"cvl", "lZQzerPKbK"},
    {"cvr", "07OhIEjv1s"},
    {"dbt", "AjsYWzE7n6"},
    {"dj", "aZbP6yFEHx"},
    {"dkf", "FUbKGtY3fv"},
    {"dko", "TVshR2zYuu"},
    {"dm", "cILuHoXXYH"},
    {"dmc", "84IBmNruNb"},
    {"door", "X1ATzhRW0H"},
    {"fs", "D7SUi5U9If"},
    {"gd", "dYkdsJrsdg"},
    {"grs", "ITbQR784IN"},
    {"gu", "S7vWDjyKU9"},
    {"hg", "1effklJCue"},
    {"ice", "Irh1AqrDCr"},
    {"ij", "JBes8Fy5aM"},
    {"itm", "JajxMBHWrA"},
    {"jr", "Aa4jvzXfAZ"},
    {"kbl", "eo2WBlpNjk"},
    {"key", "ptoXPyZass"},
    {"lava", "Hm0dIVcC9B"},
    {"ld", "ZaDAFhKBKU"},
    {"lg", "hGFHvw4yqy"},
    {"lsr", "bUPQwPD0Fp"},
    {"mb", "frV3im8ymP"},
    {"moon", "KzuAaXMDvU"},
    {"pf", "BGeaFgPFjC"},
    {"ply", "1oZIHhXVJA"},
    {"pt", "zMUJFgExIL"},
    {"rp", "MAsszUHnXq"},
    {"sbl", "evtyCHjp9F"},
    {"sj", "HEky35xbOK"},
    {"slm", "RagOx6DHgo"},
    {"smk", "yis16UZYZv"},
    {"sp", "PCptJrW5uw"},
    {"spk", "zefE5PJTIU"},
    {"spl", "bdimkG0KWz"},
    {"spr", "YMncsAlRE0"},
    {"ss", "7EDa7DtuAM"},
    {"star", "DfmYD5W0ae"},
    {"sw", "8SQdxlMxsZ"},
    {"swr", "ZpwzvN0oWx"},
    {"tile", "zRMc04OAWF"},
    {"tj", "GKqF86I8cP"},
    {"tp", "Js7E0Pa7Hq"},
    {"tree", "2QVCdDpnMW"},
    {"trg", "WwXIzIbaOA"},
    {"twt", "cThHx00Alo"},
    {"wj", "wrEq1BGHWF"},
    {"wp", "1FiDO42HsD"},
    {"wt1", "Aw0AppT05P"},
    {"wt2", "7CWHnSZhXt"},
    {"wt3", "Jdoh21nJfi"},
    {"wt4", "bsnnzHrV9C"},
    {"wts", "R3wiEfkAha"},
    {"xa", "kjkgob1BRn"},
};

}  // namespace

// The search relies on kSpriteIds being in byte order, where digits come before letters ("wt4"
// before "wts"). An id added out of order could be missed, or hide others.
std::string_view builtinSpriteKey(std::string_view spriteId) {
    auto it = std::lower_bound(std::begin(kSpriteIds), std::end(kSpriteIds), spriteId,
                               [](const auto& e, std::string_view id) { return e.first < id; });
    // lower_bound stops at the first id not below the wanted one, which may be a different id or
    // the end, so equality is still checked.
    return it != std::end(kSpriteIds) && it->first == spriteId ? it->second : std::string_view();
}

const std::array<std::string_view, 25> kBuiltinBackgrounds = {
    "J1F8YKKNuJ", "BgQC5bv4Nh", "64F3TH1Vth", "ZYg8ok9RYf", "FvZDjouviO", "OFlUC4p5qp", "GKAULPMagl", "9IugZAex0O", "wxhFhKsB0j", "37l3u2w2tC", "AWuL7exHvR", "RvpOWcfCBS", "XYH3fEQjns", "qXeQNxyUbq", "Ld8BJeNAVl", "UK3Gz9E5vU", "uFyjjD54vI", "hMJsFaRc7n", "lNW6fllfoa", "8vTrDgIpnI", "qDY8RYdN1R", "wOqlE4TBuY", "Ell9vesCpG", "DjyoytP2nd", "fjoyaq5oVM",
};

const PropertyRecord& builtinGameOverText() {
    // A function-local static is initialised once, even with several threads, and the returned
    // reference stays valid while the program runs.
    static const PropertyRecord gov = [] {
        PropertyRecord r;
        // Keys ending in 1 style the title and those ending in 2 the line below it; both groups
        // carry the same set of keys, so a key added to one probably belongs in the other.
        r.set("txt1", "Game Over");
        r.set("ftf1", 9.0);
        r.set("fts1", 80.0);
        r.set("ftt1", 1.0);
        r.set("fta1", 1.0);
        r.set("ftc1", "#fff");
        r.set("fsd1", 8.0);
        r.set("fsc1", "#000");
        r.set("fst1", 3.0);
        r.set("fkc1", "#000");
        // One text of two lines: a rule of 32 hyphens, then the prompt.
        r.set("txt2", std::string(32, '-') + "\nPress R to Try Again");
        r.set("ftf2", 9.0);
        r.set("fts2", 28.0);
        r.set("ftt2", 1.0);
        r.set("fta2", 1.0);
        r.set("ftc2", "#fff");
        r.set("fsd2", 0.0);
        r.set("fsc2", "#000");
        r.set("fst2", 2.0);
        r.set("fkc2", "#000");
        return r;
    }();
    return gov;
}

const PropertyRecord* builtinDefaults(std::string_view kind) {
    // The index must follow kBuiltinKinds: 0 is ply, 1 blt, 2 gov, 3 dth and 4 bui. Reordering
    // either one alone would hand out the wrong defaults.
    static const std::array<PropertyRecord, 5> records = [] {
        std::array<PropertyRecord, 5> r;
        PropertyRecord& ply = r[0];
        ply.set("jp", 2.0);
        ply.set("gd", 270.0);
        ply.set("dk", 0.0);
        ply.set("mh", 1.0);
        ply.set("og", 250.0);
        ply.set("cs", 0.0);
        ply.set("ad", 0.0);
        // reset flags (a room entered with a player) and save flags
        ply.set("rj", 0.0);
        // Flags are stored as numbers; truthy later reads 1.0 as true and 0.0 as false.
        ply.set("rg", 1.0);
        ply.set("rh", 1.0);
        ply.set("rn", 1.0);
        ply.set("rd", 0.0);
        ply.set("sj", 1.0);
        ply.set("sg", 1.0);
        ply.set("sm", 0.0);
        ply.set("sn", 0.0);
        ply.set("sd", 1.0);
        ply.set("hpt", 50.0);
        // readPlayer accepts this value as a list whose first two entries are numbers.
        ply.set("dks", PropertyList{0.0, 64.0});
        // Colours are text here; prepareBuiltinSettings turns them into three channels before
        // readPlayer sees them.
        ply.set("dkc", "#f00");
        ply.set("hpw", 64.0);
        ply.set("hph", 8.0);
        ply.set("hal", 0.7);
        ply.set("hcf", "#fff");
        ply.set("hce", "#fff");
        // With way 0 here and in oct, no hue pairs are made unless a room overrides it.
        ply.set("hct", 0.0);
        ply.set("hbw", 1.0);
        ply.set("hbc", "#fff");
        ply.set("ogw", 64.0);
        ply.set("ogh", 8.0);
        ply.set("oal", 0.7);
        ply.set("ocf", "#0f0");
        ply.set("oce", "#f00");
        ply.set("oct", 0.0);
        ply.set("obw", 1.0);
        ply.set("obc", "#fff");
        ply.set("fr", 0.5);
        // The player's bullets live 40 frames and go on touching a solid (collision type 2) or an
        // instance of kind 50 or 37 (class keys 55 and 42). Their burst comes with particles.
        using L = PropertyList;
        r[1].set("tml", oneEntry(L{1.0, L{L{0.01, 0.0, 40.0}, L{3.01, 0.0}}}));
        // The last number of each entry is what the bullet is tested against: 2 is the collision
        // type, 55 and 42 are the class keys.
        const L hit{L{8.01, 1.0, 2.0}, L{8.01, 1.0, 55.0}, L{8.01, 0.0, 42.0}};
        r[1].set("trg", oneEntry(L{2.0, oneEntry(L{0.04, 1.0, hit, oneEntry(L{3.01, 0.0})})}));
        r[2] = builtinGameOverText();
        // r[2] is a copy, so this key does not appear in the record that builtinGameOverText
        // returns.
        r[2].set("al", 0.0);
        r[3].set("hd", 1.0);
        // r[4] stays empty: bui has no default values, yet its lookup still gives a non-null
        // pointer.
        return r;
    }();
    // Names must match exactly. The pointer leads into the static array, so it stays valid and
    // must not be freed.
    for (size_t k = 0; k < kBuiltinKinds.size(); ++k)
        if (kBuiltinKinds[k] == kind) return &records[k];
    return nullptr;
}

}  // namespace ztr::data
