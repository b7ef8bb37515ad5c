// Family 8: collision conditions over the instance's contact states. The class argument is a
// collision key, turned into its class number (and a contact state slot) at preparation.
#include <vector>

#include "objects/collision.h"
#include "script/args.h"

namespace ztr::script::handlers {

namespace {

struct ClassArgs {
    int cls;
};

bool prepareClass(const data::PropertyList& e, PrepareCtx& p, uint32_t& args, std::string& error) {
    EntryArgs a(e, p, error, EntryArgs::condition);
    const double key = a.number(1);
    if (!a.ok()) return false;
    args = p.arena.add(ClassArgs{p.classes ? p.classes->intern(int(key)) : -1});
    return true;
}

// The decided state of the instance's contact for the class; nothing when it has no such state.
const Contact* stateOf(Context& ctx, const void* p) {
    Exec& x = *ctx.exec();
    Contact* c = x.st.contact(static_cast<const ClassArgs*>(p)->cls);
    if (c) decideContact(x, *c);
    return c;
}

template <bool (*Test)(uint8_t)>
ConditionHandler contactCondition(bool withoutState) {
    ConditionHandler h;
    h.prepare = prepareClass;
    if (withoutState) {
        h.test = [](Context& ctx, GameObject&, const void* p) {
            const Contact* c = stateOf(ctx, p);
            return !c || Test(c->i);
        };
    } else {
        h.test = [](Context& ctx, GameObject&, const void* p) {
            const Contact* c = stateOf(ctx, p);
            return c && Test(c->i);
        };
    }
    return h;
}

// 8.05: every instance of the class touching this one is marked, once each; the contact state
// is decided from the same look (its first instance) unless it was decided this frame.
bool touchingMarks(Context& ctx, GameObject& o, const void* p) {
    const int cls = static_cast<const ClassArgs*>(p)->cls;
    // Reused across calls, so a warm game allocates nothing here; nothing it calls runs scripts.
    static std::vector<Collider*> found;
    found.clear();
    ctx.touchingAll(o, cls, found);
    Exec& x = *ctx.exec();
    if (Contact* c = x.st.contact(cls)) settleContact(x, *c, found.empty() ? nullptr : static_cast<GameObject*>(found[0]));
    MarkedList& marked = x.st.mK;
    for (Collider* f : found) {
        const Handle h = static_cast<GameObject*>(f)->handle();
        bool known = false;
        for (size_t i = 0; i < marked.size() && !known; ++i) known = marked[i] == h;
        if (!known) marked.push(h);
    }
    return !found.empty();
}

// 8.06 [class, dx, dy, negate]: whether an instance of the class touches this one moved by
// (dx, dy), or with negate none does. It stays where it is; no contact state changes.
struct OffsetArgs {
    int cls;
    double dx, dy;
    bool negate;
};
bool prepareOffset(const data::PropertyList& e, PrepareCtx& p, uint32_t& args, std::string& error) {
    EntryArgs a(e, p, error, EntryArgs::condition);
    const double key = a.number(1);
    OffsetArgs r{-1, a.number(2), a.number(3), a.number(4) != 0};
    if (!a.ok()) return false;
    r.cls = p.classes ? p.classes->intern(int(key)) : -1;
    args = p.arena.add(r);
    return true;
}
bool touchingAt(Context& ctx, GameObject& o, const void* p) {
    const auto& a = *static_cast<const OffsetArgs*>(p);
    return (ctx.touchingAt(o, a.cls, a.dx, a.dy) != nullptr) != a.negate;
}

bool began(uint8_t i) { return i == 1; }
bool ended(uint8_t i) { return i == 3; }
bool touching(uint8_t i) { return i == 1 || i == 2; }
bool apart(uint8_t i) { return i == 0 || i == 3; }

}  // namespace

// 8.01 [class]: a contact began this frame.
ConditionHandler ContactBegan() { return contactCondition<began>(false); }
// 8.02 [class]: a contact ended this frame.
ConditionHandler ContactEnded() { return contactCondition<ended>(false); }
// 8.03 [class]: in contact.
ConditionHandler InContact() { return contactCondition<touching>(false); }
// 8.04 [class]: not in contact (also without a state for the class).
ConditionHandler NotInContact() { return contactCondition<apart>(true); }
ConditionHandler TouchingMarks() {
    ConditionHandler h;
    h.prepare = prepareClass;
    h.test = touchingMarks;
    return h;
}
ConditionHandler TouchingAt() {
    ConditionHandler h;
    h.prepare = prepareOffset;
    h.test = touchingAt;
    return h;
}

}  // namespace ztr::script::handlers
