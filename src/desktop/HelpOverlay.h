#pragma once

#include <string>
#include <vector>

class CommandList;

// The small panel F1 shows over the window: the keys that stand in for the device's sensors, and
// what the simulated device is doing now.
class HelpOverlay {
public:
    struct Key {
        std::string key;
        std::string what;
    };

    bool visible = false;
    void Toggle() { visible = !visible; }

    // The keys the window handles, in the order shown.
    static const std::vector<Key>& Keys();
    // Adds the panel (when visible) at the top-left of a surface of that size, with `status`
    // lines under the keys.
    void Draw(CommandList& out, float width, float height, const std::vector<std::string>& status) const;
};
