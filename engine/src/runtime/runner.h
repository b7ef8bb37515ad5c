// Runner: the one engine object of a running game. It prepares the game once (sprites, rooms,
// resource count), starts it, runs one fixed step per call of `main` (the page's 20 ms timer)
// and draws retained in `draw` (the page's display-frame callback). Rooms, layers, warps and
// transitions live here too. docs/runtime.md has the step's phases and the page boundary.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <deque>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/numbers.h"
#include "data/builtin_settings.h"
#include "data/game.h"
#include "objects/collision.h"
#include "port/page_port.h"
#include "render/gpu.h"
#include "render/view.h"
#include "runtime/key_state.h"
#include "runtime/layer.h"
#include "runtime/player_state.h"
#include "runtime/resource_load.h"

namespace ztr {

class SpriteBatch;

// Ends the current step after a fatal script error: the Runner has ended and the page shows its
// dialog; no further step runs until a new start.
struct FatalScriptError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// An instance record of a prepared room: what every entry into the room builds an instance from.
struct InstanceRecord {
    int ind = 0;
    double x = 0, y = 0;
    int dep = 0;
    data::PropertyRecord add;
    const PoolSprite* spr = nullptr;  // null for kinds 10 and 63
};

// A room as preparation completes it; never changed afterwards.
struct PreparedRoom {
    std::array<std::vector<InstanceRecord>, kLayers> o;
    double x = 0, y = 0;              // the player's start; (0, 0): none
    const PoolSprite* bg = nullptr;   // picture backgrounds (modes 0 to 2)
    // The background mode as drawn: a gradient drawn in a layer becomes mode 1 showing its
    // picture (`bgPicture`, an index into the Runner's pictures) at scale 1.
    int bgMode = 0;
    int bgPicture = -1;
    std::array<double, 3> bgRgb{0, 0, 0};  // mode 3 drawn in a layer
    int musicMode = 0;                // 0 keep, 1 silence, 2 track
    std::string ply;                  // the player sheet's id ("ply") when the room has a player
    // Game rooms (type other than 0): the built-in kinds' settings and the game-over text.
    data::BuiltinSettings bobj;
    const PoolSprite* sprGO = nullptr;
};

// The player's figure as rooms place it. Its input, physics and collisions come with the
// player's own stage; until then it stands at its start and is drawn in its idle pose.
class PlayerFigure : public Instance, public ViewTarget {
public:
    using Instance::Instance;
    double viewX() const override { return x; }
    double viewY() const override { return y; }
    double viewScaleX() const override { return scx; }
    double viewAngle() const override { return ang; }
    bool viewDestroyed() const override { return _des; }
    bool frozen = false;  // a warp froze it until the room changes

    // Set by the Runner's player setup (`initPly`); absent where the room's settings have no
    // value for the key.
    std::optional<double> jp, gd, mh, nh, dk, og, cs, ad;
    std::optional<double> hpt;
    double fric = 0.5;
    // The room's player settings (bars, lists); they live as long as the prepared game.
    const data::PlayerSettings* settings = nullptr;

    // What a new player in the next room carries from this one.
    PlayerState state() const { return {jp, gd, mh, nh, dk}; }
};

class Runner {
public:
    // The Runner shares the page's seeded generator and key state (one of each per page).
    Runner(data::PreparedGame game, PagePort& port, SeededRandom& rng, KeyState& keys);
    ~Runner();
    Runner(const Runner&) = delete;
    Runner& operator=(const Runner&) = delete;

    // ---- life
    // The renderer the Runner draws with; null draws nothing (headless runs).
    void setRenderer(SpriteBatch* batch) { batch_ = batch; }
    // Preparation: sprites, rooms, the resource count (music addressed below dataUrl). False
    // when the game cannot be prepared (the page was told through resourceFailed).
    bool init(const std::string& dataUrl = "");
    // Completion once every counted resource is in: the renderer is initialised and the player
    // sheets split. False when the renderer cannot start (message 90 was shown).
    bool ready();
    // Starts (again) in `room` (-1: continue, which without save state means room 0). In
    // memory-only mode the save state comes from the page's memory save and nothing goes to the
    // save database; `record` keeps a recording of the play; with replay entries the start plays
    // them from entry `replayIndex` instead (never recording).
    void start(int room = 0, bool memoryOnly = false, bool record = true, data::PropertyList replay = {},
               int replayIndex = 0);
    // One step. A fatal script error ends it (and the run) without escaping.
    void main();
    // The display-frame callback.
    void draw();
    void end();
    void pause();
    double spd() const { return period_; }
    void setSpd(double ms);

    // ---- rooms
    void roomTo(int index, double x = 0, double y = 0);
    // target: 1 the next room, 0 this room, else a room id.
    void warp(double target, const data::PropertyList& params = {}, double x = 0, double y = 0,
              bool save = false);
    void activate(bool full);
    // Gives a new player of the current room its state: from the previous room's player (the
    // Runner's reference while the new one is made), or `stored` (a replay entry's player state),
    // or the room's settings and the save state.
    void initPly(PlayerFigure& p, const PlayerState* stored = nullptr);

    // ---- state
    double rand(double a, double b) { return rng_.rand(a, b); }
    void flash(const std::string& colour, double from, double to, double steps);
    // Awards an achievement of the document once per play (never during a replay); a
    // non-empty sound id plays that sound.
    void gAc(const data::PropertyValue& id, const std::string& sound = "");
    // The message board: styled with the room's board style, then shown with this text; closed.
    void showBoard(const std::string& text);
    void closeBoard();
    // A GUI text panel of the page and the text object that holds it (null: free).
    struct GuiPanel {
        int id = 0;
        const Instance* owner = nullptr;
    };
    // A free panel (owner null), or a new one when none is free. The caller takes it by
    // setting the owner and gives it back by clearing it; room entry frees every panel.
    GuiPanel& guP();
    size_t guiPanels() const { return panels_.size(); }
    uint64_t stateHash() const;
    std::string clockText() const;

    // Fatal script errors (the loop guard, expression errors, others): the Runner ends, the
    // page shows the dialog, and the step ends by the exception these throw.
    [[noreturn]] void mE(const Instance* o, int kind, double a = 0, double b = 0);
    [[noreturn]] void eEE(const std::string& text, const Instance* o);
    [[noreturn]] void tE(const std::string& thrown, const std::string& text);

    // ---- fields other parts read
    const data::PreparedGame& game() const { return game_; }
    int room = -1;
    const data::RoomRecord* _r = nullptr;
    std::vector<Layer> L;
    Collisions Col;
    std::unique_ptr<View> view;
    PlayerFigure* $p = nullptr;
    double plyX = 0, plyY = 0;
    data::PropertyRecord VAR, RV;
    std::vector<data::PropertyValue> ACH;  // ids of the achievements of this play
    std::array<bool, 10> ev{};
    std::vector<uint8_t> trg;       // RoomSwitches, 10000 entries
    std::vector<double> counter;    // Counters, 10000 entries
    int run = 0;                    // -1 starting, 1 running, 0 paused or ended
    bool inGame = false;
    int stM = 0;
    double flA = 0, flT = 0, flD = 0;
    std::array<double, 3> flC{0, 0, 0};
    double flf = 0, flt = 0, fls = 0;
    std::string flColour = "#000";
    double bgX = 0, bgY = 0, bgA = 0;
    bool efC = false;
    bool upd = false;
    double time() const { return time_; }
    int dth() const { return dth_; }
    double tSec() const { return std::trunc(time_ / 1000); }
    void addDth();
    // Save variables by bare name: the `$`-prefixed (persistent) one first. Null when neither
    // exists; assignment never creates a name.
    const data::PropertyValue* gVR(std::string_view name) const;
    void sVR(std::string_view name, data::PropertyValue value);
    // Room variables: assignment only to a name the room declares.
    const data::PropertyValue* gRV(std::string_view name) const { return RV.find(name); }
    void sRV(std::string_view name, data::PropertyValue value);
    bool notReplay() const { return replay_.empty(); }
    bool memoryOnly() const { return memoryOnly_; }
    // The recording of this play: none unless started with recording on.
    const std::optional<data::PropertyList>& recording() const { return recording_; }
    const data::PropertyList& replayEntries() const { return replay_; }
    // Seeks a replay to its room entry k: comes with replays (nothing happens yet).
    void rep(int /*k*/) {}

    // Prepared rooms and sprites (for tools and tests).
    const PreparedRoom& preparedRoom(size_t i) const { return rooms_.at(i); }
    const PoolSprite* sprite(const std::string& key) const;
    size_t renderedFrames() const { return renders_; }
    // Gradient pictures rendered at preparation (one per mode and gradient text).
    const std::vector<std::shared_ptr<const Bitmap>>& pictures() const { return pictures_; }
    int transitionCountdown() const { return trans_.countdown; }
    bool effectShown() const { return effect_ != nullptr; }
    // Phases of the last step, by name, when tracing is on (tests of the step order).
    std::vector<std::string>* trace = nullptr;

    // A transition effect on the overlay (defined with the Runner).
    struct Effect;
    PagePort& port() { return port_; }
    CollisionClasses cm;

private:
    struct Transition {
        int countdown = -1;
        int target = 0;
        data::PropertyList params;
        double x = 0, y = 0;
        bool save = false;
        int fadeIn = 25;
        int musicFade = 0;
    };

    void phase(const char* name) {
        if (trace) trace->push_back(name);
    }
    void prepareSprites();
    void prepareRoom(size_t r, data::TextKeys& texts);
    const PoolSprite* poolSprite(const std::string& key);
    const PoolSprite* roomSprite(const data::RoomRecord& room, std::string_view id);
    void splitPlayerSheets();
    bool initRenderer();
    int gradientPicture(int mode, const std::string& g);
    void dec(size_t index);
    void performTransition();
    void arrive();
    void musicFadeCheck(int target);
    void enterMusic(size_t index);
    void updateRate();
    void writeTitle();
    void drawLayer(Layer& layer);
    void drawBackground(Layer* layer, bool closing);
    double musicVolume() const;
    // The room's `bui` StyleList on the board element: comes with the style setters.
    void styleBoard() {}
    // The window's close request runs save(false) first: comes with saves.
    void arrangeCloseSave() {}

    data::PreparedGame game_;
    PagePort& port_;
    SeededRandom& rng_;
    KeyState& keys_;
    SpriteBatch* batch_ = nullptr;
    ResourceLoad load_;
    std::map<std::string, std::unique_ptr<PoolSprite>> pool_;  // resPool
    PoolSprite nullSpr_, shS_;
    std::vector<PreparedRoom> rooms_;
    std::vector<std::string> libraryText_;
    std::vector<std::shared_ptr<const Bitmap>> pictures_;
    std::map<std::string, int> pictureKeys_;
    bool prepared_ = false;
    std::unique_ptr<PlayerFigure> player_;

    Transition trans_;
    std::unique_ptr<Effect> effect_;
    bool overlayClear_ = true;
    bool newStep_ = false;
    bool framePending_ = false;
    bool initialEntry_ = false;
    bool memoryOnly_ = false;
    std::optional<data::PropertyList> recording_;
    data::PropertyList replay_;
    std::deque<GuiPanel> panels_;  // references stay valid as panels are added
    double period_ = std::numeric_limits<double>::infinity();
    double time_ = 0;
    int dth_ = 0;
    double prevStep_ = 0;
    long shownSecond_ = -1;
    int shownDeaths_ = -1;
    double syncClock_ = 0;
    bool pauseMusic_ = false;
    std::optional<std::array<bool, 3>> shiftAtPause_;
    bool areaChanged_ = false;
    // What the last draw told the renderer about the camera (NaN: nothing yet).
    double lastCX_ = 0, lastCY_ = 0, lastA_ = 0, lastS_ = 0;
    bool cameraKnown_ = false;
    double bgCover_[4] = {0, 0, 0, 0};  // area the last mode-0 background draw covered
    size_t renders_ = 0;
};

}  // namespace ztr
