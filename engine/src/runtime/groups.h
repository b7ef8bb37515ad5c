// Groups of the running room: the functions over the World that make a room's groups, join
// members and controllers, place members (the group update) and release them. The records and
// the controller's settings are objects/group.h; its contract holds here.
#pragma once

#include <vector>

#include "objects/group.h"

namespace ztr {

struct World;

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
