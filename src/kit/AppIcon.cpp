/*
 * Paints the icon back to front, each shape covering part of the one before: tile, handle, head,
 * jaw, dot. The jaw isn't cut out but painted over the white head in the tile's colour. Both
 * outputs share the geometry constants, while the colours are written out in each, so a colour
 * change has to be made in both.
 */
#include "kit/AppIcon.h"

#include <cmath>
#include <cstdio>

namespace {

// The shapes on a 256 by 256 canvas: a rounded tile in the primary colour, a white open-ended
// wrench laid across it and an accent dot where the wrench meets the bolt.
constexpr double kRadius = 56;
constexpr double kHeadX = 96, kHeadY = 96, kHeadOuter = 52, kHeadInner = 24;
constexpr double kHandleWidth = 36;
constexpr double kTailX = 196, kTailY = 196;
// Centred on the handle's end; its radius of 22 hides the round cap, whose radius is 18.
constexpr double kDotX = 196, kDotY = 196, kDot = 22;

void RoundedTile(cairo_t* cr) {
    const double r = kRadius, w = 256;
    // Starts without a current point, so no line joins an earlier path to the first arc. Cairo
    // then links the four corner arcs with the straight edges.
    cairo_new_sub_path(cr);
    cairo_arc(cr, w - r, r, r, -M_PI / 2, 0);
    cairo_arc(cr, w - r, w - r, r, 0, M_PI / 2);
    cairo_arc(cr, r, w - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, r, r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

}  // namespace

void AppIcon::Draw(cairo_t* cr, int size) {
    // The scale stays on the context after the call.
    cairo_scale(cr, size / 256.0, size / 256.0);
    RoundedTile(cr);
    cairo_set_source_rgb(cr, 0x0B / 255.0, 0x6E / 255.0, 0x79 / 255.0);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_width(cr, kHandleWidth);
    cairo_move_to(cr, kHeadX, kHeadY);
    cairo_line_to(cr, kTailX, kTailY);
    cairo_stroke(cr);
    cairo_arc(cr, kHeadX, kHeadY, kHeadOuter, 0, 2 * M_PI);
    cairo_fill(cr);
    // The jaw: the ring's opening faces the tile's top left corner.
    cairo_set_source_rgb(cr, 0x0B / 255.0, 0x6E / 255.0, 0x79 / 255.0);
    cairo_arc(cr, kHeadX, kHeadY, kHeadInner, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_set_line_width(cr, kHeadInner * 2);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    cairo_move_to(cr, kHeadX, kHeadY);
    // Ends about 73.5 units from the centre, beyond the head's radius of 52, so the opening cuts
    // right through the rim.
    cairo_line_to(cr, kHeadX - kHeadOuter, kHeadY - kHeadOuter);
    cairo_stroke(cr);
    cairo_set_source_rgb(cr, 0xF2 / 255.0, 0xA9 / 255.0, 0x00 / 255.0);
    cairo_arc(cr, kDotX, kDotY, kDot, 0, 2 * M_PI);
    cairo_fill(cr);
}

std::string AppIcon::Svg() {
    char buf[2048];
    // Arguments must follow the order of the placeholders; %g prints 56.0 as "56".
    std::snprintf(
        buf, sizeof buf,
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\" viewBox=\"0 0 256 256\">\n"
        "  <rect width=\"256\" height=\"256\" rx=\"%g\" fill=\"#0B6E79\"/>\n"
        "  <line x1=\"%g\" y1=\"%g\" x2=\"%g\" y2=\"%g\" stroke=\"#FFFFFF\" stroke-width=\"%g\" "
        "stroke-linecap=\"round\"/>\n"
        "  <circle cx=\"%g\" cy=\"%g\" r=\"%g\" fill=\"#FFFFFF\"/>\n"
        "  <circle cx=\"%g\" cy=\"%g\" r=\"%g\" fill=\"#0B6E79\"/>\n"
        "  <line x1=\"%g\" y1=\"%g\" x2=\"%g\" y2=\"%g\" stroke=\"#0B6E79\" stroke-width=\"%g\"/>\n"
        "  <circle cx=\"%g\" cy=\"%g\" r=\"%g\" fill=\"#F2A900\"/>\n"
        "</svg>\n",
        kRadius, kHeadX, kHeadY, kTailX, kTailY, kHandleWidth, kHeadX, kHeadY, kHeadOuter, kHeadX, kHeadY,
        kHeadInner, kHeadX, kHeadY, kHeadX - kHeadOuter, kHeadY - kHeadOuter, kHeadInner * 2, kDotX, kDotY,
        kDot);
    return buf;
}
