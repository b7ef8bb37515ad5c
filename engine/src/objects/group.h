// Groups (kind 10): a controller carries its members along. Each member has a point in its
// group (a GroupPoint, relative to the controller, before the controller's scale and angle);
// the group places the member at its point turned and scaled by the controller. A member that
// is itself a controller carries its own members in turn.
//
// Contract:
// - Preparation makes a room's groups once (GroupRecord: arrangement, id, stored points) and
//   gives every instance record its membership; a membership that names no group, no point of
//   its group, or that would make a group contain itself (directly or through member groups) is
//   dropped there and reported, so that group trees never loop.
// - Each entry into a room makes the room's groups anew (RoomGroup): fresh points from the
//   stored ones, the members and the controller as handles. A member's `gpi` points at its
//   point, which its group owns for as long as the room lives.
// - Destroyed members leave their group's list at its next update or member-wise operation;
//   a destroyed controller releases its members at once (and destroys them with `cds`).
// - The group update places members through their position setters, so a member's box, grid
//   registration and redraw follow as for any other move.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "objects/handle.h"
#include "objects/kinds.h"
#include "objects/mover.h"

namespace ztr {

class GameObject;
class BuiltinObject;
namespace data {
class PropertyRecord;
struct PropertyValue;
}

// Arrangements (`gpm`'s first element).
enum class GroupMode : uint8_t { free = 0, circle = 1, polygon = 2 };

// A room's group as preparation makes it from its controller's record; never changed after.
struct GroupRecord {
    int mode = 0;              // `gpm[0]`: 0 free points, 1 circle, 2 polygon (others: no points)
    std::optional<std::string> id;  // `gid` as text; none: no member can name the group
    // The stored points by member number, relative to the controller (empty slots: none).
    std::vector<std::optional<std::array<double, 2>>> points;
};

// The most points a group may hold: member numbers and layout counts beyond it are dropped at
// preparation (a runaway count would otherwise make every room entry build millions of points).
inline constexpr int kMaxGroupPoints = 65536;

// What a controller reads of its record once (`gmk`, `csc`, `cag`, `cds`).
struct GroupSettings : KindRecord {
    uint8_t gmk = 0;   // bit 0: the controller marks each member; bit 1: each member marks it
    bool csc = false;  // members take the controller's scale
    bool cag = false;  // members turn with the controller
    bool cds = false;  // destroying the controller destroys its members
};
std::shared_ptr<const KindRecord> readGroupSettings(const data::PropertyRecord& add);

// A controller's side record: the group it controls (-1: none, e.g. created during play) and
// its settings.
struct GroupState : KindState {
    int group = -1;
    std::shared_ptr<const KindRecord> settings;  // a GroupSettings, or null (all off)
    const GroupSettings* set() const { return static_cast<const GroupSettings*>(settings.get()); }
};

// A group of the running room.
struct RoomGroup {
    const GroupRecord* rec = nullptr;
    // Current points by member number (null: empty slot). Owned here: members point into it.
    std::vector<std::unique_ptr<GroupPoint>> p;
    std::vector<Handle> o;  // the members, in the room's order
    Handle c;               // the controller
};

// ---- preparation

// A controller's group: its id and the points of its arrangement (`gpm`); free groups get
// their points from their members' offsets later. What cannot be used goes to `problems` as
// "WHERE gpm: message".
GroupRecord makeGroupRecord(const data::PropertyRecord& controller, std::vector<std::string>& problems,
                            const std::string& where);

// A member id (`gpi`, text or a number as written) against the groups in creation order: the
// first group whose id begins it, and the member number that follows (its leading whole
// number). False, with the reason in `why`, when none fits.
bool matchMember(const std::vector<GroupRecord>& groups, const data::PropertyValue* gpi, int& group, int& member,
                 std::string& why);

}  // namespace ztr
