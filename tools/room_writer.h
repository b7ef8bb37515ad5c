// The packer's view of a room's instances, handed to the RoomCode encoder.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include <rapidjson/document.h>

namespace ztr::tool {

struct RoomInstance {
    int layer = 0;  // 0..11
    int lib = 0;    // index into the object library
    double x = 0, y = 0;
    std::vector<std::pair<std::string, const rapidjson::Value*>> set;  // overrides, in order
    std::vector<std::string> del;                                      // keys removed
};

// Encodes instances already sorted by layer (then library index) as RoomCode with the default
// markers, returning the UTF-8 form of the code units. Returns "" or an error.
std::string writeRoomCode(const std::vector<RoomInstance>& instances, std::string& utf8);

}  // namespace ztr::tool
