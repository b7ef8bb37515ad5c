// The action catalogue: one line per action with a handler, as
// ZTR_ACTION(family, member, Name, file). Including this list with ZTR_ACTION defined makes the
// code enum (ops.h), the names (ops.cpp) and the registration calls of each family's file, so
// that a number keeps its handler however the list grows. The family's size (how many members
// its table has) is in ops.h.
ZTR_ACTION(1, 11, FrameIndex, family1)
ZTR_ACTION(1, 18, MoveToPlace, family1)
ZTR_ACTION(1, 23, FrameIndexBy, family1)
ZTR_ACTION(3, 1, Destroy, family3)
ZTR_ACTION(3, 3, SetRoomSwitch, family3)
ZTR_ACTION(3, 4, SaveVariablePair, family3)
ZTR_ACTION(3, 8, InstanceVariablePair, family3)
ZTR_ACTION(3, 9, CounterPair, family3)
ZTR_ACTION(3, 21, CounterBy, family3)
ZTR_ACTION(3, 22, SaveVariableBy, family3)
ZTR_ACTION(3, 23, RoomVariableBy, family3)
ZTR_ACTION(3, 25, InstanceVariableBy, family3)
ZTR_ACTION(4, 1, RunTimeline, family4)
ZTR_ACTION(4, 2, PauseTimeline, family4)
ZTR_ACTION(4, 3, StopTimeline, family4)
ZTR_ACTION(4, 4, TimelineBase, family4)
ZTR_ACTION(4, 5, RunTrigger, family4)
ZTR_ACTION(4, 12, StopAllTimelines, family4)
ZTR_ACTION(4, 15, RestartRandomTimeline, family4)
ZTR_ACTION(4, 16, RunRandomTrigger, family4)
ZTR_ACTION(4, 18, RunMarkedTimeline, family4)
ZTR_ACTION(4, 19, RunMarkedTrigger, family4)
ZTR_ACTION(4, 25, StopTimelineClearLoops, family4)
ZTR_ACTION(4, 26, RestartTimeline, family4)
