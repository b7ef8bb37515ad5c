// Family 1: the instance's appearance and geometry.
#include <cmath>

#include "script/ops.h"

namespace ztr::script::handlers {

namespace {

// The number at i: false when the list ends before i, false with an error when it is no number.
bool numberAt(const data::PropertyList& e, size_t i, double& out, std::string& error) {
    if (i >= e.size()) return false;
    if (!e[i].isNumber()) {
        error = "argument " + std::to_string(i) + " is not a number";
        return false;
    }
    out = e[i].number();
    return true;
}

// 1.11 [mode, a, b]: the frame index set (0), moved (1) or drawn between a and b + 1 (2).
struct FrameIndexArgs {
    int mode;
    double a, b;
};

}  // namespace

ActionHandler FrameIndex() {
    ActionHandler h;
    h.prepare = [](const data::PropertyList& e, PrepareCtx& p, uint32_t& args, std::string& error) {
        if (e.size() < 2 || !e[1].isList()) {
            error = "needs [mode, a, b]";
            return false;
        }
        const data::PropertyList& form = e[1].list();
        double mode = 0, a = 0, b = 0;
        if (!numberAt(form, 0, mode, error) || !numberAt(form, 1, a, error)) {
            if (error.empty()) error = "needs [mode, a, b]";
            return false;
        }
        if (!numberAt(form, 2, b, error) && !error.empty()) return false;
        args = p.arena.add(FrameIndexArgs{int(mode), a, b});
        return true;
    };
    h.run = [](Context& ctx, Instance& o, const void* p) {
        const auto& a = *static_cast<const FrameIndexArgs*>(p);
        double ind = a.mode == 0 ? a.a : a.mode == 1 ? o.ind + a.a : std::trunc(ctx.rng().rand(a.a, a.b + 1));
        const double count = o.spr ? double(o.spr->frames.size()) : 0;
        if (count > 0) {
            if (ind >= count) ind = std::fmod(ind, count);
            while (ind < 0) ind += count;
        }
        if (std::trunc(ind) != std::trunc(o.ind)) ctx.redraw(o);
        o.ind = ind;
    };
    return h;
}

}  // namespace ztr::script::handlers
