// Family 8: collision conditions over the instance's contact states. The class argument is a
// collision key, turned into its class number (and a contact state slot) at preparation.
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

}  // namespace ztr::script::handlers
