// A field that anyone may read like a plain value and only its owning class may assign: the
// owner's setter is then the one place where a change is seen (the collision grid keeps facts
// about w, h, px and ang in its records, so a write that bypassed the setter would leave
// queries answering from stale facts).
#pragma once

namespace ztr {

template <class T, class Owner>
class Guarded {
public:
    constexpr Guarded(T v = T()) : v_(v) {}
    Guarded(const Guarded&) = delete;
    Guarded& operator=(const Guarded&) = delete;
    constexpr operator T() const { return v_; }
    constexpr T get() const { return v_; }

private:
    friend Owner;
    Guarded& operator=(T v) {
        v_ = v;
        return *this;
    }
    T v_;
};

}  // namespace ztr
