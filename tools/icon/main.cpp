// fixlane-icon OUT_DIR: draws the app's icon as OUT_DIR/<size>.png for every size the desktop's
// icon theme uses, and OUT_DIR/fixlane.svg with the same shapes, so the picture comes from code.
#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>

#include "kit/AppIcon.h"

namespace {

constexpr int kSizes[] = {16, 22, 24, 32, 48, 64, 128, 256, 512};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fixlane-icon OUT_DIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    for (int size : kSizes) {
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
        cairo_t* cr = cairo_create(surface);
        AppIcon::Draw(cr, size);
        cairo_destroy(cr);
        const std::string file = dir + "/" + std::to_string(size) + ".png";
        const cairo_status_t status = cairo_surface_write_to_png(surface, file.c_str());
        cairo_surface_destroy(surface);
        if (status != CAIRO_STATUS_SUCCESS) {
            std::fprintf(stderr, "fixlane-icon: cannot write %s: %s\n", file.c_str(),
                         cairo_status_to_string(status));
            return 1;
        }
    }
    std::ofstream svg(dir + "/fixlane.svg", std::ios::binary | std::ios::trunc);
    svg << AppIcon::Svg();
    if (!svg) {
        std::fprintf(stderr, "fixlane-icon: cannot write %s/fixlane.svg\n", dir.c_str());
        return 1;
    }
    return 0;
}
