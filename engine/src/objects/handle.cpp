#include "objects/handle.h"

#include <algorithm>

#include "objects/game_object.h"

namespace ztr {

void HandleTable::join(GameObject& o) {
    uint32_t slot;
    if (!free_.empty()) {
        slot = free_.back();
        free_.pop_back();
    } else {
        slot = uint32_t(slots_.size());
        slots_.push_back({nullptr, 1});
    }
    Slot& s = slots_[slot];
    s.o = &o;
    o.table_ = this;
    o.handle_ = {slot, s.gen};
}

void HandleTable::release(GameObject& o) {
    Slot& s = slots_[o.handle_.slot];
    s.o = nullptr;
    // The generation moves on now, not at the next join: a handle of the freed instance must
    // not resolve even while the slot stays free.
    if (++s.gen == 0) s.gen = 1;  // 0 is the empty handle's
    free_.push_back(o.handle_.slot);
    o.table_ = nullptr;
    o.handle_ = {};
}

GameObject* HandleTable::live(Handle h) const {
    GameObject* o = resolve(h);
    return o && !o->_des ? o : nullptr;
}

void MarkedList::dropDestroyed(const HandleTable& t) {
    std::erase_if(v_, [&t](Handle h) { return !t.live(h); });
}

}  // namespace ztr
