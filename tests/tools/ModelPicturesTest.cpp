/*
 * Draws a tower of five boxes with chosen parts highlighted and judges the result by colour. Shot
 * sends the parts through the renderer to encoded image bytes and decodes them again, so a test
 * can compare either the bytes or the pixels. The renderer is opened once for the suite at 320 by
 * 240, and the expected pixel counts follow from that size. Fingerprints are compared separately,
 * from the same inputs but without a picture.
 */
#include "tools/pack/ModelPictures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ImageConversion.h"

// Pictures drawn from a model's parts by the headless renderer, checked on pixels.
namespace {

// The three vectors need three values each, as the indexing is unchecked. Passing false for
// inModel marks a part that is not in the standing model, as the bracket below.
MeshPart Box(const std::string& name, std::vector<float> size, std::vector<float> at,
             std::vector<float> colour, bool inModel = true) {
    MeshPart p{};
    p.name = name;
    for (int k = 0; k < 3; ++k) {
        p.size[k] = size[static_cast<std::size_t>(k)];
        p.position[k] = at[static_cast<std::size_t>(k)];
        p.color[k] = colour[static_cast<std::size_t>(k)];
    }
    p.inModel = inModel;
    return p;
}

// A small tower: a case, a cover on its right, a drive and a screw inside, and a bracket that
// only steps show.
std::vector<MeshPart> Tower() {
    // In each of these colours blue is at least as strong as red, so a part in its own colour does
    // not meet the highlight test, which wants red well above blue.
    return {Box("Case", {0.17f, 0.37f, 0.39f}, {0, 0.185f, 0}, {0.29f, 0.33f, 0.38f}),
            Box("Cover", {0.006f, 0.36f, 0.38f}, {0.088f, 0.185f, 0}, {0.65f, 0.69f, 0.73f}),
            Box("Drive", {0.1f, 0.026f, 0.147f}, {0, 0.06f, 0.1f}, {0, 0.67f, 0.76f}),
            Box("Screw", {0.008f, 0.008f, 0.008f}, {-0.012f, 0.3f, -0.1f}, {0.9f, 0.9f, 0.9f}),
            Box("Bracket", {0.105f, 0.03f, 0.15f}, {0, 0.2f, 0.1f}, {0.47f, 0.53f, 0.8f}, false)};
}

// The share of the picture's centre (a fifth of each side) drawn in the highlight's colour: warm,
// bright and far from grey, through whatever faded parts lie in front.
double HighlightShare(const Texture2D& t) {
    int lit = 0, all = 0;
    const auto& px = t.pixels();
    // Multiplying before dividing keeps the integer bounds exact: at 320 by 240 this covers x from
    // 128 to 191 and y from 96 to 143, 3072 pixels.
    for (int y = t.height() * 2 / 5; y < t.height() * 3 / 5; ++y)
        for (int x = t.width() * 2 / 5; x < t.width() * 3 / 5; ++x) {
            const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(t.width()) +
                                   static_cast<std::size_t>(x)) *
                                  4;
            const int r = px[i], g = px[i + 1], b = px[i + 2];
            // The condition adds 1 or 0. A pixel of (200, 150, 60) counts; the drive's own
            // blue-green, with no red, does not.
            lit += r > 110 && r > b + 60 && g > b + 30 && r >= g;
            ++all;
        }
    // A picture without pixels gives 0.0 / 0, which is NaN, and then both the upper and the lower
    // limit checks in the tests fail.
    return static_cast<double>(lit) / all;
}

class ModelPicturesTest : public ::testing::Test {
protected:
    // The suite owns the renderer through a raw static pointer, released here from its smart
    // pointer and deleted in TearDownTestSuite.
    static void SetUpTestSuite() {
        std::string error;
        pictures = ModelPictures::Open(320, 240, &error).release();
        ASSERT_NE(pictures, nullptr) << error;
    }
    static void TearDownTestSuite() {
        delete pictures;
        pictures = nullptr;
    }
    // Failures are recorded with EXPECT and an empty texture is returned, since ASSERT cannot be
    // used in a function with a return value. The encoded bytes are handed out through png before
    // decoding, so they are available even if decoding fails.
    Texture2D Shot(const std::vector<std::string>& lit, bool alone, std::string* png = nullptr) {
        std::string error;
        auto bytes = pictures->Shoot(Tower(), lit, alone, &error);
        EXPECT_TRUE(bytes) << error;
        if (!bytes) return {};
        if (png) *png = *bytes;
        auto tex = ImageConversion::Decode(*bytes);
        EXPECT_NE(tex, nullptr);
        return tex ? *tex : Texture2D{};
    }
    static ModelPictures* pictures;
};
ModelPictures* ModelPicturesTest::pictures = nullptr;

TEST_F(ModelPicturesTest, TheHighlightedPartFillsThePicturesCentre) {
    struct Case {
        const char* what;
        std::vector<std::string> lit;
        bool alone;
    };
    const Case cases[] = {
        {"a drive inside the case, seen through it", {"Drive"}, false},
        {"the cover in front", {"Cover"}, false},
        {"a bracket outside the standing model", {"Bracket"}, false},
        {"the drive alone", {"Drive"}, true},
        {"a screw alone", {"Screw"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Texture2D t = Shot(c.lit, c.alone);
        ASSERT_EQ(t.width(), 320);
        // The same limit holds for a cover 0.38 long and a screw 0.008 across, so the view has to
        // close in on whatever is highlighted.
        EXPECT_GT(HighlightShare(t), 0.9);
    }
    // The whole machine shows no highlight at all.
    EXPECT_LT(HighlightShare(Shot({}, false)), 0.02);
}

TEST_F(ModelPicturesTest, DifferentPartsGiveDifferentPicturesAndTheSamePartTheSameBytes) {
    std::string drive, again, cover;
    Shot({"Drive"}, false, &drive);
    Shot({"Drive"}, false, &again);
    Shot({"Cover"}, false, &cover);
    // Compares the encoded files, so both the drawing and the encoding must be repeatable.
    EXPECT_EQ(drive, again);
    const Texture2D a = *ImageConversion::Decode(drive), b = *ImageConversion::Decode(cover);
    int differing = 0;
    // Adds the differences in red and blue and leaves green out; a pixel counts when the sum
    // exceeds 60.
    for (std::size_t i = 0; i < a.pixels().size(); i += 4)
        differing +=
            std::abs(a.pixels()[i] - b.pixels()[i]) + std::abs(a.pixels()[i + 2] - b.pixels()[i + 2]) > 60;
    // A tenth of the picture, 7680 of its 76800 pixels.
    EXPECT_GT(differing, 320 * 240 / 10) << "the pictures of two parts hardly differ";
    // The two comparisons change one input each: first the highlighted part, then whether it is
    // drawn alone.
    EXPECT_NE(ModelPictures::Fingerprint(Tower(), {"Drive"}, false, 320, 240),
              ModelPictures::Fingerprint(Tower(), {"Cover"}, false, 320, 240));
    EXPECT_NE(ModelPictures::Fingerprint(Tower(), {"Drive"}, false, 320, 240),
              ModelPictures::Fingerprint(Tower(), {"Drive"}, true, 320, 240));
}

TEST_F(ModelPicturesTest, ANameThatIsNoPartIsRefused) {
    std::string error;
    // Shoot reports an unknown name by an empty result and a message that quotes it, instead of
    // drawing the tower without a highlight.
    EXPECT_FALSE(pictures->Shoot(Tower(), {"Flux"}, false, &error));
    EXPECT_NE(error.find("\"Flux\" is no part of the model"), std::string::npos) << error;
}

}  // namespace
