// Family 9: key conditions on the logical keys of KeyState ("L", "R", "U", "D", "J", "z", ...),
// whose names become action indexes at preparation.
#include "script/args.h"

namespace ztr::script::handlers {

namespace {

struct KeyArgs {
    int action;
};

bool prepareKey(const data::PropertyList& e, PrepareCtx& p, uint32_t& args, std::string& error) {
    EntryArgs a(e, p, error, EntryArgs::condition);
    args = p.arena.add(KeyArgs{a.key(1)});
    return a.ok();
}

template <bool (Context::*Ask)(int) const>
ConditionHandler key() {
    ConditionHandler h;
    h.prepare = prepareKey;
    h.test = [](Context& ctx, GameObject&, const void* p) { return (ctx.*Ask)(static_cast<const KeyArgs*>(p)->action); };
    return h;
}

}  // namespace

ConditionHandler KeyPressed() { return key<&Context::keyPressed>(); }
ConditionHandler KeyReleased() { return key<&Context::keyReleased>(); }
// Held, or went down this step.
ConditionHandler KeyHeld() { return key<&Context::keyHeld>(); }

}  // namespace ztr::script::handlers
