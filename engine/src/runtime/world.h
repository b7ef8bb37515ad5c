// World: the state of a running game, apart from the Runner's life and step order. Rooms,
// layers, the camera, collisions, variables and counters, the player, the flash and tint, the
// transition under way and the clock all live here as plain data; the functions that change
// them live in files by concern (room entry, transitions, music, drawing, the state hash) and
// take the World they work on. Later subsystems see it through a narrow context (script/).
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <deque>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/numbers.h"
#include "data/game.h"
#include "objects/collision.h"
#include "objects/group.h"
#include "objects/player.h"
#include "objects/pushout.h"
#include "port/page_port.h"
#include "render/view.h"
#include "runtime/key_state.h"
#include "runtime/layer.h"
#include "runtime/save_state.h"
#include "runtime/prepare.h"
#include "runtime/variables.h"

namespace ztr {

// Ends the current step after a fatal script error: the game has ended and the page shows its
// dialog; no further step runs until a new start.
struct FatalScriptError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A room change under way: counted down once per step, performed at 0.
struct Transition {
    int countdown = -1;           // steps left; -1: none under way
    int target = 0;               // the room index it enters
    data::PropertyList params;    // the transition's parameters (type, colour, ...)
    double x = 0, y = 0;          // the player's position there; (0, 0): the room's start
    bool save = false;            // save on arrival (wired with saves)
    int fadeIn = 25;              // steps of the fade in after a fade out
    int musicFade = 0;            // steps over which the music fades down; 0: it does not
};

// A transition effect on the overlay canvas (runtime/transitions.cpp has the kinds).
struct Effect;

// A GUI text panel of the page and the text object that holds it (null: free).
struct GuiPanel {
    int id = 0;
    const BuiltinObject* owner = nullptr;
};

struct World;

// The running game's handle table: destroying one of its instances runs the instance's
// destruction triggers first and marks its layer for redrawing.
class WorldHandles : public HandleTable {
public:
    explicit WorldHandles(World& w) : w_(w) {}
    void destroying(GameObject& o) override;
    void destroyed(GameObject& o) override;

private:
    World& w_;
};

struct World {
    // The game as loaded and as preparation completed it; the page's port, its seeded
    // generator and key state (one of each per page).
    World(const data::PreparedGame& game, const Prepared& prep, const ResourceLoad& load, PagePort& port,
          SeededRandom& rng, KeyState& keys);
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    const data::PreparedGame& game;  // the loaded document and its decoded rooms
    const data::GameDocument& doc;   // game.doc
    const Prepared& prep;            // sprites, rooms and pictures as preparation made them
    const ResourceLoad& load;        // the counted resources (music addresses)
    PagePort& port;                  // everything asked of the page
    SeededRandom& rng;               // the one generator game state draws from
    KeyState& keys;                  // the keyboard flags a step reads

    // ---- the room
    int room = -1;                         // index of the current room; -1 before the first
    const data::RoomRecord* _r = nullptr;  // its record
    WorldHandles handles{*this};           // before L: the layers' instances leave it as they go
    std::vector<Layer> L;                  // the twelve layers
    std::vector<RoomGroup> groups;         // the room's groups, made anew on each entry
    Collisions Col;                        // the collision grid of the room
    PushOut pushOut{Col};                  // this step's push-out: participants and queue
    CollisionClasses cm;                   // collision classes by name
    std::unique_ptr<View> view;            // the camera
    std::unique_ptr<PlayerHost> playerHost;  // the player's doors into this World
    std::unique_ptr<Player> player;          // the player of the room (owns it, dead or alive)
    Player* $p = nullptr;                    // the live player, or null (none, or it died)
    double plyX = 0, plyY = 0;             // the player's position after the last step
    VariableStore VAR{true};               // save variables (`$`-prefixed ones persist)
    VariableStore RV{false};               // the room's variables
    std::vector<data::PropertyValue> ACH;  // ids of the achievements of this play
    std::array<bool, 10> ev{};             // events raised during this step
    std::vector<uint8_t> trg;              // RoomSwitches, 10000 entries
    std::vector<double> counter;           // Counters, 10000 entries
    uint32_t triggerNesting = 0;           // trigger runs nested now, over every instance
    uint32_t creationNesting = 0;          // creations by actions nested now
    std::vector<Handle> sL;                // followers to re-place this step (script/follow.h)
    // The room's sprites of the ids actions switch to, by slot (script::namedSprite); null
    // where the room has none of that id. Resolved when the room is built.
    std::vector<const PoolSprite*> namedSprites;
    // The pose sprites named like a sprite (runtime/player_look.h), worked out at first use.
    std::unordered_map<const PoolSprite*, PoseSprites> poseCache;

    // ---- the run
    int run = 0;           // -1 starting, 1 running, 0 paused or ended
    double period = std::numeric_limits<double>::infinity();  // the step period in ms
    bool inGame = false;   // a game room is running (the title shows time and deaths)
    int stM = 0;           // what the next transition does: 0 enter, 1 new game, 2 load, 3 restart, 4 retry
    double time = 0;       // play time in ms (game rooms of type 2)
    int dth = 0;           // deaths this play
    long shownSecond = -1;  // the play time and deaths the title shows
    int shownDeaths = -1;
    bool memoryOnly = false;                    // saves stay in the page's memory
    // Saves (runtime/saves.h): the save state this play continues from; memory-only mode's
    // save, which outlives starts; the current slot's key (`svI`, "" none); the slot a new
    // game's first save replaces; the slot whose creation awaits its answer; the start waiting
    // for the slot lookup (its number, 0 none);
    // the start's first room entry saves; the transition of the new game the open
    // confirmation asks about.
    std::optional<SaveState> saveState;
    std::optional<SaveState> memorySave;
    std::string saveId;
    std::string replaceSlot;
    std::string creatingSlot;
    int lookupTicket = 0;
    CoopSaves coop;
    bool firstEntry = false;
    std::optional<data::PropertyList> newGameAsked;
    std::optional<data::PropertyList> recording;  // the recording of this play, if recording
    data::PropertyList replay;                  // the replay entries being played (empty: none)

    // ---- what the screen shows
    double flA = 0, flT = 0, flD = 0;   // tint: alpha, target alpha, change per step
    std::array<double, 3> flC{0, 0, 0};  // tint colour (0..1)
    double flf = 0, flt = 0, fls = 0;   // flash: alpha, target, change per step
    std::string flColour = "#000";      // flash colour
    double bgX = 0, bgY = 0, bgA = 0;   // background scroll and turn
    double bgCover[4] = {0, 0, 0, 0};   // area the last mode-0 background draw covered
    bool efC = false;                   // particles off (the player's setting)
    bool upd = false;                   // every layer needs redrawing
    Transition trans;                   // the room change under way
    std::unique_ptr<Effect> effect;     // its overlay effect, if any
    bool overlayClear = true;           // the overlay needs clearing before the next draw
    std::deque<GuiPanel> panels;        // references stay valid as panels are added
    double syncClock = 0;               // where synced music should be, in seconds

    // Phases of the last step, by name, when tracing is on (tests of the step order).
    std::vector<std::string>* trace = nullptr;

    bool notReplay() const { return replay.empty(); }
    double tSec() const { return std::trunc(time / 1000); }
    const PreparedRoom& preparedRoom() const { return prep.rooms[size_t(room)]; }
};

// ---- small state changes of the World (runtime/world.cpp)

// Starts a flash of `colour` from alpha `from` to `to` over `steps` steps.
void flash(World& w, const std::string& colour, double from, double to, double steps);
// Awards an achievement of the document once per play (never during a replay); a non-empty
// sound id plays that sound.
void gAc(World& w, const data::PropertyValue& id, const std::string& sound = "");
// The message board: styled with the room's board style, then shown with this text.
void showBoard(World& w, const std::string& text);
void closeBoard(World& w);
// A free panel (owner null), or a new one when none is free. The caller takes it by setting
// the owner and gives it back by clearing it; room entry frees every panel.
GuiPanel& guP(World& w);
// One more death, shown in the title at once.
void addDth(World& w);
// "hh:mm:ss" of the play time.
std::string clockText(const World& w);
// The window title: the game's name, with time and deaths in a game room.
void writeTitle(World& w);
// Save variables by bare name: the `$`-prefixed (persistent) one first. Null when neither
// exists; assignment never creates a name.
const data::PropertyValue* gVR(const World& w, std::string_view name);
void sVR(World& w, std::string_view name, data::PropertyValue value);
// Room variables: assignment only to a name the room declares.
void sRV(World& w, std::string_view name, data::PropertyValue value);

// Sets the run state (`run`). The keys follow it: only while the game runs (1) do a press and
// a release between two steps both reach the next step.
void setRun(World& w, int run);
// Stops the run: no step timer, no pause panel, no board.
void stopRun(World& w);
// Fatal script errors (the loop guard, expression errors, others): the run stops, the page
// shows the dialog, and the step ends by the exception these throw.
[[noreturn]] void mE(World& w, const GameObject* o, int kind, double a = 0, double b = 0);
[[noreturn]] void eEE(World& w, const std::string& text, const GameObject* o);
[[noreturn]] void tE(World& w, const std::string& thrown, const std::string& text);

// The state hash: what a run computed, the same natively and in the page (state_hash.cpp).
uint64_t stateHash(const World& w);

}  // namespace ztr
