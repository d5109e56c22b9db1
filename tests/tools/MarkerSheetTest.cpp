/*
 * Checks where markers are laid out on a machine's bounding box and what the sheet made from them
 * contains. The first test runs the layout alone over boxes of different shapes. The second sends
 * one layout through both outputs, the PDF and a raster of the same page, and has the tracker's
 * detector read the raster back. Lengths are in metres until that last comparison turns them into
 * pixels.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "ar/MarkerPoseSolver.h"
#include "tools/pack/MarkerSheet.h"

namespace {

TEST(MarkerSheet, MarkersGoNearTheCornersOfTheLargestFace) {
    struct Case {
        const char* what;
        ArTargetBounds bounds;
        const char* face;
        Vector3 normal;
        // Side of the marker's black square.
        float size;
    } cases[] = {
        {"a tower: its right side, where the cover opens",
         {{0, 0.185f, 0}, {0.17f, 0.37f, 0.39f}},
         "right side",
         {1, 0, 0},
         0.06f},
        {"a laptop base: its top", {{0, 0.01f, 0}, {0.34f, 0.02f, 0.23f}}, "top", {0, 1, 0}, 0.06f},
        {"a square box: the front wins the tie", {{0, 0, 0}, {0.3f, 0.3f, 0.3f}}, "front", {0, 0, -1}, 0.06f},
        {"a small board: smaller markers",
         {{0, 0, 0}, {0.004f, 0.09f, 0.12f}},
         "right side",
         {1, 0, 0},
         0.03f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The second argument is the first marker's id, so the four markers carry 8, 9, 10 and 11.
        const std::vector<ArMarker> markers = MarkerSheet::Layout(c.bounds, 8);
        ASSERT_EQ(markers.size(), 4u);
        for (int k = 0; k < 4; ++k) {
            const ArMarker& m = markers[k];
            EXPECT_EQ(m.id, 8 + k);
            EXPECT_NEAR(m.size, c.size, 1e-6);
            EXPECT_EQ(m.place.rfind(c.face, 0), 0u) << m.place;
            // On the face, facing out, and inside its edges.
            const Vector3 facing = Vector3::Cross(m.up, m.right);
            // The order of the product matters: up (0, 1, 0) crossed with right (1, 0, 0) gives
            // (0, 0, -1), the front's normal, and the reverse order would point into the machine.
            EXPECT_LT((facing - c.normal).Length(), 1e-6f) << "faces out of the machine";
            const Vector3 half = c.bounds.size * 0.5f;
            for (const Vector3& corner : m.Corners()) {
                const Vector3 d = corner - c.bounds.centre;
                EXPECT_LE(std::abs(d.x), half.x + 1e-5f);
                EXPECT_LE(std::abs(d.y), half.y + 1e-5f);
                EXPECT_LE(std::abs(d.z), half.z + 1e-5f);
                // Keeps each corner in the plane of the face: for the tower the half size along x
                // is 0.085, so a corner must lie 0.085 from the centre. The absolute values keep
                // the expected depth positive for a normal such as (0, 0, -1).
                EXPECT_NEAR(Vector3::Dot(d, c.normal),
                            Vector3::Dot(half, Vector3{std::abs(c.normal.x), std::abs(c.normal.y),
                                                       std::abs(c.normal.z)}),
                            1e-5f);
            }
        }
        EXPECT_NE(markers[0].position, markers[2].position);
    }
}

TEST(MarkerSheet, ThePrintedPageShowsEveryMarkerAtItsSize) {
    const std::vector<ArMarker> markers = MarkerSheet::Layout({{0, 0.185f, 0}, {0.17f, 0.37f, 0.39f}}, 4);
    const std::string pdf = MarkerSheet::Pdf("Ardrel desktop", "Ardrel_Chassis", markers);
    EXPECT_EQ(pdf.rfind("%PDF-", 0), 0u);
    EXPECT_NE(pdf.find("%%EOF"), std::string::npos);
    // Drawn again a moment later, the same bytes: repacking leaves the sheet as it was.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    // PDF dates count whole seconds, so the wait of 1.1 s would expose a creation time written
    // into the file.
    EXPECT_TRUE(MarkerSheet::Pdf("Ardrel desktop", "Ardrel_Chassis", markers) == pdf);

    // The same page printed at 150 dpi and looked at by the tracker's own detector.
    int w = 0, h = 0;
    const double dpi = 150;
    const std::vector<std::uint8_t> page =
        MarkerSheet::Pixels("Ardrel desktop", "Ardrel_Chassis", markers, dpi, w, h);
    // A4 at 150 dpi: 210 / 25.4 * 150 is 1240 and 297 / 25.4 * 150 is 1754, rounded.
    EXPECT_EQ(w, 1240);
    EXPECT_EQ(h, 1754);
    auto solver = MarkerPoseSolver::Create(MarkerSheet::kDictionary);
    ASSERT_TRUE(solver) << solver.ErrorText();
    std::map<int, double> sides;
    for (const auto& d : solver.Value()->Detect(page.data(), w, h))
        sides[d.id] = (d.corners[1] - d.corners[0]).Length();
    // Sides are keyed by id, so this counts distinct ids and a stray detection with another id
    // fails too.
    ASSERT_EQ(sides.size(), 4u);
    for (const ArMarker& m : markers) {
        SCOPED_TRACE(m.id);
        ASSERT_TRUE(sides.count(m.id));
        // A marker of 0.06 m should measure 0.06 / 0.0254 * 150, about 354 pixels.
        EXPECT_NEAR(sides[m.id], m.size / 0.0254 * dpi, 2.0) << "pixels across the black square";
    }
}

}  // namespace
