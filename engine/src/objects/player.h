// Player: the one character the user steers. Its own fixed-step physics, written in a frame
// where v points along gravity so that the same rules work for the four gravities; it sees the
// running game only through PlayerHost (runtime/player_host.cpp implements it over the World).
//
// Contract:
// - Three steps a frame, called by the Runner: `step` (input) after the timelines, `move` after
//   every layer moved, `colli` after the end step. Each skips its work while `fz` (frozen).
// - A step reads typed fields only: the room's settings were copied in at creation, the pose
//   sprites resolved, class indexes are the fixed table's.
// - Whatever the player keeps across steps (what it stands on, the rope it holds, the open
//   sign board) is a Handle: an object destroyed meanwhile reads as gone.
// - `h_`, `v_` (Mover's fields) are the speed in the player frame; `x`, `y` the world position.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "data/builtin_settings.h"
#include "objects/builtin_object.h"
#include "objects/player_state.h"
#include "render/view.h"

namespace ztr {

class Collisions;
class Player;

// The six poses, in the order of their sprite suffixes `_i _r _j _f _t _b`.
enum class Pose : uint8_t { idle, run, jump, fall, slide, climb };
inline constexpr int kPoses = 6;
inline constexpr const char* kPoseSuffix[kPoses] = {"_i", "_r", "_j", "_f", "_t", "_b"};

// A pose's sprite as the room's player sheet gives it (null: the sheet has none).
using PoseSprites = std::array<const PoolSprite*, kPoses>;

// The keys the player reads, as indexes of KeyState::kActions.
namespace pkey {
inline constexpr int J = 0, L = 1, U = 2, R = 3, D = 4, a = 5, d = 6, s = 8, z = 11;
}

// A shot as the player fires it: where, its speed (world pixels per frame; the vertical one is
// set when it is not 0, else the horizontal one), the factor of its horizontal scale (the
// facing, mirrored under gravity 90) and the turn added to its angle (gravity + 90) before the
// angle is brought below 360.
struct BulletSpawn {
    double x = 0, y = 0;
    double h = 0, v = 0;
    double face = 1, turn = 0;
};

// The room the player lives in, as far as its steps need it.
struct PlayerRoom {
    double w = 0, h = 0;  // room size
    int outside = 1;      // what leaving the room does (0 nothing, 3 wrap, 4 and 5 wrap one axis, else death)
    int saveMode = 1;     // flags: 1 the save key, 2 bullets, 4 the shoot key
};

// What the player asks of the running game. One implementation over the World.
class PlayerHost {
public:
    virtual ~PlayerHost() = default;
    // The live object a handle names, or null once it was destroyed.
    virtual GameObject* live(Handle h) = 0;
    // The movement step's generic part: contact states age, movement functions run.
    virtual void movePlayer(Player& p) = 0;
    // The game's key answers (KeyState, or a replay's input), by action index.
    virtual bool pressed(int action) = 0;
    virtual bool released(int action) = 0;
    virtual bool held(int action) = 0;
    // Plays a sound of the game at a playback rate.
    virtual void sound(const char* id, double rate = 1) = 0;
    // Raises PlayerEventFlag `flag` for this step.
    virtual void raise(int flag) = 0;
    // The player's position as the rest of the game reads it.
    virtual void publish(double x, double y) = 0;
    // A shot: the game makes its bullet.
    virtual void shoot(const BulletSpawn& b) = 0;
    // Activates a save point (true when it saved).
    virtual bool activateSavePoint(GameObject& savePoint) = 0;
    // Requests the room change of a warp the player touched, the player arriving at (x, y).
    virtual void warp(GameObject& warp, double x, double y) = 0;
    // The sign board display.
    virtual void showBoard(GameObject& board) = 0;
    virtual void closeBoard() = 0;
    // Pushes a pushable block by (ux, uy) per frame: its velocity, and its movement from now on
    // the plain integrator.
    virtual void push(GameObject& block, double ux, double uy) = 0;
    // The player died: the game-over banner, the death count, flag 8, the music.
    virtual void died() = 0;
    // The player was destroyed: the game forgets it (`$p` empty).
    virtual void gone() = 0;
};

class Player : public BuiltinObject, public ViewTarget {
public:
    // Fixed tuning: part of the game feel.
    static constexpr double kMoveSpd = 3;     // walking speed outside speed zones
    static constexpr double kMaxVspd = 9;     // fall limit in the input step (9.4 with gravity)
    static constexpr double kJump1 = -8.5;    // ground jump
    static constexpr double kJump2 = -7;      // air jump
    static constexpr double kGrav = 0.4;      // gravity outside gravity zones
    static constexpr double kWallJumpV = -9, kWallJumpH = 15;
    static constexpr double kRelease = 0.45;  // release cut
    static constexpr double kWaterFall = 2;   // fall limit in water
    static constexpr double kVineSlide = 2;
    static constexpr int kShotCooldown = 5;
    static constexpr double kBulletSpeed = 16;

    // At (x, y) in a room; the settings come next, then `begin`.
    Player(PlayerHost& host, Collisions& col, double x, double y);

    // ---- settings (from the room's player settings, the previous player or the save) ----
    double jp = 2;    // jumps: 0 none, -1 unlimited air jumps, n: one ground and n - 1 air jumps
    double gd = 270;  // gravity direction: 270 down, 90 up, 0 right, 180 left
    double dk = 0;    // dot mode
    double mh = 1;    // maximum health; 0 immune (instant deaths still apply)
    double nh = 1;    // health
    double og = 250;  // air gauge capacity; -1 no gauge
    double cs = 0;    // holding shoot fires repeatedly
    double ad = 0;    // a and d nudge by a pixel on the ground
    double hpt = 50;  // invulnerable frames after a hit
    double fric = 0.5;
    // The room's player settings (bars, dot look); they live as long as the prepared game.
    const data::PlayerSettings* settings = nullptr;
    PlayerRoom room;
    PoseSprites poses{};

    // ---- state ----
    double mS = kMoveSpd, grav = kGrav;
    double ah_ = 0;            // scripted extra horizontal speed, decays by fric
    double ph_ = 0, pv_ = 0;   // carry: displacement by ropes and carriers
    double dj = 2;             // jumps left
    bool oP = false;           // on a platform
    bool oLD = false;          // on a ladder
    Handle oR, meetRope;       // the rope held, the rope last grabbed
    double RL = 0;             // distance along the held rope
    std::vector<Handle> meetMov;  // what carried it (solids, then platforms, 2 px below)
    int shoot = 0;             // shot cooldown
    bool fz = false;           // frozen (transitions, scripted teleports)
    bool eK = true;            // player keys enabled
    // Per-key switches by action index (pkey), and ground jump and release cut.
    std::array<bool, 12> eO{true, true, true, true, true, true, true, true, true, true, true, true};
    bool J1 = true, JR = true;
    double invertLR = 1;
    double eKl = 1;            // killers, barrage and the gauge can hurt
    bool ss = false;           // may save this frame
    double ng = 250;           // air left
    double inv = 0;            // invulnerable frames left
    bool gaugeShown = false;
    Handle board;              // the open sign board
    double alT = 0, alD = 0;   // scripted opacity fade
    Pose pose = Pose::idle;

    // ---- life ----
    // After the settings are in: the start offset when asked, jumps and air filled, the box.
    void begin(bool startOffset);
    // The creation step's end: a player in a solid is ejected (not in dot mode).
    void init() override;
    // The three steps (the Runner calls them in its player phases).
    void inputStep();
    void moveStep();
    void colliStep();
    // Hurt (damage 1) or kill (0, always); true when it died.
    bool kill(double damage = 1);
    // Destroy triggers, destroyed, redraw, the game forgets it.
    void die();

    // ---- changes scripts make ----
    void setGrav(double d);
    void setDk(bool on);
    void setSc(double sx, double sy);
    void sxy(double nx, double ny);
    void sHd(bool hidden);
    // A world velocity: horizontal into ah_, vertical into v_ (scripted launches).
    void applyMove(double wx, double wy);
    // A world displacement added to the carry.
    void platMove(double dx, double dy);

    // The player's gate: the game's answer unless keys are off or the key's switch is.
    bool P(int action) const { return eK && eO[size_t(action)] && host_.pressed(action); }
    bool R(int action) const { return eK && eO[size_t(action)] && host_.released(action); }
    bool C(int action) const { return eK && eO[size_t(action)] && host_.held(action); }

    // What a new player in the next room carries from this one.
    PlayerState state() const { return {jp, gd, mh, nh, dk}; }

    // ViewTarget
    double viewX() const override { return x; }
    double viewY() const override { return y; }
    double viewScaleX() const override { return scx; }
    double viewAngle() const override { return ang; }
    bool viewDestroyed() const override { return _des; }

    // Draws the figure, then the air gauge or, after a hit, the health bar (player_draw.cpp).
    void render(SpriteBatch& batch) const override;
    // A player figure (also other players' in online play): the dot in the room's dot look, or
    // the pose's frame turned by the gravity; `blend` the blend mode (0 none).
    static void dPl(SpriteBatch& batch, const PoseSprites& poses, const data::PlayerSettings* look, double x, double y,
                    double gd, Pose pose, double index, double opacity, bool dot, double scx, double scy,
                    const std::array<double, 3>& tint, int blend, int cbm);

    // Position setters keep the player's own box current.
    void setX(double v) override;
    void setY(double v) override;

    // ---- the player frame ----
    // World vector from a player-frame one, and back (the gravity's row; 270's for any other).
    void toWorld(double h, double v, double& wx, double& wy) const;
    void toPlayer(double wx, double wy, double& h, double& v) const;
    // Box offsets from the origin (left, top, right, bottom) and the box itself, never rotated.
    double boxLeft() const { return bl_; }
    double boxTop() const { return bt_; }
    double boxRight() const { return br_; }
    double boxBottom() const { return bb_; }
    void box();

private:
    // Queries in the player frame (objects/collision.h's fixed classes).
    Collider* at(double h, double v, int cls) {
        double dx, dy;
        toWorld(h, v, dx, dy);
        return mxy(col_, dx, dy, cls);
    }
    Collider* touching(int cls) { return mp(col_, cls); }
    void allAt(double h, double v, int cls, std::vector<Collider*>& out) {
        double dx, dy;
        toWorld(h, v, dx, dy);
        meetXYAll(col_, dx, dy, cls, out);
    }
    void all(int cls, std::vector<Collider*>& out) { meetAll(col_, cls, out); }
    // Moves by a player-frame offset (`Bm`): corners shift, the box re-rounded.
    void shift(double h, double v);
    void offsets();
    void chooseFrame();
    void setPose(Pose p) { pose = p; }
    void face(double s) { scx = _scx * s; }
    void shootStep();
    void pushBlock();
    void landOnPlatforms();
    void resolveSolids(double mh, double mv);
    void eject(const Box& before);
    void outside();
    void publish() { host_.publish(x, y); }

    PlayerHost& host_;
    Collisions& col_;
    int frame_ = 0;                  // 0: gravity 270 (and any other), 1: 90, 2: 0, 3: 180
    double bl_ = 0, bt_ = 0, br_ = 0, bb_ = 0;
    std::vector<Collider*> hits_, hits2_;  // kept buffers of all-hits answers
    // What the draw state compares with: whether the player must be drawn again.
    struct DrawState {
        int frame = 0;
        Pose pose = Pose::idle;
        double x = 0, y = 0, scx = 1, scy = 1, gd = 270;
        bool operator==(const DrawState&) const = default;
    } drawn_;
};

}  // namespace ztr
