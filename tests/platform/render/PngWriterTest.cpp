/*
 * Runs the PNG writer over a table of one good target and three bad ones in a temporary folder.
 * The written picture is read back through the image decoder and compared byte for byte, while the
 * failures are told apart by how their error text begins.
 */
#include <gtest/gtest.h>

#include <string>

#include "RenderFixture.h"
#include "engine/ImageConversion.h"
#include "render/RenderSurface.h"
#include "support/TestSupport.h"

// Screenshots are written whole, into folders made on the way, or not at all with the reason.
namespace rendertest {
namespace {

TEST(ScreenshotFile, IsWrittenWholeOrTheReasonGiven) {
    testsupport::TempDir dir;
    // This plain file stands where the third case needs a folder, so making the parent of
    // a-file/shot.png has to fail.
    testsupport::WriteFile(dir / "a-file", "not a folder");
    Texture2D picture(3, 2);
    picture.mutablePixels()[0] = 200;
    picture.mutablePixels()[3] = 255;
    struct Case {
        const char* name;
        Texture2D pixels;
        std::string path;
        const char* error;  // what the reason starts with; null when it is written
    };
    const Case cases[] = {
        {"into folders made on the way", picture, (dir / "new" / "deeper" / "shot.png").string(), nullptr},
        {"an empty picture", Texture2D(), (dir / "empty.png").string(), "cannot encode the screenshot"},
        {"under a file", picture, (dir / "a-file" / "shot.png").string(), "cannot make the folder for"},
        {"onto a folder", picture, dir.str(), "cannot write"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto written = RenderSurface::WritePng(c.pixels, c.path);
        if (!c.error) {
            ASSERT_TRUE(written) << written.ErrorText();
            auto back = ImageConversion::Decode(testsupport::ReadFile(c.path));
            ASSERT_TRUE(back);
            EXPECT_EQ(back->pixels(), picture.pixels());
            continue;
        }
        ASSERT_FALSE(written);
        // Searching backwards from position 0 can match only at the start, so a result of 0 means
        // the text begins with the expected reason; whatever follows it is left open.
        EXPECT_EQ(written.ErrorText().rfind(c.error, 0), 0u) << written.ErrorText();
    }
}

}  // namespace
}  // namespace rendertest
