// PagePort: the engine's one way to ask the page for anything. The web build implements it
// with calls into page JavaScript; native builds use a headless port (tests record its calls).
// Methods are added here as engine areas need them; each one says what the page must do.
#pragma once

#include <string>
#include <string_view>

namespace ztr {

class PagePort {
public:
    virtual ~PagePort() = default;

    // Writes an error line to the page's console (there is no log file).
    virtual void consoleError(std::string_view text) = 0;

    // Shows a modal alert with the Messages text of this index in the player's language.
    // The page answers at once; the alert closes on the player's click.
    virtual void alertMessage(int messageIndex) = 0;

    // Shows a modal box with the Messages text `title` and three buttons (Messages texts, the
    // first the primary one). The page answers later, between steps, through the Runner's
    // `choose`: the button's index, or -1 when the box closed without one. A port that never
    // answers leaves the question open (the new-game confirmation keeps the player frozen).
    virtual void askChoice(int /*title*/, int /*first*/, int /*second*/, int /*third*/) {}

    // ---- the save database: the page's store of save slots (`docs/runtime.md`, "Save slots").
    // Slots cross whole as JSON text; writes run in the order they are asked. A port without a
    // database keeps these as they are: no slots, nothing written.

    // The answer to a slot lookup: `later` when the port answers through the Runner's
    // `saveFound(ticket, …)` between steps; else `slots` (a JSON list of slot records, "" for
    // none) or `error` answers now.
    struct SlotLookup {
        bool later = false;
        std::string slots;
        std::string error;
    };
    // Every slot of the game `gameId` (its `g`).
    virtual SlotLookup saveLookup(int /*ticket*/, const std::string& /*gameId*/) { return {}; }
    // A new slot (`id`, `g`, `d`, `p`, `createdAt`, `updatedAt`; times in ms). The port adds the
    // page load's user `u`, never overwrites a slot (an id in use becomes the next free one), and
    // deletes slot `replaces` ("" none) in the same write. The answer: `saveWritten(id, final id
    // or "", error)`.
    virtual void saveCreate(const std::string& /*recordJson*/, const std::string& /*replaces*/) {}
    // Slot `id`'s save state and update time; nothing else of the slot changes. The answer:
    // `saveWritten(id, id or "", error)`; a missing slot fails with "Cannot get save/" + id.
    virtual void saveUpdate(const std::string& /*id*/, const std::string& /*stateJson*/, double /*now*/) {}
    virtual void saveDelete(const std::string& /*id*/) {}
    // The window's close request saves first (`save(false)`); asked by every start that uses the
    // database, the page arranges it once.
    virtual void arrangeCloseSave() {}
    // A notice toast: Messages `title`, and `text` followed by `after`, 3 s.
    virtual void notice(int /*title*/, int /*text*/, const std::string& /*after*/ = "") {}
    // Online co-op: this player's save goes to the room's server as the event "data:save".
    virtual void coopSave(const std::string& /*stateJson*/) {}

    // ---- loading: one count and one bar on the page for every resource of the game

    // Resets the loading bar (total unknown, nothing loaded) and shows the loading screen.
    virtual void resetLoading() = 0;
    // Counts one resource loaded after a random delay of minMs to maxMs (0, 0: at once).
    virtual void countResource(int minMs, int maxMs) = 0;
    // The number of resources this preparation counts (the page adds its own to it).
    virtual void setResourceTotal(int total) = 0;
    // A colour or gradient background (mode 3 and above, its `g` text): the page prepares its
    // CSS text and counts it.
    virtual void loadBackground(int mode, const std::string& g) = 0;
    // Fetches and decodes sound `file` as `id`, counted when done.
    virtual void loadSound(const std::string& id, const std::string& file) = 0;
    // Installs the family of font number `number` (one more than its `_f` slot), counted when done.
    virtual void loadFont(int number) = 0;
    // A resource that cannot be had: the page reports the load error (once) and loading never
    // completes. `what` goes to the console.
    virtual void resourceFailed(const std::string& what) = 0;

    // ---- sound effects

    // Starts effect `id` at `rate` (1 normal; 2^(n/12) for n semitones) and volume 0..100.
    virtual void playSound(const std::string& id, double rate, double volume) = 0;
    // Stops the effect's sources that still play for more than 0.2 s.
    virtual void stopSound(const std::string& id) = 0;
    // The same for every effect, with a 0.5 s margin.
    virtual void clearSounds() = 0;
    // While off, effects do not start.
    virtual void enableSounds(bool on) = 0;

    // ---- the music track (one per Runner)

    virtual void musicUrl(const std::string& url) = 0;
    virtual void musicLoop(bool on) = 0;
    virtual void musicVolume(double volume) = 0;  // 0..100
    virtual void musicPlay() = 0;
    virtual void musicStop() = 0;
    virtual void musicPause() = 0;
    virtual void musicFadeIn() = 0;
    virtual void musicFadeOut(double delay, double length, bool pauseAfter) = 0;
    virtual void musicRate(double rate) = 0;
    virtual void setMusicTime(double seconds) = 0;
    virtual double musicTime() = 0;
    virtual double musicLength() = 0;  // seconds; not a number while unknown
    virtual int musicState() = 0;      // 0 stopped, 1 playing, 2 paused
    virtual bool musicFadedDown() = 0;

    // ---- the Runner (runtime/runner.h). A headless port may leave these as they are: they
    // change only what the page shows, never game state.

    // The page clock in milliseconds (the play clock counts between steps with it).
    virtual double now() { return 0; }
    // (Re)starts the page's repeating step timer with this period; 0 stops it.
    virtual void stepTimer(double /*periodMs*/) {}
    // Asks for one display-frame callback (the page then calls the Runner's draw).
    virtual void requestFrame() {}
    // The window title.
    virtual void setTitle(const std::string& /*text*/) {}
    // The pause panel: shown with the clock text and deaths, or hidden.
    virtual void pausePanel(bool /*shown*/, const std::string& /*clock*/, int /*deaths*/) {}
    // The message board is hidden at once (room entry, end).
    virtual void hideBoard() {}
    // The message board: shown with this text (the page fades it in 20 ms later), or closed
    // (faded back to its style's opacity and hidden 400 ms later).
    virtual void showBoard(const std::string& /*text*/) {}
    virtual void closeBoard() {}
    // An achievement notice in the achievement area: badge text, name, description. The page
    // animates it for 4000 ms and then removes it.
    virtual void achievementNotice(const std::string& /*badge*/, const std::string& /*name*/,
                                   const std::string& /*description*/) {}
    // GUI text panels are numbered from 0 in the order they are made: a new one (an element
    // holding one preformatted-text block); every panel emptied and hidden (room entry).
    virtual void addGuiPanel(int /*id*/) {}
    virtual void clearGuiPanels() {}
    // A text box's panel: its text; its text's opacity (0 to 1); its left and top in pixels with
    // its origin as percentages of its size (the panel is shifted by minus those); shown or
    // hidden; moved above every other panel. A released panel is emptied and hidden.
    virtual void guiText(int /*id*/, const std::string& /*text*/) {}
    virtual void guiTextOpacity(int /*id*/, double /*opacity*/) {}
    virtual void guiPlace(int /*id*/, double /*x*/, double /*y*/, double /*originX*/, double /*originY*/) {}
    virtual void guiShown(int /*id*/, bool /*shown*/) {}
    virtual void guiRaise(int /*id*/) {}
    virtual void guiRelease(int /*id*/) {}
    // The page background element: a colour or gradient (mode 3 to 5 with the room's `g`), or
    // black for mode -1.
    virtual void pageBackground(int /*mode*/, const std::string& /*g*/) {}
    // The overlay canvas (screen pixels, 800 by 608): cleared; filled whole with a colour
    // ("#rgb" or "#rrggbb") at an alpha; a rectangle turned by `angle` radians about (cx, cy)
    // with its corner at (x, y) from there; a transparent disc punched into it; a wipe of
    // squares, one side per cell of the 25 by 19 grid as comma-separated numbers.
    virtual void overlayClear() {}
    virtual void overlayFill(const std::string& /*colour*/, double /*alpha*/) {}
    virtual void overlayRect(const std::string& /*colour*/, double /*cx*/, double /*cy*/, double /*angle*/,
                             double /*x*/, double /*y*/, double /*w*/, double /*h*/) {}
    virtual void overlayHole(double /*x*/, double /*y*/, double /*r*/) {}
    virtual void overlayTiles(const std::string& /*colour*/, const std::string& /*sides*/) {}
    // Fatal script errors: the page shows its dialog in the player's language and calls the
    // failure callback when it is closed. Kind and numbers as the loop guard reports them;
    // an expression error with its text; any other with a plain alert text.
    virtual void fatalLoop(int /*kind*/, double /*x*/, double /*y*/, double /*a*/, double /*b*/) {}
    virtual void fatalExpression(const std::string& /*text*/, double /*x*/, double /*y*/) {}
    virtual void fatalAlert(const std::string& /*text*/) {}
};

// Message numbers the renderer uses.
inline constexpr int kMsgRenderCrashed = 84;  // "Render process crashed. ..."
inline constexpr int kMsgRenderInitFailed = 90;  // "Failed to initialize rr."
// Message number of the load error (shown by the page's load-error report).
inline constexpr int kMsgLoadFailed = 74;  // "Failed to load resources."

}  // namespace ztr
