#include "objects/group.h"

#include <algorithm>
#include <cctype>

#include "base/dmath.h"
#include "base/numbers.h"
#include "data/builtin_settings.h"
#include "data/text.h"
#include "objects/patterns.h"
#include "runtime/world.h"
#include "script/movement.h"
#include "script/program.h"
#include "script/run.h"

namespace ztr {

GroupPoint::GroupPoint(double x0, double y0) : Mover(x0, y0) {}
GroupPoint::~GroupPoint() = default;

// ---- preparation

std::shared_ptr<const KindRecord> readGroupSettings(const data::PropertyRecord& add) {
    auto s = std::make_shared<GroupSettings>();
    if (const auto* gmk = add.find("gmk"); gmk && gmk->isNumber()) s->gmk = uint8_t(truncInt(gmk->number()) & 3);
    s->csc = data::truthy(add.find("csc"));
    s->cag = data::truthy(add.find("cag"));
    s->cds = data::truthy(add.find("cds"));
    return s;
}

namespace {

// A value as the page turns it into text for comparing ids: text as it is, numbers as written.
std::optional<std::string> idText(const data::PropertyValue* v) {
    if (!v) return std::nullopt;
    if (v->isString()) return v->string();
    if (v->isNumber()) return data::formatNumberJs(v->number());
    return std::nullopt;
}

double numberAt(const data::PropertyList& l, size_t i, double fallback) {
    return i < l.size() && l[i].isNumber() ? l[i].number() : fallback;
}

}  // namespace

GroupRecord makeGroupRecord(const data::PropertyRecord& controller, std::vector<std::string>& problems,
                            const std::string& where) {
    GroupRecord g;
    g.id = idText(controller.find("gid"));
    const data::PropertyValue* gpm = controller.find("gpm");
    static const data::PropertyList kNone;
    const data::PropertyList& m = gpm && gpm->isList() ? gpm->list() : kNone;
    if (gpm && gpm->isNumber()) g.mode = truncInt(gpm->number());
    else g.mode = truncInt(numberAt(m, 0, 0));
    auto& points = g.points;
    bool capped = false;
    const auto take = [&points, &capped](double x, double y, double) {
        if (points.size() < size_t(kMaxGroupPoints)) points.push_back(std::array<double, 2>{x, y});
        else capped = true;
    };
    const double count = numberAt(m, 1, 0), radius = numberAt(m, 2, 0);
    switch (g.mode) {
        case 0: break;  // the members' offsets, once they are known
        case 1: circle(take, std::min(count, double(kMaxGroupPoints) + 1), radius); break;
        case 2: {
            const double perSide = numberAt(m, 3, 0);
            // More sides than points allowed cannot fit; the layout stops at the cap anyway.
            if (count > 0 && perSide > 0 && count * perSide <= 2.0 * kMaxGroupPoints) polygon(take, count, perSide, radius);
            else if (count > 0 && perSide > 0) capped = true;
            break;
        }
        default:
            problems.push_back(where + " gpm: arrangement " + data::formatNumberJs(double(g.mode)) + " is not 0, 1 or 2; the group has no points");
            break;
    }
    if (capped)
        problems.push_back(where + " gpm: more than " + std::to_string(kMaxGroupPoints) + " points; the group keeps the first " +
                           std::to_string(kMaxGroupPoints));
    return g;
}

bool matchMember(const std::vector<GroupRecord>& groups, const data::PropertyValue* value, int& group, int& member,
                 std::string& why) {
    const std::optional<std::string> text = idText(value);
    if (!text) {
        why = "not a text or a number";
        return false;
    }
    const std::string& gpi = *text;
    for (size_t k = 0; k < groups.size(); ++k) {
        const std::optional<std::string>& id = groups[k].id;
        if (!id || gpi.compare(0, id->size(), *id) != 0) continue;
        // The member number: the leading whole number of the rest, as the page reads it.
        size_t i = id->size();
        while (i < gpi.size() && std::isspace(static_cast<unsigned char>(gpi[i]))) ++i;
        bool negative = false;
        if (i < gpi.size() && (gpi[i] == '+' || gpi[i] == '-')) negative = gpi[i++] == '-';
        double n = 0;
        size_t digits = 0;
        for (; i < gpi.size() && gpi[i] >= '0' && gpi[i] <= '9'; ++i, ++digits) n = n * 10 + (gpi[i] - '0');
        if (digits == 0) {
            why = "no member number follows the group id \"" + *id + "\"";
            return false;
        }
        if (negative && n != 0) {
            why = "member number -" + data::formatNumberJs(n) + " is below 0";
            return false;
        }
        if (n >= kMaxGroupPoints) {
            why = "member number " + data::formatNumberJs(n) + " is beyond the " + std::to_string(kMaxGroupPoints) + " a group can hold";
            return false;
        }
        group = int(k);
        member = int(n);
        return true;
    }
    why = "no group's id begins it";
    return false;
}

// ---- the running room

namespace groups_detail {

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
        g.rec = &records[k];
        g.p.resize(records[k].points.size());
        for (size_t n = 0; n < g.p.size(); ++n)
            if (const auto& at = records[k].points[n]) g.p[n] = std::make_unique<GroupPoint>((*at)[0], (*at)[1]);
    }
}

void joinGroup(World& w, BuiltinObject& o, int group, int member) {
    if (group < 0 || size_t(group) >= w.groups.size()) return;
    RoomGroup& g = w.groups[size_t(group)];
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
    const double u = dx * k - dy * s, v = dx * s + dy * k;
    x = c.scx != 0 ? u / c.scx : keepX;
    y = c.scy != 0 ? v / c.scy : keepY;
}

// A member out of its group: its current scale becomes its own.
void release(BuiltinObject& m) {
    m._gi = m._gn = -1;
    m.gpi = nullptr;
    m.gscx = m.gscy = 1;
    m.gag = 0;
    m._scx = m.scx;
    m._scy = m.scy;
}

// What collision-moving means for a member that is not a controller: contact states and the
// previous position each frame, like an object whose own lists move it against others.
void makeCollisionMoving(BuiltinObject& m, bool isGroup) {
    m.colMov = true;
    if (isGroup) return;
    m.scriptFlags |= script::kCollisionMoving;
    m.phases |= kPhaseMove | kPhaseStep2;
}

}  // namespace

void resetGrpPos(World& w, BuiltinObject& m) {
    BuiltinObject* c = controllerOf(w, m);
    if (!c || !m.gpi) return;
    double x = m.x, y = m.y;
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
                m->scxTo(m->_scx);
                m->scyTo(m->_scy);
            }
            if (set.cag) {
                const double own = m->ang - m->gag;
                m->gag = c.ang;
                m->angTo(own + c.ang);
            }
            updGrpPos(w, *m);
        } else if (m->gpi && m->gpi->m_) {
            updGrpPos(w, *m);
        }
        if (isGroup) updGrp(w, *m, initial);
        else if (m->m_ && !m->cmL.empty() && w.Col._.registered(*m)) w.Col._.upd(*m);
    }
    c.m_ = false;
}

void cancelGroup(World& w, BuiltinObject& m) {
    if (m._gi < 0 || size_t(m._gi) >= w.groups.size()) return;
    RoomGroup& g = w.groups[size_t(m._gi)];
    const Handle h = m.handle();
    std::erase_if(g.o, [h](Handle x) { return x == h; });
    // The point's slot empties unless another member shares the point.
    GroupPoint* p = m.gpi;
    const bool shared = std::any_of(g.o.begin(), g.o.end(), [&w, p](Handle x) {
        const BuiltinObject* o = liveMember(w, x);
        return o && o->gpi == p;
    });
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
        if (c && c->_gi < 0) updGrp(w, *c, false);
    }
}

bool groupInArea(World& w, BuiltinObject& c, double L, double T, double R, double B) {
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
