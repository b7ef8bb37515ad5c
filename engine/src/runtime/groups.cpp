/*
 * Keeps the members of a room's groups in place around their controllers. Each member has a point
 * in its controller's frame; updGrpPos turns that point into a world position, and resetGrpPos
 * goes back from the position to the point. makeRoomGroups has to run first, then joinGroup and
 * takeGroup link instances that already have handles. From then on updateGroups starts at the
 * top-level controllers and updGrp works down through member groups. Groups hold handles, so a
 * dead member is found and dropped during a walk, while the points belong to the group and members
 * just borrow them.
 */
#include "runtime/groups.h"

#include <algorithm>

#include "base/dmath.h"
#include "base/numbers.h"
#include "runtime/world.h"
#include "script/movement.h"
#include "script/program.h"
#include "script/run.h"

namespace ztr {

// ---- the running room

namespace groups_detail {

// The pointer leads into w.groups and holds until makeRoomGroups builds the list anew.
std::vector<Handle>* members(World& w, const BuiltinObject& controller) {
    RoomGroup* g = controlled(w, controller);
    return g ? &g->o : nullptr;
}

BuiltinObject* liveMember(World& w, Handle h) {
    GameObject* o = w.handles.live(h);
    return o ? o->asBuiltin() : nullptr;
}

}  // namespace groups_detail

using groups_detail::liveMember;

void makeRoomGroups(World& w, const std::vector<GroupRecord>& records) {
    w.groups.clear();
    w.groups.resize(records.size());
    for (size_t k = 0; k < records.size(); ++k) {
        RoomGroup& g = w.groups[k];
        // The group keeps a pointer to its record, so `records` must stay in place as long as the
        // groups are used.
        g.rec = &records[k];
        g.p.resize(records[k].points.size());
        for (size_t n = 0; n < g.p.size(); ++n)
            if (const auto& at = records[k].points[n]) g.p[n] = std::make_unique<GroupPoint>((*at)[0], (*at)[1]);
    }
}

void joinGroup(World& w, BuiltinObject& o, int group, int member) {
    if (group < 0 || size_t(group) >= w.groups.size()) return;
    RoomGroup& g = w.groups[size_t(group)];
    // A member number without a point leaves o outside the group, with no error raised.
    if (member < 0 || size_t(member) >= g.p.size() || !g.p[size_t(member)]) return;
    o._gi = group;
    o._gn = member;
    o.gpi = g.p[size_t(member)].get();
    g.o.push_back(o.handle());
}

void takeGroup(World& w, BuiltinObject& controller, int group) {
    if (group < 0 || size_t(group) >= w.groups.size()) return;
    w.groups[size_t(group)].c = controller.handle();
}

namespace {

// The built-in object o is (asBuiltin has no const form; nothing here writes through it).
const BuiltinObject* builtinOf(const GameObject& o) { return const_cast<GameObject&>(o).asBuiltin(); }

}  // namespace

RoomGroup* controlled(World& w, const GameObject& o) {
    const BuiltinObject* b = builtinOf(o);
    // The state may be read as GroupState only after the activation kind and ks have been checked.
    if (!b || b->activation != KindActivation::group || !b->ks) return nullptr;
    const int g = b->state<GroupState>().group;
    return g >= 0 && size_t(g) < w.groups.size() ? &w.groups[size_t(g)] : nullptr;
}

BuiltinObject* controllerOf(World& w, const GameObject& o) {
    const BuiltinObject* b = builtinOf(o);
    if (!b || b->_gi < 0 || size_t(b->_gi) >= w.groups.size()) return nullptr;
    return liveMember(w, w.groups[size_t(b->_gi)].c);
}

void updGrpPos(World& w, BuiltinObject& m) {
    BuiltinObject* c = controllerOf(w, m);
    if (!c || !m.gpi) return;
    GroupPoint& p = *m.gpi;
    // Scale first, then turn, with y growing against the sine. The point (10, 0) under scx = 2 and
    // ang = 90 gives u = 20, so a controller at (100, 100) puts the member at (100, 80).
    const double u = p.x * c->scx, v = p.y * c->scy;
    double s, k;
    dm::sinCosDeg(c->ang, s, k);
    m.setX(c->x + u * k + v * s);
    m.setY(c->y - u * s + v * k);
    p.m_ = false;
}

namespace {

// The inverse of the placement: a world point into the frame of controller c. An axis the
// controller scales to nothing keeps `keep` (every point of it lands on the controller).
void intoFrame(const BuiltinObject& c, double& x, double& y, double keepX, double keepY) {
    const double dx = x - c.x, dy = y - c.y;
    double s, k;
    dm::sinCosDeg(c.ang, s, k);
    // Turns back first, then divides by the scale. The world point (100, 80) seen from a
    // controller at (100, 100) with ang = 90 and scx = 2 gives u = 20, then x = 10.
    const double u = dx * k - dy * s, v = dx * s + dy * k;
    x = c.scx != 0 ? u / c.scx : keepX;
    y = c.scy != 0 ? v / c.scy : keepY;
}

// A member out of its group: its current scale becomes its own.
void release(BuiltinObject& m) {
    m._gi = m._gn = -1;
    m.gpi = nullptr;
    m.gscx = m.gscy = 1;
    // With no share left from the controller, the whole current angle counts as the member's own.
    m.gag = 0;
    m._scx = m.scx;
    m._scy = m.scy;
}

// What collision-moving means for a member that is not a controller: contact states and the
// previous position each frame, like an object whose own lists move it against others.
void makeCollisionMoving(BuiltinObject& m, bool isGroup) {
    m.colMov = true;
    // A member group needs just the flag: updGrp reads colMov when it goes into that group and
    // hands it on to the members there.
    if (isGroup) return;
    m.scriptFlags |= script::kCollisionMoving;
    m.addPhases(kPhaseMove | kPhaseStep2);
}

}  // namespace

void resetGrpPos(World& w, BuiltinObject& m) {
    BuiltinObject* c = controllerOf(w, m);
    if (!c || !m.gpi) return;
    double x = m.x, y = m.y;
    // The point's old coordinates are the fallback for an axis scaled to 0, where the world
    // position cannot tell them.
    intoFrame(*c, x, y, m.gpi->x, m.gpi->y);
    m.gpi->x = x;
    m.gpi->y = y;
}

bool toGroupFrame(World& w, const GameObject& member, double& x, double& y) {
    BuiltinObject* c = controllerOf(w, member);
    if (!c || !member.gpi) return false;
    intoFrame(*c, x, y, member.gpi->x, member.gpi->y);
    return true;
}

void updGrp(World& w, BuiltinObject& c, bool initial) {
    RoomGroup* g = controlled(w, c);
    if (!g) {
        c.m_ = false;
        return;
    }
    const GroupState& st = c.state<GroupState>();
    static const GroupSettings kOff;
    const GroupSettings& set = st.set() ? *st.set() : kOff;
    const bool moved = c.m_ || initial;
    const bool colMov = c.colMov || (c.scriptFlags & script::kCollisionMoving);
    std::vector<Handle>& list = g->o;
    // Backwards, so erasing entry i does not shift the entries still to visit.
    for (size_t i = list.size(); i-- > 0;) {
        BuiltinObject* m = liveMember(w, list[i]);
        if (!m) {
            list.erase(list.begin() + std::ptrdiff_t(i));
            continue;
        }
        const bool isGroup = controlled(w, *m) != nullptr;
        if (initial) {
            if (colMov) makeCollisionMoving(*m, isGroup);
            if ((set.gmk & 1) && c.scripts) c.scripts->mK.push(m->handle());
            if ((set.gmk & 2) && m->scripts) m->scripts->mK.push(c.handle());
        }
        if (moved) {
            if (set.csc) {
                m->gscx = c.scx;
                m->gscy = c.scy;
                // Starts from the own scale _scx, not the current scx, so the controller's factor
                // does not pile up from update to update.
                m->scxTo(m->_scx);
                m->scyTo(m->_scy);
            }
            if (set.cag) {
                // gag is the controller's share from the last update. With ang = 50 and gag = 30
                // the member's own angle is 20; a controller now at 40 makes it 60.
                const double own = m->ang - m->gag;
                m->gag = c.ang;
                m->angTo(own + c.ang);
            }
            updGrpPos(w, *m);
        } else if (m->gpi && m->gpi->m_) {
            updGrpPos(w, *m);
        }
        // Comes after the placement above, because the inner members are placed from where their
        // controller now stands.
        if (isGroup) updGrp(w, *m, initial);
        else if (m->m_ && !m->cmL.empty() && w.Col._.registered(*m)) w.Col._.upd(*m);
    }
    // The members are in place now, so the next update leaves them alone unless c or one of their
    // points is marked again.
    c.m_ = false;
}

void cancelGroup(World& w, BuiltinObject& m) {
    if (m._gi < 0 || size_t(m._gi) >= w.groups.size()) return;
    RoomGroup& g = w.groups[size_t(m._gi)];
    const Handle h = m.handle();
    // m goes out of the list first, so the search for a shared point below sees just the other
    // members.
    std::erase_if(g.o, [h](Handle x) { return x == h; });
    // The point's slot empties unless another member shares the point.
    GroupPoint* p = m.gpi;
    const bool shared = std::any_of(g.o.begin(), g.o.end(), [&w, p](Handle x) {
        const BuiltinObject* o = liveMember(w, x);
        return o && o->gpi == p;
    });
    // Read before release, which sets _gn to -1.
    const size_t slot = size_t(m._gn);
    release(m);
    if (!shared && slot < g.p.size() && g.p[slot].get() == p) g.p[slot].reset();
}

void groupChanged(World& w, BuiltinObject& c) {
    if (!c.m_ || !controlled(w, c)) return;
    if (const BuiltinObject* outer = controllerOf(w, c); outer && outer->m_) return;
    updGrp(w, c, false);
}

void controllerDestroyed(World& w, BuiltinObject& c) {
    RoomGroup* g = controlled(w, c);
    if (!g) return;
    const int index = int(g - w.groups.data());
    // Released members keep their entries in g->o, because grpOp below still finds them through
    // that list. The _gi test passes over those that have left this group.
    for (Handle h : g->o)
        if (GameObject* o = w.handles.resolve(h))
            if (BuiltinObject* m = o->asBuiltin(); m && m->_gi == index) release(*m);
    const GroupSettings* set = c.state<GroupState>().set();
    if (set && set->cds) grpOp(w, c, [](BuiltinObject& m) { m.destroy(); });
}

void updateGroups(World& w) {
    // By index: an update never adds groups, but the list is read afresh in case it did.
    for (size_t k = 0; k < w.groups.size(); ++k) {
        BuiltinObject* c = liveMember(w, w.groups[k].c);
        // Controllers that are members themselves are reached through their outer group's update.
        if (c && c->_gi < 0) updGrp(w, *c, false);
    }
}

bool groupInArea(World& w, BuiltinObject& c, double L, double T, double R, double B) {
    // The box is brought up to date before the overlap test reads it.
    c.cB();
    if (c.ov || boxesOverlap(L, T, R, B, c.B)) return true;
    RoomGroup* g = controlled(w, c);
    if (!g) return false;
    for (Handle h : g->o) {
        BuiltinObject* m = liveMember(w, h);
        if (!m) continue;
        if (controlled(w, *m)) {
            if (groupInArea(w, *m, L, T, R, B)) return true;
            continue;
        }
        m->cB();
        if (m->ov || boxesOverlap(L, T, R, B, m->B)) return true;
    }
    return false;
}

}  // namespace ztr
