// Built-in sprite ids and the `_s` keys of their pictures, and the built-in background keys.
// The packer stores an author's sprite under the built-in key when its name is a built-in id.
#pragma once

#include <string_view>

namespace ztr::tool {

struct BuiltinSprite {
    std::string_view id, key;
};

inline constexpr BuiltinSprite kBuiltinSprites[] = {
    {"ply", "1oZIHhXVJA"}, {"blt", "ah1R8UkWDi"}, {"sp", "PCptJrW5uw"},   {"wp", "1FiDO42HsD"},   {"spk", "zefE5PJTIU"},
    {"chr", "PvdQ2ZtRjb"}, {"lsr", "bUPQwPD0Fp"}, {"jr", "Aa4jvzXfAZ"},   {"spr", "YMncsAlRE0"},  {"tp", "Js7E0Pa7Hq"},
    {"bd", "KVXF8n8DQU"},  {"arr", "mEDHuOyHS7"}, {"xa", "kjkgob1BRn"},   {"blk", "NnEXoRM7le"},  {"tile", "zRMc04OAWF"},
    {"blkm", "ZMIc6pETa4"}, {"pf", "BGeaFgPFjC"}, {"bbl", "YqQvAzwGdH"},  {"kbl", "eo2WBlpNjk"},  {"ice", "Irh1AqrDCr"},
    {"wt1", "Aw0AppT05P"}, {"wt2", "7CWHnSZhXt"}, {"wt3", "Jdoh21nJfi"},  {"wt4", "bsnnzHrV9C"},  {"twt", "cThHx00Alo"},
    {"lava", "Hm0dIVcC9B"}, {"wj", "wrEq1BGHWF"}, {"sbl", "evtyCHjp9F"},  {"crt", "SPEi8uXbu0"},  {"cvl", "lZQzerPKbK"},
    {"ld", "ZaDAFhKBKU"},  {"rp", "MAsszUHnXq"},  {"trg", "WwXIzIbaOA"},  {"btn", "dFOYH6DDdo"},  {"dbt", "AjsYWzE7n6"},
    {"sw", "8SQdxlMxsZ"},  {"swr", "ZpwzvN0oWx"}, {"mb", "frV3im8ymP"},   {"tj", "GKqF86I8cP"},   {"dj", "aZbP6yFEHx"},
    {"sj", "HEky35xbOK"},  {"ij", "JBes8Fy5aM"},  {"lg", "hGFHvw4yqy"},   {"hg", "1effklJCue"},   {"fs", "D7SUi5U9If"},
    {"ss", "7EDa7DtuAM"},  {"gu", "S7vWDjyKU9"},  {"gd", "dYkdsJrsdg"},   {"tree", "2QVCdDpnMW"}, {"cld", "N0HoroQ8R5"},
    {"moon", "KzuAaXMDvU"}, {"star", "DfmYD5W0ae"}, {"grs", "ITbQR784IN"}, {"cvr", "07OhIEjv1s"}, {"bld", "ZhtGQA9Ml9"},
    {"dm", "cILuHoXXYH"},  {"dmc", "84IBmNruNb"}, {"spl", "bdimkG0KWz"},  {"key", "ptoXPyZass"},  {"door", "X1ATzhRW0H"},
    {"smk", "yis16UZYZv"}, {"itm", "JajxMBHWrA"}, {"dko", "TVshR2zYuu"},  {"dkf", "FUbKGtY3fv"},  {"pt", "zMUJFgExIL"},
    {"wts", "R3wiEfkAha"}, {"slm", "RagOx6DHgo"},
};

// The picture a room background gets when it names none.
inline constexpr std::string_view kDefaultBackground = "J1F8YKKNuJ";

// The `_s` key of a built-in sprite id, or empty.
inline std::string_view builtinSpriteKey(std::string_view id) {
    for (const auto& b : kBuiltinSprites)
        if (b.id == id) return b.key;
    return {};
}

}  // namespace ztr::tool
