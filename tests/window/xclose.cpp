// Test helper for the window tests: asks a top-level window, found by its exact title, to close
// the way a window manager does (WM_DELETE_WINDOW), or reports whether it is shown.
//   xclose close TITLE | xclose viewable TITLE     (exit 0 = done / yes, 1 = not found / no)
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

Window findByTitle(Display* d, Window w, const std::string& title) {
    XTextProperty prop;
    if (XGetWMName(d, w, &prop) && prop.value) {
        bool same = title == reinterpret_cast<const char*>(prop.value);
        XFree(prop.value);
        if (same) return w;
    }
    Window root, parent, *kids = nullptr;
    unsigned n = 0;
    if (!XQueryTree(d, w, &root, &parent, &kids, &n)) return 0;
    Window found = 0;
    for (unsigned i = 0; i < n && !found; ++i) found = findByTitle(d, kids[i], title);
    if (kids) XFree(kids);
    return found;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: xclose close|viewable TITLE\n");
        return 2;
    }
    Display* d = XOpenDisplay(nullptr);
    if (!d) return 2;
    Window w = findByTitle(d, DefaultRootWindow(d), argv[2]);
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
    return 0;
}
