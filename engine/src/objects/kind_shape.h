// Shapes (kind 54): the shape set's frames (-1 to -7: rectangle, its outline, ellipse, its
// outline, the two radial gradients, the vertical gradient), drawn by the usual draw, which
// lays a shape frame out as a shape of 32 by 32 times the scale.
//
// `shp` is the frame index (room preparation puts it into `ind`) or a list of the index and the
// shape's parameters `lw` (line width, gradient settings). A plain number gives the outlines
// (indexes 1 and 3) a line width of 1 and the other shapes 0; parameters the list leaves out
// are 1, as the renderer's own defaults.
#pragma once

#include <array>
#include <memory>

#include "objects/kinds.h"

namespace ztr {

struct ShapeRecord : KindRecord {
    std::array<double, 3> lw{0, 1, 1};
};

std::shared_ptr<const ShapeRecord> readShapeRecord(const data::PropertyRecord& add);

}  // namespace ztr
