/*
 * Turns room instances into the entries data::encodeRoom expects and hands back the resulting code
 * as UTF-8. Overrides pass through toProperty, which rebuilds a rapidjson tree as property values,
 * while deleted keys become overrides without a value. Instances keep the order they arrive in, so
 * sorting stays the caller's duty.
 */
#include "room_writer.h"

#include "data/roomcode.h"
#include "data/text.h"

namespace ztr::tool {

namespace {
data::PropertyValue toProperty(const rapidjson::Value& v) {
    if (v.IsNumber()) return data::PropertyValue(v.GetDouble());
    if (v.IsString()) return data::PropertyValue(std::string(v.GetString(), v.GetStringLength()));
    if (v.IsBool()) return data::PropertyValue(v.GetBool());
    if (v.IsArray()) {
        data::PropertyList l;
        for (const auto& e : v.GetArray()) l.push_back(toProperty(e));
        return data::PropertyValue(std::move(l));
    }
    if (v.IsObject()) {
        data::PropertyRecord r;
        for (const auto& m : v.GetObject()) r.set(m.name.GetString(), toProperty(m.value));
        return data::PropertyValue(std::move(r));
    }
    // JSON null matches no branch and ends here as a default value; it is not a removal, which
    // writeRoomCode marks with std::nullopt.
    return {};
}
}  // namespace

std::string writeRoomCode(const std::vector<RoomInstance>& instances, std::string& utf8) {
    std::vector<data::RoomEntry> entries;
    entries.reserve(instances.size());
    for (const auto& i : instances) {
        data::RoomEntry e;
        e.layer = i.layer;
        e.cid = i.lib;
        e.x = i.x;
        e.y = i.y;
        for (const auto& [k, v] : i.set) e.overrides.push_back({k, toProperty(*v)});
        for (const auto& k : i.del) e.overrides.push_back({k, std::nullopt});
        entries.push_back(std::move(e));
    }
    std::u16string code;
    try {
        code = data::encodeRoom(std::move(entries));
    } catch (const data::RoomCodeError& e) {
        // This return comes before utf8 is assigned, so a failed encode leaves the caller's string
        // as it was.
        return e.what();
    }
    // Units in the surrogate range stay as they are: the document writer escapes them.
    utf8 = data::utf16ToUtf8(code);
    return "";
}

}  // namespace ztr::tool
