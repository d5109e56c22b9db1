/*
 * Finds the display's dots per inch: the Xft.dpi resource when it gives a number above 0, else
 * pixel width over physical width, or 0 when neither can be had.
 */
#include "desktop/X11Dpi.h"

#include <X11/Xlib.h>
#include <X11/Xresource.h>

#include <cstdlib>

float X11DisplayDpi() {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return 0;
    float dpi = 0;
    if (char* resources = XResourceManagerString(display)) {
        XrmInitialize();
        if (XrmDatabase db = XrmGetStringDatabase(resources)) {
            char* type = nullptr;
            XrmValue value{};
            if (XrmGetResource(db, "Xft.dpi", "Xft.Dpi", &type, &value) && value.addr)
                dpi = std::strtof(value.addr, nullptr);
            XrmDestroyDatabase(db);
        }
    }
    if (dpi <= 0) {
        const int screen = DefaultScreen(display);
        // An inch is 25.4 mm, so 1920 pixels across 508 mm give 96.
        if (const int mm = DisplayWidthMM(display, screen); mm > 0)
            dpi = static_cast<float>(DisplayWidth(display, screen)) * 25.4f / static_cast<float>(mm);
    }
    XCloseDisplay(display);
    return dpi;
}
