#include "objects/fields.h"

#include <cmath>

namespace ztr {

namespace {

struct NumberField {
    std::string_view key;
    double Collider::*field;
};

// Keys are the document's own names; see docs/objects.md.
constexpr NumberField kNumbers[] = {
    {"x", &Collider::x},       {"y", &Collider::y},       {"h_", &Collider::h_},
    {"v_", &Collider::v_},     {"spd", &Collider::spd},   {"hacc", &Collider::hacc},
    {"vacc", &Collider::vacc}, {"acc", &Collider::acc},   {"scx", &Collider::scx},
    {"scy", &Collider::scy},   {"ind", &Collider::ind},   {"al", &Collider::al},
    {"sprX", &Collider::sprX}, {"sprY", &Collider::sprY},
};

}  // namespace

bool assignField(Collider& o, std::string_view key, double value) {
    for (const auto& f : kNumbers)
        if (f.key == key) {
            o.*(f.field) = value;
            return true;
        }
    if (key == "dir") {
        o.dir = value;  // as stored, like the numbers above
        return true;
    }
    if (key == "ang") {
        o.setAng(value);  // through the setter: a registered object's grid record follows it
        return true;
    }
    // Integer and flag fields: blend modes are whole numbers, `or` is any truthy number.
    if (key == "cbm") {
        o.cbm = static_cast<int>(std::trunc(value));
        return true;
    }
    if (key == "bm") {
        o.bm = static_cast<int>(std::trunc(value));
        return true;
    }
    if (key == "or") {
        o.or_ = value != 0 && !std::isnan(value);
        return true;
    }
    return false;
}

}  // namespace ztr
