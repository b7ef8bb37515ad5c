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

struct World;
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

// ---- the running room

// The room's groups made anew from its records (no members, no controllers yet).
void makeRoomGroups(World& w, const std::vector<GroupRecord>& records);
// A built instance, once in its layer (it has its handle), joins its group as the member its
// record names, or becomes its group's controller.
void joinGroup(World& w, BuiltinObject& o, int group, int member);
void takeGroup(World& w, BuiltinObject& controller, int group);

// Whether o is a controller of a group, and the group.
RoomGroup* controlled(World& w, const GameObject& o);
// o's controller when o is a member, else null.
BuiltinObject* controllerOf(World& w, const GameObject& o);

// The group update (`updGrp`) of the group o controls; see the contract.
void updGrp(World& w, BuiltinObject& controller, bool initial);
// Places member m at its point (`updGrpPos`).
void updGrpPos(World& w, BuiltinObject& m);
// Its point from where m stands (`resetGrpPos`).
void resetGrpPos(World& w, BuiltinObject& m);
// m leaves its group (`cancelGroup`): keeps its current scale as its own.
void cancelGroup(World& w, BuiltinObject& m);
// fn on every live member, member groups passing it on to their own members (`grpOp`).
template <class Fn>
void grpOp(World& w, BuiltinObject& controller, Fn&& fn);
// An action moved, scaled or turned the controller (`uCB`): the group update at once, unless
// its own controller moved too (that one's update places it and its members).
void groupChanged(World& w, BuiltinObject& controller);
// A controller was destroyed: its members are released (and destroyed with `cds`).
void controllerDestroyed(World& w, BuiltinObject& controller);
// Every top-level group (controller live and in no group) once (the step's `groups` phase).
void updateGroups(World& w);

// The group frame of a member: what turns a world point into its point's coordinates. False
// (and the world point unchanged) outside a group.
bool toGroupFrame(World& w, const GameObject& member, double& x, double& y);

// Group activation: for a controller in no group, whether it or any member (through member
// groups) lies strictly inside [L, T, R, B] or is always active; `add` is then called on the
// controller and every member, recursively.
bool groupInArea(World& w, BuiltinObject& controller, double L, double T, double R, double B);
template <class Add>
void activateGroup(World& w, BuiltinObject& controller, Add&& add);

// ---- templates

namespace groups_detail {
std::vector<Handle>* members(World& w, const BuiltinObject& controller);
BuiltinObject* liveMember(World& w, Handle h);
}  // namespace groups_detail

template <class Fn>
void grpOp(World& w, BuiltinObject& controller, Fn&& fn) {
    std::vector<Handle>* list = groups_detail::members(w, controller);
    if (!list) return;
    std::erase_if(*list, [&w](Handle h) { return !groups_detail::liveMember(w, h); });
    // fn may destroy members (the cascade): the list is walked by index as it stands.
    for (size_t i = 0; i < list->size(); ++i) {
        BuiltinObject* m = groups_detail::liveMember(w, (*list)[i]);
        if (!m) continue;
        fn(*m);
        grpOp(w, *m, fn);
    }
}

template <class Add>
void activateGroup(World& w, BuiltinObject& controller, Add&& add) {
    add(controller);
    std::vector<Handle>* list = groups_detail::members(w, controller);
    if (!list) return;
    for (Handle h : *list)
        if (BuiltinObject* m = groups_detail::liveMember(w, h)) {
            if (groups_detail::members(w, *m)) activateGroup(w, *m, add);
            else add(*m);
        }
}

}  // namespace ztr
