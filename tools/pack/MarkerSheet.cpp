/*
 * Picks a face of a target's bounding box, places markers near its corners and turns that list
 * into JSON, a PDF or grey pixels. Layout makes the list, and the caller hands it to AddTo, Pdf
 * and Pixels, so the recorded positions and the print agree only when all get the same list. Pdf
 * and Pixels differ just in the Cairo surface and its scale: both draw through DrawPage, which
 * takes each marker's bit pattern from MarkerPoseSolver. Nothing is kept between calls. Marker
 * sizes and positions are in metres, page coordinates in points with y running down.
 */
#include "tools/pack/MarkerSheet.h"

#include <cairo-pdf.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string_view>

#include "ar/MarkerPoseSolver.h"

namespace {

// The three vectors are axis-aligned unit vectors, normal pointing out of the box, and right x up
// always equals -normal. A new or changed face must keep that, or its markers would be laid out
// mirrored.
struct Face {
    const char* name;
    Vector3 normal, right, up;  // up and right as someone facing the face sees them
    const char* upper;          // what the face's upper and lower edges are called
    const char* lower;
};

// In the order that wins ties. The top and the bottom are read with the machine's back up.
const Face kFaces[] = {
    {"front", {0, 0, -1}, {1, 0, 0}, {0, 1, 0}, "top", "bottom"},
    {"top", {0, 1, 0}, {1, 0, 0}, {0, 0, 1}, "back", "front"},
    {"right side", {1, 0, 0}, {0, 0, 1}, {0, 1, 0}, "top", "bottom"},
    {"left side", {-1, 0, 0}, {0, 0, -1}, {0, 1, 0}, "top", "bottom"},
    {"back", {0, 0, 1}, {-1, 0, 0}, {0, 1, 0}, "top", "bottom"},
    {"bottom", {0, -1, 0}, {-1, 0, 0}, {0, 0, 1}, "back", "front"},
};

// Extent of the box along an axis. Taking absolute values lets left and right, or front and back,
// share one formula; the result is a plain side length only because the axes are unit vectors
// along x, y or z.
float Along(Vector3 size, Vector3 axis) {
    return std::abs(axis.x) * size.x + std::abs(axis.y) * size.y + std::abs(axis.z) * size.z;
}

// A point is 1/72 inch and an inch 0.0254 m, so a 0.06 m marker is about 170.08 points wide.
constexpr double kPtPerMetre = 72.0 / 0.0254;
// Cairo stamps the time of drawing into the document (this version ignores a date set in its
// metadata); a fixed one of the same length keeps the cross-reference offsets right and makes
// packing the same sources twice give the same bytes.
void FixCreationDate(std::string& pdf) {
    static constexpr std::string_view kKey = "/CreationDate (", kFixed = "D:20200101000000Z";
    const std::size_t at = pdf.find(kKey);
    if (at == std::string::npos) return;
    // The value is replaced only when it is exactly as long as the fixed one. A missing key, a
    // missing bracket or another length leaves the bytes as they are, since a shift would break
    // the offsets.
    const std::size_t from = at + kKey.size(), to = pdf.find(')', from);
    if (to != std::string::npos && to - from == kFixed.size()) pdf.replace(from, kFixed.size(), kFixed);
}

// Draws the page on any Cairo surface whose user space is points.
void DrawPage(cairo_t* cr, const std::string& modelName, const std::string& target,
              const std::vector<ArMarker>& markers) {
    // The patterns come from the dictionary named in the data set, so what is printed matches what
    // is recorded. The list must not be empty, because the text below reads its first and last
    // ids.
    auto solver = MarkerPoseSolver::Create(MarkerSheet::kDictionary);
    if (!solver) throw std::runtime_error(solver.ErrorText());
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, 18);
    cairo_move_to(cr, 42, 60);
    cairo_show_text(cr, (modelName + " - marker sheet").c_str());
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 10);
    const std::string lines[] = {
        "Target " + target + ", markers " + std::to_string(markers.front().id) + " to " +
            std::to_string(markers.back().id) + ".",
        "Print at 100 % (no page scaling) on plain paper; check that each black square measures",
        "its size below. Cut along the grey frames and stick each marker flat at its place, upright",
        "as printed, where the camera can see it.",
    };
    for (int i = 0; i < 4; ++i) {
        cairo_move_to(cr, 42, 82 + 14 * i);
        cairo_show_text(cr, lines[i].c_str());
    }
    // Two columns of cells below the text.
    const double top = 150, cellW = (MarkerSheet::kPageWidthPt - 84) / 2,
                 cellH = (MarkerSheet::kPageHeightPt - top - 40) / 2;
    // Markers fill the cells row by row: 0 and 1 on top, 2 and 3 below. A cell is about 255.6 by
    // 325.9 points, and the largest marker with its frame takes about 226.8 points across, so
    // neighbours don't touch.
    for (std::size_t i = 0; i < markers.size() && i < 4; ++i) {
        const ArMarker& m = markers[i];
        const double side = m.size * kPtPerMetre;
        const double x = 42 + cellW * double(i % 2) + (cellW - side) / 2;
        const double y = top + cellH * double(i / 2) + 20;
        // The frame to cut along, a cell of white around the marker.
        const double quiet = side / 6;
        cairo_set_source_rgb(cr, 0.6, 0.6, 0.6);
        cairo_set_line_width(cr, 0.5);
        cairo_rectangle(cr, x - quiet, y - quiet, side + 2 * quiet, side + 2 * quiet);
        cairo_stroke(cr);
        const std::vector<std::vector<bool>> bits = solver.Value()->Bits(m.id);
        // The pattern holds only the inner bits; the 2 adds a black border cell on each side. A
        // 4x4 pattern gives 6 cells across, which makes the white margin of side / 6 exactly one
        // cell.
        const int n = int(bits.size()) + 2;
        const double cell = side / n;
        cairo_set_source_rgb(cr, 0, 0, 0);
        // The whole square is filled black first and the set bits are then painted white over it,
        // shifted by one cell so that the border stays black.
        cairo_rectangle(cr, x, y, side, side);
        cairo_fill(cr);
        cairo_set_source_rgb(cr, 1, 1, 1);
        for (int r = 0; r < n - 2; ++r)
            for (int c = 0; c < n - 2; ++c)
                if (bits[r][c]) cairo_rectangle(cr, x + (c + 1) * cell, y + (r + 1) * cell, cell, cell);
        cairo_fill(cr);
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_set_font_size(cr, 10);
        char size[32];
        // The label is rounded to whole millimetres while the square is drawn at its exact size.
        std::snprintf(size, sizeof size, "%.0f mm", m.size * 1000.0);
        cairo_move_to(cr, x - quiet, y + side + quiet + 14);
        cairo_show_text(cr, ("Marker " + std::to_string(m.id) + " (" + size + ")").c_str());
        cairo_move_to(cr, x - quiet, y + side + quiet + 28);
        cairo_show_text(cr, m.place.c_str());
    }
}

// Cairo hands over the PDF in pieces, so each one is added to the end of the string passed as
// closure.
cairo_status_t Append(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

}  // namespace

std::vector<ArMarker> MarkerSheet::Layout(const ArTargetBounds& bounds, int firstId) {
    const Face* best = &kFaces[0];
    float bestArea = -1;
    for (const Face& f : kFaces) {
        const float area = Along(bounds.size, f.right) * Along(bounds.size, f.up);
        // A later face must be more than 0.1 % larger to win, so rounding in the float products
        // can't upset the order of kFaces. The start value of -1 lets the first face in even when
        // its area is zero.
        if (area > bestArea * 1.001f) {
            best = &f;
            bestArea = area;
        }
    }
    const float w = Along(bounds.size, best->right), h = Along(bounds.size, best->up);
    // For a front 0.6 m wide and 0.9 m high, a third of the shorter side is 0.2 m, which is cut to
    // 0.06 m. Then dx is 0.3 - 0.045 = 0.255, so the marker's outer edge lies 0.285 m from the
    // middle, 15 mm inside the face's edge.
    const float size = std::clamp(std::min(w, h) / 3, 0.02f, 0.06f);
    // Inset by a quarter marker, but never past the middle on a face smaller than two markers.
    const float dx = std::max(0.0f, w / 2 - size * 0.75f), dy = std::max(0.0f, h / 2 - size * 0.75f);
    // Half the depth along the normal moves from the middle of the box to the middle of the chosen
    // face, so the markers lie on its surface.
    const Vector3 centre = bounds.centre + best->normal * (Along(bounds.size, best->normal) / 2);
    const struct {
        float sx, sy;
        const char* corner;
    } corners[] = {
        {-1, 1, "top left"}, {1, 1, "top right"}, {1, -1, "bottom right"}, {-1, -1, "bottom left"}};
    std::vector<ArMarker> out;
    // The corners run clockwise from the top left as seen facing the face, and ids follow that
    // order. The corner table needs at least kMarkersPerTarget entries.
    for (int k = 0; k < kMarkersPerTarget; ++k) {
        ArMarker m;
        m.id = firstId + k;
        m.size = size;
        m.position = centre + best->right * (corners[k].sx * dx) + best->up * (corners[k].sy * dy);
        m.right = best->right;
        m.up = best->up;
        // The edge names come from the face, so the first marker on the top reads "top, back left
        // corner" rather than "top, top left corner".
        m.place = std::string(best->name) + ", " + (corners[k].sy > 0 ? best->upper : best->lower) +
                  (corners[k].sx > 0 ? " right" : " left") + " corner";
        out.push_back(m);
    }
    return out;
}

// Replaces both members if they are already there. The face's normal isn't written, as it follows
// from right and up.
void MarkerSheet::AddTo(nlohmann::json& targetData, const std::vector<ArMarker>& markers) {
    targetData["markerDictionary"] = kDictionary;
    nlohmann::json list = nlohmann::json::array();
    auto v = [](Vector3 p) { return nlohmann::json::array({p.x, p.y, p.z}); };
    for (const ArMarker& m : markers)
        list.push_back({{"id", m.id},
                        {"size", m.size},
                        {"position", v(m.position)},
                        {"right", v(m.right)},
                        {"up", v(m.up)},
                        {"place", m.place}});
    targetData["markers"] = std::move(list);
}

std::string MarkerSheet::Pdf(const std::string& modelName, const std::string& target,
                             const std::vector<ArMarker>& markers) {
    std::string bytes;
    cairo_surface_t* surface =
        cairo_pdf_surface_create_for_stream(Append, &bytes, kPageWidthPt, kPageHeightPt);
    cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_TITLE, (modelName + " marker sheet").c_str());
    cairo_t* cr = cairo_create(surface);
    DrawPage(cr, modelName, target, markers);
    cairo_show_page(cr);
    cairo_destroy(cr);
    // Finishing writes the rest of the document through Append, so the bytes are complete only
    // from here on. The status has to be read after this and before the surface is destroyed.
    cairo_surface_finish(surface);
    const cairo_status_t status = cairo_surface_status(surface);
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS)
        throw std::runtime_error(std::string("the marker sheet was not drawn: ") +
                                 cairo_status_to_string(status));
    FixCreationDate(bytes);
    return bytes;
}

std::vector<std::uint8_t> MarkerSheet::Pixels(const std::string& modelName, const std::string& target,
                                              const std::vector<ArMarker>& markers, double dpi, int& width,
                                              int& height) {
    // At 150 dpi the page becomes 1240 x 1754 pixels.
    width = int(std::lround(kPageWidthPt / 72 * dpi));
    height = int(std::lround(kPageHeightPt / 72 * dpi));
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_t* cr = cairo_create(surface);
    // Scales points to pixels, so DrawPage can use the same coordinates as for the PDF.
    cairo_scale(cr, dpi / 72, dpi / 72);
    DrawPage(cr, modelName, target, markers);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    std::vector<std::uint8_t> gray(std::size_t(width) * height);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    // Rows are stride bytes apart, which may be more than width * 4. The page is drawn only in
    // black, white and grey, so one colour byte of each 4-byte pixel is enough for its grey value.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) gray[std::size_t(y) * width + x] = data[y * stride + x * 4 + 1];
    cairo_surface_destroy(surface);
    return gray;
}
