/*
 * Runs the game's window: a GTK window around one WebKit view whose page, local files and host
 * calls are all answered in this process. runShell builds the web context, the bridge, the window
 * and the view, starts the load, runs the setup step and then enters the main loop. Requests for
 * the two URL schemes go to servePage and serveAsset, while bridge messages pass through parseCall
 * to dispatch, whose Answer becomes the reply. The callbacks share one Shell through the `shell`
 * pointer. While a dialog is open, requests and calls queue in `waiting` and run after it has
 * closed.
 */
#include "shell.h"

#include <gio/gunixinputstream.h>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "asset_scope.h"
#include "bridge_call.h"
#include "page_assets.h"
#include "webkit_api.h"

namespace ztr::shell {

namespace fs = std::filesystem;

namespace {

// The relay script, the message handler and the close event in onDelete must all use this one
// world, or they would not see each other.
constexpr const char* kShellWorld = "ztr-shell";
// Used both as the signal detail and as the registered name. If the two differed, messages would
// not reach onBridgeMessage.
constexpr const char* kHandlerName = "ztrBridge";
constexpr const char* kRuntimeErrorTitle = "Runtime Error";
constexpr const char* kRuntimeErrorText =
    "No supported WebKitGTK 4.1 runtime found. Please install the latest WebKitGTK 4.1 "
    "(libwebkit2gtk-4.1) from your system's package manager.";

// Kept outside Shell because runDialog also works when no Shell is set. Zero and an empty name
// leave the hook off.
int dialogTestMs = 0;
std::string dialogTestLog;

// Everything the running shell needs; one per process.
struct Shell {
    ShellConfig cfg;
    AssetScope scope;
    std::string csp;
    GtkWidget* window = nullptr;
    GtkWidget* view = nullptr;
    // Set by windowSetFullscreen at once and again by onWindowState when the window really
    // changes.
    bool fullscreen = false;
    bool closeHandler = false;   // the page asked to hear close requests
    bool closing = false;        // the close is settled: let it through
    int modal = 0;               // dialogs open: page requests wait until they close
    // Kept in order of arrival. drainWaiting runs the entries.
    std::vector<std::function<void()>> waiting;
    int status = 0;
};

// Null before runShell sets it and after runShell returns. The helpers that can run at such times
// test it first, while the window and view callbacks rely on it being set.
Shell* shell = nullptr;

// The file is opened and closed for each line, so what was logged is on file even if fatal() ends
// the process next.
void logEvent(const std::string& line) {
    if (!shell || shell->cfg.eventLog.empty()) return;
    std::ofstream(shell->cfg.eventLog, std::ios::app) << line << "\n";
}

// _exit skips stream flushing and destructors, so stderr is flushed by hand. Cleanup is called
// here because the call at the end of runShell is not reached on this path.
[[noreturn]] void fatal(const std::string& text) {
    std::fprintf(stderr, "ztr-runner: %s\n", text.c_str());
    std::fflush(stderr);
    if (shell && shell->cfg.cleanup) shell->cfg.cleanup();
    _exit(1);
}

// Runs `work` now, or once the open dialogs have closed: while a dialog is up the page's
// requests and calls wait, as on a blocked main thread.
void whenNotModal(std::function<void()> work) {
    // Queued work runs after the caller has returned. Callers must therefore capture by value and
    // hold their own references to GObjects.
    if (shell && shell->modal > 0) {
        shell->waiting.push_back(std::move(work));
        return;
    }
    work();
}

void drainWaiting() {
    if (!shell || shell->modal > 0) return;
    // The list is moved out before the loop, because a piece of work may open a dialog whose
    // nested main loop adds new entries. Those go to the emptied list, while the rest of this
    // batch waits until that dialog has returned.
    auto work = std::move(shell->waiting);
    shell->waiting.clear();
    for (auto& w : work) w();
}

// Answers as if OK had been pressed, which ends gtk_dialog_run. G_SOURCE_REMOVE makes the timer
// fire once.
gboolean autoClose(gpointer dialog) {
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
    return G_SOURCE_REMOVE;
}

// A modal message dialog; returns when it is closed.
void runDialog(GtkWindow* parent, GtkMessageType type, const std::string& title,
               const std::string& text) {
    // The text is passed through "%s", so that percent signs in it are not read as format
    // directives.
    GtkWidget* d = gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, type, GTK_BUTTONS_OK, "%s",
                                          text.c_str());
    gtk_window_set_title(GTK_WINDOW(d), title.c_str());
    if (!parent) gtk_window_set_position(GTK_WINDOW(d), GTK_WIN_POS_CENTER);
    if (!dialogTestLog.empty())
        std::ofstream(dialogTestLog, std::ios::app) << "dialog " << title << ": " << text << "\n";
    if (dialogTestMs > 0)  // holds a reference: the dialog may be gone before the timer fires
        g_timeout_add_full(G_PRIORITY_DEFAULT, dialogTestMs, autoClose, g_object_ref(d),
                           g_object_unref);
    // gtk_dialog_run spins a nested main loop in which scheme requests and bridge messages still
    // arrive. The count makes whenNotModal hold them back. It is a count and not a flag because
    // dialogs can nest.
    if (shell) ++shell->modal;
    gtk_dialog_run(GTK_DIALOG(d));
    gtk_widget_destroy(d);
    if (shell) {
        --shell->modal;
        // Draining is left to an idle callback, so that a messageBox call first returns and sends
        // its reply before the waiting work starts.
        g_idle_add([](gpointer) -> gboolean { drainWaiting(); return G_SOURCE_REMOVE; }, nullptr);
    }
}

// ---- scheme responses ----

void respond(WebKitURISchemeRequest* req, guint status, const char* mime, GInputStream* body,
             gint64 length, const std::vector<std::pair<std::string, std::string>>& headers) {
    const auto& wk = webkit();
    // `body` stays the caller's to release: both respondText and the serve functions drop their
    // reference after this call.
    WebKitURISchemeResponse* res = wk.uri_scheme_response_new(body, length);
    wk.uri_scheme_response_set_status(res, status, nullptr);
    wk.uri_scheme_response_set_content_type(res, mime);
    SoupMessageHeaders* h = wk.soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    // The header set replaces the response's own, so the type goes in it as well.
    wk.soup_message_headers_append(h, "Content-Type", mime);
    for (const auto& [k, v] : headers) wk.soup_message_headers_append(h, k.c_str(), v.c_str());
    wk.uri_scheme_response_set_http_headers(res, h);  // takes the headers
    wk.uri_scheme_request_finish_with_response(req, res);
    g_object_unref(res);
}

void respondText(WebKitURISchemeRequest* req, guint status, const std::string& text,
                 const std::vector<std::pair<std::string, std::string>>& headers = {}) {
    // g_bytes_new copies the text, so the caller's string may go as soon as this returns.
    GBytes* b = g_bytes_new(text.data(), text.size());
    GInputStream* s = g_memory_input_stream_new_from_bytes(b);
    respond(req, status, "text/plain; charset=utf-8", s, static_cast<gint64>(text.size()),
            headers);
    g_object_unref(s);
    g_bytes_unref(b);
}

// ztr://app/<key>: the embedded page files. Every answer of our origin, a 404 or a script
// included, carries the policy: any of them can be shown as a document in a frame.
void servePage(WebKitURISchemeRequest* req) {
    const std::vector<std::pair<std::string, std::string>> headers{
        {"Cache-Control", "no-cache"},
        {"Content-Security-Policy", shell->csp},
        {"X-Content-Type-Options", "nosniff"}};
    std::string uri = webkit().uri_scheme_request_get_uri(req);
    if (!isPageOrigin(uri)) return respondText(req, 404, "Not Found", headers);
    std::string key = uri.substr(std::string(kPageOrigin).size());
    key = key.substr(0, key.find_first_of("?#"));
    if (key.empty() || key == "/") key = "/index.html";
    auto body = pageAsset(key);
    if (!body) return respondText(req, 404, "Not Found", headers);
    const char* mime = mimeType(key);
    // The response is read after this function has returned, so the body moves to a heap string
    // that the GBytes owns and deletes with its last reference. This also avoids a second copy of
    // the file.
    auto* text = new std::string(std::move(*body));
    GBytes* b = g_bytes_new_with_free_func(
        text->data(), text->size(), [](gpointer p) { delete static_cast<std::string*>(p); },
        text);
    GInputStream* s = g_memory_input_stream_new_from_bytes(b);
    respond(req, 200, mime, s, static_cast<gint64>(g_bytes_get_size(b)), headers);
    g_object_unref(s);
    g_bytes_unref(b);
}

// ztr-asset://localhost/<encoded path>: local files inside the asset scope only.
void serveAsset(WebKitURISchemeRequest* req) {
    const std::vector<std::pair<std::string, std::string>> headers{
        {"Access-Control-Allow-Origin", kPageOrigin},
        {"Access-Control-Expose-Headers", "Content-Security-Policy, X-Content-Type-Options"},
        {"Cache-Control", "no-store"},
        {"Content-Security-Policy", kAssetPolicy},
        {"X-Content-Type-Options", "nosniff"}};
    auto path = assetUrlPath(webkit().uri_scheme_request_get_uri(req));
    // A URL that does not decode, a path outside the roots and a missing file all end in the same
    // 404.
    int fd = path ? shell->scope.open(*path) : -1;
    if (fd < 0) return respondText(req, 404, "Not Found", headers);
    struct stat st {};
    fstat(fd, &st);
    // TRUE hands the descriptor to the stream, which closes it. It must not be closed here as
    // well.
    GInputStream* s = g_unix_input_stream_new(fd, TRUE);
    respond(req, 200, mimeType(path->string()), s, static_cast<gint64>(st.st_size), headers);
    g_object_unref(s);
}

void onPageRequest(WebKitURISchemeRequest* req, gpointer) {
    // The request may be answered long after this handler returns, when a dialog is open. The
    // extra reference keeps it alive until the lambda has served it.
    g_object_ref(req);
    whenNotModal([req] {
        servePage(req);
        g_object_unref(req);
    });
}

void onAssetRequest(WebKitURISchemeRequest* req, gpointer) {
    // Held for the same reason as in onPageRequest.
    g_object_ref(req);
    whenNotModal([req] {
        serveAsset(req);
        g_object_unref(req);
    });
}

// ---- the bridge ----

std::string jsonString(std::string_view s) {
    // Adds the quotes and escapes, so the result can be used directly as the JSON text in
    // Answer::value.
    rapidjson::StringBuffer buf;
    rapidjson::Writer<rapidjson::StringBuffer> w(buf);
    w.String(s.data(), static_cast<rapidjson::SizeType>(s.size()));
    return buf.GetString();
}

// A default Answer means success with a null result, so operations with nothing to report return
// {}.
struct Answer {
    bool ok = true;
    std::string value = "null";  // JSON text
    std::string error;
    static Answer fail(std::string e) { return {false, "null", std::move(e)}; }
};

// Destroying the window runs the "destroy" handler, which clears `window` and quits the main loop.
// A second call therefore returns at once.
void closeWindow() {
    if (!shell->window) return;
    shell->closing = true;
    logEvent("close");
    gtk_widget_destroy(shell->window);
}

void relaunch() {
    std::vector<char*> argv;
    // The link is read instead of using args[0], which need not be a usable path. read_symlink
    // throws on failure, and dispatch turns that into an error answer.
    std::string exe = fs::read_symlink("/proc/self/exe").string();
    // `argv` holds pointers into `exe` and cfg.args, so neither may change before g_spawn_async
    // returns.
    argv.push_back(exe.data());
    for (size_t i = 1; i < shell->cfg.args.size(); ++i) argv.push_back(shell->cfg.args[i].data());
    argv.push_back(nullptr);
    GError* err = nullptr;
    if (!g_spawn_async(nullptr, argv.data(), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, nullptr,
                       &err)) {
        std::string e = err->message;
        g_error_free(err);
        throw std::runtime_error("cannot start a new instance: " + e);
    }
    // Reached only once the new process has started, so a failed start leaves this window open.
    closeWindow();
}

// The page's icon file: PNG or ICO only, bounded in bytes and pixels before any decoder sees it,
// and then only the decoder of its type. A refusal is also said on stderr.
bool setIcon(const fs::path& path, std::string& error) {
    auto refuse = [&](std::string why) {
        error = std::move(why);
        std::fprintf(stderr, "ztr-runner: window icon refused: %s\n", error.c_str());
        return false;
    };
    // The icon path goes through the same roots as asset URLs, so the page cannot name a file
    // elsewhere.
    int fd = shell->scope.open(path);
    if (fd < 0) return refuse("icon file not found or not allowed: " + path.string());
    std::string bytes;
    {
        // One byte past the limit is enough to know it is too large.
        bytes.resize(kMaxIconBytes + 1);
        std::size_t have = 0;
        // A read may return fewer bytes than asked for, so the loop goes on until the buffer is
        // full or the file ends. A read interrupted by a signal is repeated.
        for (ssize_t n; have < bytes.size() && (n = ::read(fd, bytes.data() + have, bytes.size() - have)) != 0;) {
            if (n < 0) {
                if (errno == EINTR) continue;
                break;
            }
            have += static_cast<std::size_t>(n);
        }
        ::close(fd);
        bytes.resize(have);
    }
    IconKind kind = checkIcon(bytes);
    if (!kind.loader) return refuse(kind.error + ": " + path.string());
    GError* err = nullptr;
    // Naming the type keeps gdk-pixbuf from choosing a loader by itself. The result is null, with
    // `err` set, when no loader of that type is installed.
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type(kind.loader, &err);
    bool tooLarge = false;
    GdkPixbuf* pix = nullptr;
    if (loader) {
        // The decoder's own view of the size, in case a header said less than it holds.
        g_signal_connect(loader, "size-prepared",
                         G_CALLBACK(+[](GdkPixbufLoader* l, int w, int h, gpointer flag) {
                             // Shrinking to 1 x 1 keeps a large picture from being produced at
                             // full size. The flag then makes the result be thrown away instead of
                             // shown.
                             if (w > int(kMaxIconSide) || h > int(kMaxIconSide)) {
                                 *static_cast<bool*>(flag) = true;
                                 gdk_pixbuf_loader_set_size(l, 1, 1);
                             }
                         }),
                         &tooLarge);
        bool ok = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes.data()),
                                          bytes.size(), &err) &&
                  gdk_pixbuf_loader_close(loader, err ? nullptr : &err);
        if (!ok && !err) gdk_pixbuf_loader_close(loader, nullptr);
        if (ok && !tooLarge) pix = gdk_pixbuf_loader_get_pixbuf(loader);
        // The pixbuf belongs to the loader, so it needs its own reference before the loader is
        // released.
        if (pix) g_object_ref(pix);
        g_object_unref(loader);
    }
    // A missing loader, a failed decode and a size refused during decoding all meet here.
    if (!pix) {
        std::string why = tooLarge ? "the icon is larger than " + std::to_string(kMaxIconSide) + " pixels"
                                   : std::string("cannot decode the icon: ") +
                                         (err ? err->message : "damaged image");
        if (err) g_error_free(err);
        return refuse(why + ": " + path.string());
    }
    gtk_window_set_icon(GTK_WINDOW(shell->window), pix);
    g_object_unref(pix);
    return true;
}

// Runs one page call on the main thread and returns its answer. The operations are compared by
// name in turn, and an unknown name falls through to the error at the end. Surplus arguments are
// ignored.
Answer dispatch(const std::string& op, const rapidjson::Value& args) {
    // These three readers give nullopt for a missing or wrongly typed argument. The bounds test
    // must come first, because RapidJSON asserts on an index out of range.
    auto str = [&](rapidjson::SizeType i) -> std::optional<std::string> {
        if (i >= args.Size() || !args[i].IsString()) return std::nullopt;
        return std::string(args[i].GetString(), args[i].GetStringLength());
    };
    auto num = [&](rapidjson::SizeType i) -> std::optional<double> {
        if (i >= args.Size() || !args[i].IsNumber()) return std::nullopt;
        return args[i].GetDouble();
    };
    auto flag = [&](rapidjson::SizeType i) -> std::optional<bool> {
        if (i >= args.Size() || !args[i].IsBool()) return std::nullopt;
        return args[i].GetBool();
    };
    GtkWindow* win = GTK_WINDOW(shell->window);
    auto badArgs = [&] { return Answer::fail("invalid arguments for " + op); };

    if (op == "hostInvoke") {
        auto name = str(0);
        if (!name) return badArgs();
        std::optional<std::string> err;
        try {
            // Two kinds of failure are kept apart: a returned text goes back to the page as an
            // error, while an exception ends the whole process through fatal().
            err = shell->cfg.command(*name);
        } catch (const std::exception& e) {
            fatal(e.what());
        }
        return err ? Answer::fail(*err) : Answer{};
    }
    if (op == "resourceFilePath") {
        auto rel = str(0);
        if (!rel) return badArgs();
        fs::path p = fs::path(*rel);
        // With /opt/g as the resource folder, "data/../a.png" becomes /opt/g/a.png and is
        // accepted. "../x" becomes /opt/x, whose relative form starts with ".." and is refused.
        // This works on names alone: links are not resolved and the file need not exist.
        fs::path full = (shell->cfg.resourceDir / p).lexically_normal();
        auto inside = full.lexically_relative(shell->cfg.resourceDir);
        if (p.is_absolute() || inside.empty() || *inside.begin() == "..")
            return Answer::fail("path is outside the resource folder: " + *rel);
        std::string s = full.string();
        // Normalising keeps a trailing slash, so "data/" would otherwise come back in a different
        // form from "data".
        if (s.size() > 1 && s.back() == '/') s.pop_back();
        return {true, jsonString(s), {}};
    }
    if (op == "cacheFolderPath") return {true, jsonString(shell->cfg.cacheDir.string()), {}};
    if (op == "appName") return {true, jsonString(shell->cfg.appName), {}};
    if (op == "appVersion") return {true, jsonString(shell->cfg.version), {}};
    if (op == "restartApp") {
        // A failed start is reported to the page, which goes on running.
        try {
            relaunch();
        } catch (const std::exception& e) {
            return Answer::fail(e.what());
        }
        return {};
    }
    if (op == "windowSetTitle") {
        auto t = str(0);
        if (!t) return badArgs();
        // X refuses a property of many megabytes (BadLength), and ends the process with it.
        *t = clampUtf8(*t, kMaxShownBytes);
        gtk_window_set_title(win, t->c_str());
        logEvent("title " + *t);
        return {};
    }
    if (op == "windowSetIcon") {
        auto p = str(0);
        if (!p) return badArgs();
        std::string error;
        return setIcon(*p, error) ? Answer{} : Answer::fail(error);
    }
    if (op == "windowSetInnerSize") {
        auto w = num(0), h = num(1);
        // The upper bound also keeps the rounding and the casts to int below in range.
        if (!w || !h || !(*w >= 1 && *w <= 16384) || !(*h >= 1 && *h <= 16384)) return badArgs();
        // The page works in physical pixels; GTK sizes in logical units.
        int scale = std::max(1, gtk_widget_get_scale_factor(shell->window));
        // At scale 2 a request for 1600 x 900 becomes 800 x 450. At scale 3 a side of 1 rounds to
        // 0, and the max raises it to 1.
        gtk_window_resize(win, std::max(1, static_cast<int>(std::lround(*w / scale))),
                          std::max(1, static_cast<int>(std::lround(*h / scale))));
        logEvent("size " + std::to_string(std::lround(*w)) + "x" + std::to_string(std::lround(*h)));
        return {};
    }
    if (op == "windowSetFullscreen") {
        auto on = flag(0);
        if (!on) return badArgs();
        if (*on) gtk_window_fullscreen(win);
        else gtk_window_unfullscreen(win);
        // Recorded at once, so that windowIsFullscreen agrees with the request before the window
        // manager has reacted. onWindowState corrects it if the outcome differs.
        shell->fullscreen = *on;
        return {};
    }
    if (op == "windowIsFullscreen") return {true, shell->fullscreen ? "true" : "false", {}};
    if (op == "windowScaleFactor") {
        return {true, std::to_string(std::max(1, gtk_widget_get_scale_factor(shell->window))), {}};
    }
    if (op == "windowCenter") {
        GdkDisplay* disp = gtk_widget_get_display(shell->window);
        GdkWindow* gw = gtk_widget_get_window(shell->window);
        // A window that is not yet realised has no GdkWindow, so the primary monitor is used. A
        // display may have none marked as primary, hence the fallback to the first monitor.
        GdkMonitor* mon = gw ? gdk_display_get_monitor_at_window(disp, gw)
                             : gdk_display_get_primary_monitor(disp);
        if (!mon) mon = gdk_display_get_monitor(disp, 0);
        if (mon) {
            GdkRectangle area;
            gdk_monitor_get_workarea(mon, &area);
            int w = 0, h = 0;
            gtk_window_get_size(win, &w, &h);
            // The work area leaves out panels and may not start at 0. An 800 wide window in an
            // area 1920 wide at x = 0 is placed at (1920 - 800) / 2 = 560.
            gtk_window_move(win, area.x + (area.width - w) / 2, area.y + (area.height - h) / 2);
        }
        return {};
    }
    if (op == "windowShow") {
        gtk_widget_show_all(shell->window);
        gtk_window_present(win);
        logEvent("show");
        return {};
    }
    if (op == "windowOnCloseRequest") {
        auto on = flag(0);
        if (!on) return badArgs();
        // Tells onDelete whether to ask the page before closing. When it is false, the window
        // closes without asking.
        shell->closeHandler = *on;
        return {};
    }
    if (op == "windowClose") {
        closeWindow();
        return {};
    }
    if (op == "messageBox") {
        auto text = str(0), title = str(1), level = str(2);
        if (!text || !title || !level) return badArgs();
        // A level other than "error" or "warning" is shown as information.
        GtkMessageType type = *level == "error"     ? GTK_MESSAGE_ERROR
                              : *level == "warning" ? GTK_MESSAGE_WARNING
                                                    : GTK_MESSAGE_INFO;
        // Returns only when the user has dismissed the box, so the page's reply is delayed until
        // then.
        runDialog(win, type, clampUtf8(*title, kMaxShownBytes), clampUtf8(*text, kMaxShownBytes));
        return {};
    }
    return Answer::fail("operation " + op + " is not available");
}

// Takes one message from the relay and replies once, either here with a refusal or later from the
// lambda. TRUE tells WebKit that the reply is being handled.
gboolean onBridgeMessage(WebKitUserContentManager*, JSCValue* value,
                         WebKitScriptMessageReply* reply, gpointer) {
    const auto& wk = webkit();
    // Only the page's own top document may talk to the host; the relay is injected nowhere
    // else, and the view's address is checked again here.
    const gchar* at = wk.web_view_get_uri(reinterpret_cast<WebKitWebView*>(shell->view));
    if (!at || !isPageOrigin(at) || !wk.jsc_value_is_string(value)) {
        wk.script_message_reply_return_error_message(reply, "not allowed");
        return TRUE;
    }
    // The text is copied into a std::string that the lambda captures, because `value` belongs to
    // the signal emission.
    char* raw = wk.jsc_value_to_string(value);
    std::string text = raw;
    g_free(raw);
    JSCContext* ctx = wk.jsc_value_get_context(value);
    g_object_ref(ctx);
    // Both the reply and the script context may be used after this handler returns. They also have
    // to outlive the view when the call is windowClose, which destroys it during dispatch.
    wk.script_message_reply_ref(reply);
    whenNotModal([text, reply, ctx] {
        const auto& wk = webkit();
        BridgeCall call = parseCall(text);
        // `args` is null when there was an error, so the error test has to come before the
        // dereference.
        Answer a = call.error.empty() ? dispatch(call.op, *call.args) : Answer::fail(call.error);
        if (a.ok) {
            // The page receives the JSON text as a string, so an answer of null arrives as the
            // four letters "null".
            JSCValue* v = wk.jsc_value_new_string(ctx, a.value.c_str());
            wk.script_message_reply_return_value(reply, v);
            g_object_unref(v);
        } else {
            wk.script_message_reply_return_error_message(reply, a.error.c_str());
        }
        wk.script_message_reply_unref(reply);
        g_object_unref(ctx);
    });
    return TRUE;
}

// ---- window and view events ----

gboolean onDelete(GtkWidget*, GdkEvent*, gpointer) {
    // FALSE lets GTK go on and destroy the window, TRUE keeps it open. When the page has
    // registered no close handler there is nobody to ask, so the close goes through at once.
    if (shell->closing || !shell->closeHandler) {
        shell->closing = true;
        logEvent("close");
        return FALSE;
    }
    // Hold the close back; the page's handler decides (it calls windowClose on success).
    webkit().web_view_evaluate_javascript(
        reinterpret_cast<WebKitWebView*>(shell->view),
        "document.dispatchEvent(new CustomEvent('ztr-bridge:close'))", -1, kShellWorld, nullptr,
        nullptr, nullptr, nullptr);
    return TRUE;
}

// Goes straight to closeWindow, past onDelete, so the page is not asked again about a close it
// started.
void onViewClose(WebKitWebView*, gpointer) { closeWindow(); }  // window.close() from the page

gboolean onWindowState(GtkWidget*, GdkEventWindowState* e, gpointer) {
    // Also catches changes made by the window manager and not by the page. FALSE passes the event
    // on to GTK.
    shell->fullscreen = (e->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
    return FALSE;
}

// Only the page's own origin may be shown; new windows are never opened.
gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                        WebKitPolicyDecisionType type, gpointer) {
    const auto& wk = webkit();
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        wk.policy_decision_ignore(decision);
        return TRUE;
    }
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
        auto* nav = reinterpret_cast<WebKitNavigationPolicyDecision*>(decision);
        // This is the address the navigation is heading for, not the one now shown.
        const gchar* uri = wk.uri_request_get_uri(
            wk.navigation_action_get_request(wk.navigation_policy_decision_get_navigation_action(nav)));
        if (uri && isPageOrigin(uri)) wk.policy_decision_use(decision);
        else wk.policy_decision_ignore(decision);
        return TRUE;
    }
    // Other decisions, such as those on responses, are left to WebKit's default.
    return FALSE;
}

// WebDriver sessions (test builds): the session drives our one view.
GtkWidget* onAutomationCreateView(GObject*, gpointer) { return shell->view; }
// The session object exists only from this signal on, so its own signal is connected here.
void onAutomationStarted(WebKitWebContext*, GObject* session, gpointer) {
    g_signal_connect(session, "create-web-view", G_CALLBACK(onAutomationCreateView), nullptr);
}

}  // namespace

// A positive `ms` makes each later dialog close itself after that time, and a non-empty `log`
// receives a line for each dialog shown. Call it before the dialogs it should affect.
void setDialogTestHook(int ms, std::string log) {
    dialogTestMs = ms;
    dialogTestLog = std::move(log);
}

// Uses GTK alone, with no parent window, no Shell and no call to webkit(), so it works when the
// WebKit runtime cannot be loaded. GTK must already be initialised.
void showRuntimeErrorDialog() {
    runDialog(nullptr, GTK_MESSAGE_ERROR, kRuntimeErrorTitle, kRuntimeErrorText);
}

// Builds the shell, runs it until the window closes or a signal arrives, and returns the exit
// status. GTK must be initialised before the call. Problems found while building are thrown, but a
// failed setup step or root goes to fatal(), which cleans up and exits.
int runShell(const ShellConfig& config) {
    const auto& wk = webkit();
    // Without its page the window would stay hidden for ever: say so and stop instead.
    if (!pageAsset("/index.html"))
        throw std::runtime_error("this build has no page (index.html was not compiled in)");
    // Static, so that `shell` still points at a live object if an exception leaves this function.
    // It also means that runShell is meant to run once per process.
    static Shell s;
    s.cfg = config;
    std::vector<std::string> hashes;
    // The list ends with a null pointer.
    for (const char* const* h = scriptHashes(); *h; ++h) hashes.emplace_back(*h);
    // Built once and sent unchanged with each answer of the page scheme.
    s.csp = contentSecurityPolicy(hashes, config.serviceDomain, config.gameServer);
    shell = &s;

    // The web view's own data (local storage, IndexedDB) belongs to this game folder alone:
    // one origin serves every game, so a shared folder would share their storage.
    std::error_code ec;
    // The error code is not looked at, because a missing parent makes the mkdir below fail with a
    // clear message. That mkdir gives the last folder mode 0700, for this user alone. A folder
    // left by an earlier run is accepted as it stands.
    fs::create_directories(config.webDataDir.parent_path(), ec);
    if (::mkdir(config.webDataDir.c_str(), 0700) != 0 && errno != EEXIST)
        throw std::runtime_error("cannot create " + config.webDataDir.string() + ": " +
                                 std::strerror(errno));
    std::string webData = config.webDataDir.string();
    auto* manager = static_cast<WebKitWebsiteDataManager*>(
        g_object_new(wk.website_data_manager_get_type(), "base-data-directory", webData.c_str(),
                     "base-cache-directory", webData.c_str(), nullptr));
    WebKitWebContext* context = wk.web_context_new_with_website_data_manager(manager);
    // The context keeps its own reference to the manager.
    g_object_unref(manager);
    WebKitSecurityManager* sec = wk.web_context_get_security_manager(context);
    // Marking both schemes as secure lets the page count as a secure context and load asset URLs
    // without mixed-content blocking. The CORS mark on the asset scheme is what lets the page
    // fetch it across origins, using the headers from serveAsset.
    wk.security_manager_register_uri_scheme_as_secure(sec, kPageScheme);
    wk.security_manager_register_uri_scheme_as_secure(sec, kAssetScheme);
    wk.security_manager_register_uri_scheme_as_cors_enabled(sec, kAssetScheme);
    wk.web_context_register_uri_scheme(context, kPageScheme, onPageRequest, nullptr, nullptr);
    wk.web_context_register_uri_scheme(context, kAssetScheme, onAssetRequest, nullptr, nullptr);
    if (config.automation) {
        wk.web_context_set_automation_allowed(context, TRUE);
        g_signal_connect(context, "automation-started", G_CALLBACK(onAutomationStarted), nullptr);
    }

    // The bridge: the page-world HostBridge in every document of ours, the relay in the
    // shell's own world in the top document only.
    WebKitUserContentManager* ucm = wk.user_content_manager_new();
    std::string pattern = std::string(kPageOrigin) + "/*";
    const gchar* allow[] = {pattern.c_str(), nullptr};
    WebKitUserScript* bridge = wk.user_script_new(
        bridgeScript(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
    WebKitUserScript* relay = wk.user_script_new_for_world(
        relayScript(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kShellWorld, allow, nullptr);
    wk.user_content_manager_add_script(ucm, relay);
    wk.user_content_manager_add_script(ucm, bridge);
    wk.user_script_unref(relay);
    wk.user_script_unref(bridge);
    // Connected before the handler is registered, so that no message can arrive while nobody
    // listens. Registering it in the shell's world keeps it out of sight of the page's own
    // scripts, which have to go through the relay.
    g_signal_connect(ucm, (std::string("script-message-with-reply-received::") + kHandlerName).c_str(),
                     G_CALLBACK(onBridgeMessage), nullptr);
    if (!wk.user_content_manager_register_script_message_handler_with_reply(ucm, kHandlerName,
                                                                            kShellWorld))
        throw std::runtime_error("cannot register the host bridge");

    // One window, "main", created hidden; the page sizes, centres and shows it.
    s.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_widget_set_name(s.window, "main");
    gtk_window_set_role(GTK_WINDOW(s.window), "main");
    gtk_window_set_title(GTK_WINDOW(s.window), "");
    gtk_window_set_default_size(GTK_WINDOW(s.window), 800, 608);
    gtk_window_set_resizable(GTK_WINDOW(s.window), TRUE);
    gtk_window_set_focus_on_map(GTK_WINDOW(s.window), TRUE);
    // The pixels are not copied and no destroy function is given, so the default icon's 256 * 256
    // * 4 = 262144 bytes must stay in place while the pixbuf is in use.
    GdkPixbuf* icon = gdk_pixbuf_new_from_data(defaultIconRgba(), GDK_COLORSPACE_RGB, TRUE, 8,
                                               256, 256, 256 * 4, nullptr, nullptr);
    gtk_window_set_icon(GTK_WINDOW(s.window), icon);
    g_object_unref(icon);
    g_signal_connect(s.window, "delete-event", G_CALLBACK(onDelete), nullptr);
    g_signal_connect(s.window, "window-state-event", G_CALLBACK(onWindowState), nullptr);
    // The one place where closing ends the main loop, whichever way the window was destroyed.
    g_signal_connect(s.window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer) {
                         shell->window = nullptr;
                         gtk_main_quit();
                     }),
                     nullptr);

    // A view that a WebDriver session may drive must say so when it is made.
    s.view = GTK_WIDGET(g_object_new(wk.web_view_get_type(), "web-context", context,
                                     "user-content-manager", ucm, "is-controlled-by-automation",
                                     config.automation ? TRUE : FALSE, nullptr));
    // The view now holds the context and the content manager, so the references made here can go.
    g_object_unref(context);
    g_object_unref(ucm);
    auto* view = reinterpret_cast<WebKitWebView*>(s.view);
    WebKitSettings* settings = wk.web_view_get_settings(view);
    wk.settings_set_enable_webgl(settings, TRUE);
    wk.settings_set_enable_developer_extras(settings, FALSE);
    wk.settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    // Test builds: the page's console goes to stdout beside the event log.
    if (!config.eventLog.empty()) wk.settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
    g_signal_connect(s.view, "close", G_CALLBACK(onViewClose), nullptr);
    g_signal_connect(s.view, "decide-policy", G_CALLBACK(onDecidePolicy), nullptr);
    // The page's process is gone (crash, out of memory): nothing can show or close the window.
    g_signal_connect(s.view, "web-process-terminated",
                     G_CALLBACK(+[](GtkWidget*, int, gpointer) {
                         fatal("the web view's page process ended unexpectedly");
                     }),
                     nullptr);
    gtk_container_add(GTK_CONTAINER(s.window), s.view);
    gtk_widget_show(s.view);
    // File drops go nowhere: the page gets no drop events.
    gtk_drag_dest_unset(s.view);

    wk.web_view_load_uri(view, (std::string(kPageOrigin) + "/index.html").c_str());

    // Staging runs to completion before the main loop answers any page request; the asset
    // roots are opened once it has made the staging folder, and kept.
    try {
        // A failure here goes to fatal() and not to the caller, so that cleanup also removes what
        // a partly finished setup has left.
        if (config.setup) config.setup();
        // addRoot throws for a folder that does not exist, so both must be there by now. This one
        // comes first and so is searched first.
        s.scope.addRoot(config.resourceDir / "data");
        s.scope.addRoot(config.cacheDir);
    } catch (const std::exception& e) {
        fatal(e.what());
    }
    // Stopped by a signal: end as a closed window does, so that staged files do not stay.
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        g_unix_signal_add(sig, [](gpointer) -> gboolean {
            // GLib calls this from the main loop and not from the signal context, which is why GTK
            // may be used here.
            gtk_main_quit();
            return G_SOURCE_REMOVE;
        }, nullptr);
    gtk_main();
    // Reached after a closed window as well as after a signal. fatal() makes its own call instead.
    if (config.cleanup) config.cleanup();
    // From here on, a leftover idle callback or log call finds no shell and does nothing.
    shell = nullptr;
    return s.status;
}

}  // namespace ztr::shell
