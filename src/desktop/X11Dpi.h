#pragma once

// The X server's DPI, for when SDL reports none: the desktop's Xft.dpi (what its scaling setting
// sets), else the screen's width in pixels over its width in millimetres (what Xvfb -dpi sets).
// 0 when no X server can be reached. Kept apart because Xlib's macros (None, Status...) clash
// with the app's names.
float X11DisplayDpi();
