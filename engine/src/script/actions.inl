// The action catalogue: one line per action with a handler, as
// ZTR_ACTION(family, member, Name, file). Including this list with ZTR_ACTION defined makes the
// code enum (ops.h), the names (ops.cpp) and the registration calls of each family's file, so
// that a number keeps its handler however the list grows. The family's size (how many members
// its table has) is in ops.h.
ZTR_ACTION(1, 11, FrameIndex, family1)
