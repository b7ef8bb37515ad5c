#include "script/follow.h"

#include "script/movement.h"

namespace ztr::script {

void clearFollowers(World& w) { w.sL.clear(); }

void registerFollower(World& w, GameObject& o) {
    if (!o.handle().empty()) w.sL.push_back(o.handle());
}

void runFollowers(World& w) {
    for (const Handle h : w.sL) {
        GameObject* o = w.handles.live(h);
        if (!o || !o->motion) continue;
        Motion& m = *o->motion;
        if (m.yO.kind == FollowTarget::Kind::none) continue;
        double tx = 0, ty = 0;
        targetPosition(w, m.yO, tx, ty);
        const double x = m.syncXSet ? tx * m.syncXS + m.syncX : o->x;
        const double y = m.syncYSet ? ty * m.syncYS + m.syncY : o->y;
        if (x == o->x && y == o->y) continue;
        o->setX(x);
        o->setY(y);
        // Its box (and place in the grid) follow at once: collisions later this step see it.
        if (!o->cmL.empty() && w.Col._.registered(*o)) w.Col._.upd(*o);
        else o->cB();
    }
}

}  // namespace ztr::script
