// The player's shots over the running game (objects/bullet.h has the object and its list): the
// bullet a shot makes, and the bullets' own parts of the step. The Runner calls these in its
// phases: their begin step, timelines, step and end step after the player's, their move step
// right after the player's, their collision step last, from the last bullet to the first, which
// is where destroyed bullets leave the list.
#pragma once

#include "objects/bullet.h"
#include "objects/player.h"

namespace ztr {

struct World;

// A shot of the player: a bullet at the shot's place in the room's bullet record (the `blt`
// sprite and settings over scale 1 and angle 0), its horizontal scale times the shot's facing,
// the shot's turn added to its angle, the shot's speed through the speed setters; the common
// initialisation, its scripts; appended to the list; the plain position integrator in slot 0;
// its creation list (`mov`), then its creation step. It may be destroyed already on return.
Bullet& shootBullet(World& w, const BulletSpawn& shot);

// One bullet's move step: contact states age, the movement slots from the highest to 0 (a
// finished one cleared), the frame advanced by its steps per frame (its own `ims`, else its
// sprite's; a sprite that does not animate keeps its frame), layer 7 marked for redraw, the
// box, destroyed outside the room (documents that destroy there), the previous position and box
// recorded.
void moveBullet(World& w, Bullet& b);
// Every live bullet's move step, in list order.
void moveBullets(World& w);

// One bullet's collision step: with a live player whose save flag `ss` is set, in a game whose
// save mode has flag 2, the first save point it touches is activated; when that saved, both
// learn of the contact and the bullet is destroyed.
void bulletColli(World& w, Bullet& b);
// The collision phase: every bullet's, from the last to the first, each destroyed one leaving
// the list there.
void bulletCollisions(World& w);

}  // namespace ztr
