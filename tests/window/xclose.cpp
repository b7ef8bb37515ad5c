// Test helper for the window tests: asks a top-level window, found by its exact title, to close
// the way a window manager does (WM_DELETE_WINDOW), or reports whether it is shown. A title that
// changes while the window is up (a game's clock) is found by its start: close-starting prints
// the whole title the window had when it was asked.
//   xclose close TITLE | xclose viewable TITLE | xclose close-starting START
//   (exit 0 = done / yes, 1 = not found / no)
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The window's title as UTF-8 (_NET_WM_NAME, which GTK sets), else its WM_NAME as it is; false
// without one.
bool titleOf(Display* d, Window w, std::string& title) {
    Atom type;
    int format;
    unsigned long n, after;
    unsigned char* value = nullptr;
    const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
    if (XGetWindowProperty(d, w, XInternAtom(d, "_NET_WM_NAME", False), 0, 4096, False, utf8, &type,
                           &format, &n, &after, &value) == Success &&
        value && type == utf8 && format == 8) {
        title.assign(reinterpret_cast<const char*>(value), n);
        XFree(value);
        return true;
    }
    if (value) XFree(value);
    XTextProperty prop;
    if (!XGetWMName(d, w, &prop) || !prop.value) return false;
    title = reinterpret_cast<const char*>(prop.value);
    XFree(prop.value);
    return true;
}

// The first window below `w` whose title is `title` (or starts with it, with `start`); its title
// goes to `found`.
Window findByTitle(Display* d, Window w, const std::string& title, bool start, std::string& found) {
    if (titleOf(d, w, found) && (start ? found.compare(0, title.size(), title) == 0 : found == title)) return w;
    Window root, parent, *kids = nullptr;
    unsigned n = 0;
    if (!XQueryTree(d, w, &root, &parent, &kids, &n)) return 0;
    Window hit = 0;
    for (unsigned i = 0; i < n && !hit; ++i) hit = findByTitle(d, kids[i], title, start, found);
    if (kids) XFree(kids);
    return hit;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: xclose close|viewable TITLE | xclose close-starting START\n");
        return 2;
    }
    Display* d = XOpenDisplay(nullptr);
    if (!d) return 2;
    const bool start = std::strcmp(argv[1], "close-starting") == 0;
    std::string title;
    Window w = findByTitle(d, DefaultRootWindow(d), argv[2], start, title);
    if (!w) return 1;
    if (std::strcmp(argv[1], "viewable") == 0) {
        XWindowAttributes a;
        return XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable ? 0 : 1;
    }
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, w, False, NoEventMask, &e);
    XFlush(d);
    XCloseDisplay(d);
    if (start) std::printf("%s\n", title.c_str());
    return 0;
}
