#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "core/Event.h"
#include "core/Math.h"

// What the app asks of the device and the operating system. On the desktop the window (or, headless,
// the script and the tests) plays the device: it sets the acceleration and the orientation and hands
// in deep links.

class SystemInfo {
public:
    // 32 lowercase hex digits (128 random bits) made once and kept in the data directory
    // ("device-id"), so it stays the same across restarts. Made again only if that file is lost.
    static std::string deviceUniqueIdentifier();
};

class Input {
public:
    // The device acceleration in units of g. A desktop has no accelerometer; it starts as a phone held
    // upright in portrait, (0, -1, 0), so nothing that waits for the phone to be laid flat fires
    // until the window or a script says so.
    static Vector3 acceleration();
    static void SetAcceleration(Vector3 g);
};

enum class ScreenOrientation { Portrait, LandscapeLeft };

class Screen {
public:
    // Portrait at start.
    static ScreenOrientation orientation();
    // Sets the orientation; `orientationChanged` runs only when it actually changes.
    static void SetOrientation(ScreenOrientation o);
    static Event<ScreenOrientation> orientationChanged;

    // The size of the screen the UI is laid out for, in pixels. The desktop front end sets it from
    // its window (and swaps it when the app turns the screen); when nobody has set it (headless
    // runs, tests) every canvas lays out for its own reference resolution at scale 1.
    static bool hasSize();
    // The size set, or (0, 0) when none is.
    static Vector2 size();
    static void SetSize(float width, float height);
    // Also forgets the UI scale.
    static void ResetSize();

    // Screen pixels per canvas unit that canvases scaling with the screen use instead of fitting
    // their reference resolution, so text keeps its size in points whatever the window's size; the
    // desktop front end sets it from the display's DPI. 0 when none is set.
    static float uiScale();
    static void SetUiScale(float pixelsPerUnit);
};

class Application {
public:
    // The build's version string (FIXLANE_APP_VERSION).
    static std::string version();

    // The URL the app was launched with ("" when none); a deep link replaces it.
    static std::string absoluteURL();
    static void SetAbsoluteURL(std::string_view url);

    // Runs with the URL of each deep link that reaches the running app.
    static Event<std::string> deepLinkActivated;
    // Called by the window (or a test) when a deep link arrives: records it as absoluteURL and
    // notifies deepLinkActivated.
    static void ActivateDeepLink(std::string_view url);

    // Opens a web or mail address with the system handler. Only http:, https: and mailto: addresses
    // are opened (scheme letters in any case); anything else is refused with an error line. Returns
    // whether it was handed to the opener.
    static bool OpenURL(std::string_view url);

    using UrlOpener = std::function<void(const std::string&)>;
    // Replaces the opener (default: `xdg-open <url>` started with posix_spawn, no shell); returns the
    // previous one. An empty function puts the system opener back. Tests and headless runs use this
    // to see what would have been opened.
    static UrlOpener SetUrlOpener(UrlOpener opener);
    // The system opener itself.
    static void OpenWithSystemHandler(const std::string& url);
};
