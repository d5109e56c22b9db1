#pragma once

#include <string>

// A clip asset: where the pictures are (an http(s) URL or an absolute path) and what it is called.
struct VideoClip {
    std::string name;
    std::string url;

    template <class V>
    void Fields(V& v) {
        v("name", name);
        v("url", url);
    }
};
