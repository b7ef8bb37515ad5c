/*
 * Carries the engine's page requests to JavaScript. A WebPort override turns its arguments into C
 * strings and numbers and calls an EM_JS function, whose body, apart from the clock's, calls a
 * method of _C.port. Text crosses as a pointer into wasm memory and is decoded by UTF8ToString
 * during the call, so the page never holds a C++ buffer. The calls run synchronously, and the few
 * EM_JS functions that answer return a number. There is no fallback here: _C.port must be in place
 * before the first request that uses it. Callers share the one port that pagePort hands out.
 */
#include "web_port.h"

#include <emscripten.h>

// clang-format off
EM_JS(void, ztr_port_error, (const char* t), { _C.port.error(UTF8ToString(t)); });
EM_JS(void, ztr_port_alert, (int i), { _C.port.alert(i); });
EM_JS(void, ztr_port_choice, (int t, int a, int b, int c), { _C.port.choice(t, a, b, c); });
EM_JS(void, ztr_port_save_lookup, (int t, const char* g), { _C.port.saveLookup(t, UTF8ToString(g)); });
EM_JS(void, ztr_port_save_create, (const char* r, const char* x), { _C.port.saveCreate(UTF8ToString(r), UTF8ToString(x)); });
EM_JS(void, ztr_port_save_update, (const char* id, const char* s, double now), {
  _C.port.saveUpdate(UTF8ToString(id), UTF8ToString(s), now);
});
EM_JS(void, ztr_port_save_delete, (const char* id), { _C.port.saveDelete(UTF8ToString(id)); });
EM_JS(void, ztr_port_close_save, (), { _C.port.arrangeCloseSave(); });
EM_JS(void, ztr_port_notice, (int t, int x, const char* a), { _C.port.notice(t, x, UTF8ToString(a)); });
EM_JS(void, ztr_port_coop_save, (const char* s), { _C.port.coopSave(UTF8ToString(s)); });
EM_JS(void, ztr_port_reset, (), { _C.port.reset(); });
EM_JS(void, ztr_port_count, (int a, int b), { _C.port.count(a, b); });
EM_JS(void, ztr_port_total, (int n), { _C.port.total(n); });
EM_JS(void, ztr_port_bg, (int m, const char* g), { _C.port.bg(m, UTF8ToString(g)); });
EM_JS(void, ztr_port_snd, (const char* id, const char* f), { _C.port.snd(UTF8ToString(id), UTF8ToString(f)); });
EM_JS(void, ztr_port_font, (int n), { _C.port.font(n); });
EM_JS(void, ztr_port_fail, (const char* t), { _C.port.fail(UTF8ToString(t)); });
EM_JS(void, ztr_port_play, (const char* id, double r, double v), { _C.port.play(UTF8ToString(id), r, v); });
EM_JS(void, ztr_port_stop, (const char* id), { _C.port.stop(UTF8ToString(id)); });
EM_JS(void, ztr_port_clear, (), { _C.port.clear(); });
// The flag crosses as the number 0 or 1; !! gives the page a real false or true.
EM_JS(void, ztr_port_enable, (int on), { _C.port.enable(!!on); });
// Reaches the same bgmSet as the next function, but with a string as the value. A C parameter has
// one fixed type, so text and numbers need separate functions.
EM_JS(void, ztr_port_bgm_set, (const char* k, const char* v), { _C.port.bgmSet(UTF8ToString(k), UTF8ToString(v)); });
EM_JS(void, ztr_port_bgm_num, (const char* k, double v), { _C.port.bgmSet(UTF8ToString(k), v); });
EM_JS(void, ztr_port_bgm_do, (const char* k), { _C.port.bgmDo(UTF8ToString(k)); });
// A fade-out has its own function because it sends three values along with the command word, while
// ztr_port_bgm_do sends the word alone.
EM_JS(void, ztr_port_bgm_fo, (double d, double l, int p), { _C.port.bgmDo("fO", d, l, !!p); });
// Number() lets one function serve every music query: a boolean true comes back as 1 and false as
// 0, beside plain numbers such as the time.
EM_JS(double, ztr_port_bgm_get, (const char* k), { return Number(_C.port.bgmGet(UTF8ToString(k))); });
// clang-format on

// clang-format off
// the Runner's calls
EM_JS(double, ztr_port_now, (), { return Date.now(); });
EM_JS(void, ztr_port_timer, (double ms), { _C.port.timer(ms); });
EM_JS(void, ztr_port_frame, (), { _C.port.frame(); });
EM_JS(void, ztr_port_title, (const char* t), { _C.port.title(UTF8ToString(t)); });
EM_JS(void, ztr_port_pause_panel, (int on, const char* c, int d), { _C.port.pausePanel(!!on, UTF8ToString(c), d); });
EM_JS(void, ztr_port_hide_board, (), { _C.port.hideBoard(); });
EM_JS(void, ztr_port_show_board, (const char* t), { _C.port.showBoard(UTF8ToString(t)); });
EM_JS(void, ztr_port_close_board, (), { _C.port.closeBoard(); });
EM_JS(void, ztr_port_ach, (const char* c, const char* n, const char* d), {
  _C.port.ach(UTF8ToString(c), UTF8ToString(n), UTF8ToString(d));
});
EM_JS(void, ztr_port_gui_add, (int id), { _C.port.guiAdd(id); });
EM_JS(void, ztr_port_gui_clear, (), { _C.port.guiClear(); });
EM_JS(void, ztr_port_gui_text, (int id, const char* text), { _C.port.guiText(id, UTF8ToString(text)); });
EM_JS(void, ztr_port_gui_opacity, (int id, double a), { _C.port.guiOpacity(id, a); });
EM_JS(void, ztr_port_gui_place, (int id, double x, double y, double ox, double oy), { _C.port.guiPlace(id, x, y, ox, oy); });
EM_JS(void, ztr_port_gui_shown, (int id, int shown), { _C.port.guiShown(id, !!shown); });
EM_JS(void, ztr_port_gui_raise, (int id), { _C.port.guiRaise(id); });
EM_JS(void, ztr_port_gui_release, (int id), { _C.port.guiRelease(id); });
EM_JS(void, ztr_port_page_bg, (int m, const char* g), { _C.port.pageBg(m, UTF8ToString(g)); });
EM_JS(void, ztr_port_ov_clear, (), { _C.port.ovClear(); });
EM_JS(void, ztr_port_ov_fill, (const char* c, double a), { _C.port.ovFill(UTF8ToString(c), a); });
EM_JS(void, ztr_port_ov_rect, (const char* c, double cx, double cy, double a, double x, double y, double w, double h), {
  _C.port.ovRect(UTF8ToString(c), cx, cy, a, x, y, w, h);
});
EM_JS(void, ztr_port_ov_hole, (double x, double y, double r), { _C.port.ovHole(x, y, r); });
EM_JS(void, ztr_port_ov_tiles, (const char* c, const char* s), { _C.port.ovTiles(UTF8ToString(c), UTF8ToString(s)); });
EM_JS(void, ztr_port_fatal_loop, (int k, double x, double y, double a, double b), { _C.port.fatalLoop(k, x, y, a, b); });
EM_JS(void, ztr_port_fatal_expr, (const char* t, double x, double y), { _C.port.fatalExpr(UTF8ToString(t), x, y); });
EM_JS(void, ztr_port_fatal_alert, (const char* t), { _C.port.fatalAlert(UTF8ToString(t)); });
// clang-format on

namespace ztr::web {
namespace {

// Keeps no state of its own: requests leave in the order they are made, and nothing is queued or
// remembered on this side.
class WebPort final : public PagePort {
public:
    // The temporary string supplies the ending zero byte that a string_view may lack, and it lives
    // until the whole call has finished.
    void consoleError(std::string_view text) override { ztr_port_error(std::string(text).c_str()); }
    void alertMessage(int messageIndex) override { ztr_port_alert(messageIndex); }
    void askChoice(int title, int first, int second, int third) override { ztr_port_choice(title, first, second, third); }

    // the save database: the page answers through the Runner's saveFound and saveWritten
    SlotLookup saveLookup(int ticket, const std::string& gameId) override {
        // The ticket goes out with the game id, and any slot data comes back by the separate route
        // named above.
        ztr_port_save_lookup(ticket, gameId.c_str());
        // The result is the same for every lookup: true, with the other two fields empty, since
        // the page's findings are not known from this call.
        return {true, {}, {}};
    }
    // An empty `replaces` reaches the page as an empty string, not as null. Text is read up to its
    // first zero byte, so a record must not contain one.
    void saveCreate(const std::string& record, const std::string& replaces) override {
        ztr_port_save_create(record.c_str(), replaces.c_str());
    }
    // The time stays a double: milliseconds since 1970, as now() gives them, are far above the
    // 2147483647 that an int can hold.
    void saveUpdate(const std::string& id, const std::string& state, double now) override {
        ztr_port_save_update(id.c_str(), state.c_str(), now);
    }
    void saveDelete(const std::string& id) override { ztr_port_save_delete(id.c_str()); }
    void arrangeCloseSave() override { ztr_port_close_save(); }
    void notice(int title, int text, const std::string& after) override { ztr_port_notice(title, text, after.c_str()); }
    void coopSave(const std::string& state) override { ztr_port_coop_save(state.c_str()); }

    void resetLoading() override { ztr_port_reset(); }
    void countResource(int minMs, int maxMs) override { ztr_port_count(minMs, maxMs); }
    void setResourceTotal(int total) override { ztr_port_total(total); }
    void loadBackground(int mode, const std::string& g) override { ztr_port_bg(mode, g.c_str()); }
    void loadSound(const std::string& id, const std::string& file) override { ztr_port_snd(id.c_str(), file.c_str()); }
    void loadFont(int number) override { ztr_port_font(number); }
    void resourceFailed(const std::string& what) override { ztr_port_fail(what.c_str()); }

    void playSound(const std::string& id, double rate, double volume) override { ztr_port_play(id.c_str(), rate, volume); }
    void stopSound(const std::string& id) override { ztr_port_stop(id.c_str()); }
    void clearSounds() override { ztr_port_clear(); }
    void enableSounds(bool on) override { ztr_port_enable(on); }

    void musicUrl(const std::string& url) override { ztr_port_bgm_set("url", url.c_str()); }
    // The bool widens to a double, so bgmSet receives 1 or 0 for "loop" and not a JavaScript
    // boolean, unlike enableSounds, whose flag is converted back.
    void musicLoop(bool on) override { ztr_port_bgm_num("loop", on); }
    void musicVolume(double volume) override { ztr_port_bgm_num("vol", volume); }
    void musicPlay() override { ztr_port_bgm_do("play"); }
    void musicStop() override { ztr_port_bgm_do("stop"); }
    void musicPause() override { ztr_port_bgm_do("pause"); }
    void musicFadeIn() override { ztr_port_bgm_do("fI"); }
    void musicFadeOut(double delay, double length, bool pauseAfter) override { ztr_port_bgm_fo(delay, length, pauseAfter); }
    void musicRate(double rate) override { ztr_port_bgm_num("rate", rate); }
    // Writes under the same "time" key that musicTime reads, so the page must use one unit for
    // both directions.
    void setMusicTime(double seconds) override { ztr_port_bgm_num("time", seconds); }
    double musicTime() override { return ztr_port_bgm_get("time"); }
    double musicLength() override { return ztr_port_bgm_get("len"); }
    // The answer arrives as a double and the cast drops any fraction: 2.0 gives 2.
    int musicState() override { return int(ztr_port_bgm_get("state")); }
    // A JavaScript true has become 1 by now, and 1 != 0 gives true again; false arrives as 0.
    bool musicFadedDown() override { return ztr_port_bgm_get("fD") != 0; }
    // the Runner's page surfaces and timers
    double now() override { return ztr_port_now(); }
    // Passed as a double, so a delay such as 16.5 ms reaches the page without rounding.
    void stepTimer(double ms) override { ztr_port_timer(ms); }
    void requestFrame() override { ztr_port_frame(); }
    void setTitle(const std::string& t) override { ztr_port_title(t.c_str()); }
    void pausePanel(bool on, const std::string& c, int d) override { ztr_port_pause_panel(on, c.c_str(), d); }
    void hideBoard() override { ztr_port_hide_board(); }
    void showBoard(const std::string& t) override { ztr_port_show_board(t.c_str()); }
    void closeBoard() override { ztr_port_close_board(); }
    void achievementNotice(const std::string& c, const std::string& n, const std::string& d) override {
        ztr_port_ach(c.c_str(), n.c_str(), d.c_str());
    }
    // A panel is known on both sides by this number alone. Text, opacity, place, visibility,
    // raising and release are all sent with the same id, so the caller must keep ids distinct.
    void addGuiPanel(int id) override { ztr_port_gui_add(id); }
    void clearGuiPanels() override { ztr_port_gui_clear(); }
    void guiText(int id, const std::string& text) override { ztr_port_gui_text(id, text.c_str()); }
    void guiTextOpacity(int id, double a) override { ztr_port_gui_opacity(id, a); }
    void guiPlace(int id, double x, double y, double ox, double oy) override { ztr_port_gui_place(id, x, y, ox, oy); }
    void guiShown(int id, bool shown) override { ztr_port_gui_shown(id, shown); }
    void guiRaise(int id) override { ztr_port_gui_raise(id); }
    void guiRelease(int id) override { ztr_port_gui_release(id); }
    void pageBackground(int m, const std::string& g) override { ztr_port_page_bg(m, g.c_str()); }
    // The overlay calls go out one by one as they are made, so the caller's order is the order in
    // which the page receives them.
    void overlayClear() override { ztr_port_ov_clear(); }
    void overlayFill(const std::string& c, double a) override { ztr_port_ov_fill(c.c_str(), a); }
    void overlayRect(const std::string& c, double cx, double cy, double a, double x, double y, double w, double h) override {
        ztr_port_ov_rect(c.c_str(), cx, cy, a, x, y, w, h);
    }
    void overlayHole(double x, double y, double r) override { ztr_port_ov_hole(x, y, r); }
    void overlayTiles(const std::string& c, const std::string& s) override { ztr_port_ov_tiles(c.c_str(), s.c_str()); }
    // The fatal calls only report. Unless the page's handler throws, control returns to the
    // caller, which has to end the failed work itself.
    void fatalLoop(int k, double x, double y, double a, double b) override { ztr_port_fatal_loop(k, x, y, a, b); }
    void fatalExpression(const std::string& t, double x, double y) override { ztr_port_fatal_expr(t.c_str(), x, y); }
    void fatalAlert(const std::string& t) override { ztr_port_fatal_alert(t.c_str()); }
};

}  // namespace

// The port is built on the first call and lasts as long as the program. Every caller gets a
// reference to that same object and must not delete it.
PagePort& pagePort() {
    static WebPort port;
    return port;
}

}  // namespace ztr::web
