/*
 * Carries out a save point's activation; a second call before its frame is back at 0 returns false
 * without saving.
 */
#include "runtime/save_point.h"

#include "runtime/saves.h"
#include "runtime/world.h"
#include "script/phases.h"

namespace ztr {

bool activateSavePoint(World& w, BuiltinObject& o) {
    if (o.ind != 0) return false;
    o.ind = 1;
    o.markRedraw();
    save(w, true);
    if (w.$p) w.$p->ss = false;
    if (script::hasEvent(w, o, 0)) script::event(w, o, 0);
    else o.ims = 100;
    return true;
}

}  // namespace ztr
