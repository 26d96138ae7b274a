// Asks a window to close the way a window manager's close button does: a
// WM_DELETE_WINDOW client message. Xvfb runs no window manager, and
// xdotool's windowclose destroys the window instead of asking.
//
//   e2e_close_window <window id>
//
// libX11 is loaded at run time so the tool needs no link flags of its own.
#include <X11/Xlib.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

namespace {

using OpenDisplayFn = Display* (*)(const char*);
using InternAtomFn = Atom (*)(Display*, const char*, Bool);
using SendEventFn = Status (*)(Display*, Window, Bool, long, XEvent*);
using FlushFn = int (*)(Display*);
using CloseDisplayFn = int (*)(Display*);

template <typename Fn>
Fn symbol(void* lib, const char* name) {
    void* p = dlsym(lib, name);
    if (!p) {
        std::fprintf(stderr, "e2e_close_window: %s missing in libX11\n", name);
        std::exit(2);
    }
    return reinterpret_cast<Fn>(p);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: e2e_close_window <window id>\n");
        return 2;
    }
    char* end = nullptr;
    unsigned long id = std::strtoul(argv[1], &end, 0);
    if (!end || *end != '\0' || id == 0) {
        std::fprintf(stderr, "e2e_close_window: bad window id '%s'\n", argv[1]);
        return 2;
    }
    void* lib = dlopen("libX11.so.6", RTLD_NOW);
    if (!lib) {
        std::fprintf(stderr, "e2e_close_window: %s\n", dlerror());
        return 2;
    }
    auto open_display = symbol<OpenDisplayFn>(lib, "XOpenDisplay");
    auto intern_atom = symbol<InternAtomFn>(lib, "XInternAtom");
    auto send_event = symbol<SendEventFn>(lib, "XSendEvent");
    auto flush = symbol<FlushFn>(lib, "XFlush");
    auto close_display = symbol<CloseDisplayFn>(lib, "XCloseDisplay");

    Display* dpy = open_display(nullptr);
    if (!dpy) {
        std::fprintf(stderr, "e2e_close_window: cannot open the display\n");
        return 2;
    }
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = static_cast<Window>(id);
    ev.xclient.message_type = intern_atom(dpy, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = static_cast<long>(intern_atom(dpy, "WM_DELETE_WINDOW", False));
    ev.xclient.data.l[1] = CurrentTime;
    Status ok = send_event(dpy, static_cast<Window>(id), False, NoEventMask, &ev);
    flush(dpy);
    close_display(dpy);
    return ok ? 0 : 1;
}
