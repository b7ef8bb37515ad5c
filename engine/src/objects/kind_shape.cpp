/*
 * Turns a shape's `shp` or `ind` into its drawing parameters: the list form can set all three, the
 * plain form only chooses the first.
 */
#include "objects/kind_shape.h"

#include "data/value.h"

namespace ztr {

std::shared_ptr<const ShapeRecord> readShapeRecord(const data::PropertyRecord& add) {
    auto r = std::make_shared<ShapeRecord>();
    const data::PropertyValue* shp = add.find("shp");
    if (shp && shp->isList()) {
        const data::PropertyList& l = shp->list();
        // Entry 0 is the frame index, so [1, 4] gives `lw` {4, 1, 1}; parameters after the third
        // are ignored.
        for (size_t k = 1; k < l.size() && k <= 3; ++k) r->lw[k - 1] = l[k].isNumber() ? l[k].number() : 1;
        if (l.size() < 2) r->lw[0] = 1;
    } else {
        // Without `shp` the record's own frame index says which shape it is.
        const data::PropertyValue* ind = shp && shp->isNumber() ? shp : add.find("ind");
        const double i = ind && ind->isNumber() ? ind->number() : 0;
        r->lw[0] = i == 1 || i == 3 ? 1 : 0;
    }
    return r;
}

}  // namespace ztr
