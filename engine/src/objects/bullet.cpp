/*
 * Keeps shots in creation order and recycles their memory: bullets taken out move from live_ to
 * spare_, and make() builds on the last of those before it allocates.
 */
#include "objects/bullet.h"

#include <memory>
#include <utility>

namespace ztr {

BulletPool::~BulletPool() = default;

Bullet& BulletPool::make(double x, double y, HandleTable* table) {
    std::unique_ptr<Bullet> b;
    if (spare_.empty()) {
        b = std::make_unique<Bullet>(x, y);
    } else {
        b = std::move(spare_.back());
        spare_.pop_back();
        // Built anew where it stands; its class list keeps its buffer.
        std::vector<uint16_t> classes = std::move(b->cmL);
        // The class list has to be moved out before this, since the destructor would free its
        // buffer.
        std::destroy_at(b.get());
        std::construct_at(b.get(), x, y);
        classes.clear();
        b->cmL = std::move(classes);
    }
    if (table) {
        table->join(*b);
        table_ = table;
    }
    live_.push_back(std::move(b));
    return *live_.back();
}

void BulletPool::free(Bullet& b) {
    if (!b.handle().empty() && table_) table_->release(b);
}

void BulletPool::remove(size_t i) {
    free(*live_[i]);
    spare_.push_back(std::move(live_[i]));
    // Later bullets shift down by one, so an index past i is stale afterwards.
    live_.erase(live_.begin() + std::ptrdiff_t(i));
}

void BulletPool::clear() {
    for (auto& b : live_) {
        free(*b);
        // This leaves null entries in live_ until the clear below.
        spare_.push_back(std::move(b));
    }
    live_.clear();
}

}  // namespace ztr
