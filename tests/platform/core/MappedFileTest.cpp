/*
 * Checks that MappedFile gives exactly the bytes of a file or an error naming the path, and that
 * an open one keeps its content when another file takes over the name.
 */
#include "core/MappedFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

TEST(MappedFileTest, GivesTheFilesBytesOrSaysWhyNot) {
    testsupport::TempDir dir;
    std::string big(3 << 20, '\0');
    // i * 7 alone repeats every 256 bytes, which would make all 4096-byte pages alike. Adding i /
    // 4093 makes neighbouring pages differ, so a misplaced page would be noticed.
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 + i / 4093);
    testsupport::WriteFile(dir / "big.bin", big);
    testsupport::WriteFile(dir / "empty.bin", "");
    fs::create_directory(dir / "folder");
    struct Case {
        std::string name;
        fs::path path;
        std::string bytes;  // when it opens
        std::string error;  // part of the text when it does not
    };
    const Case cases[] = {
        {"a file", dir / "big.bin", big, ""},
        {"an empty file", dir / "empty.bin", "", ""},
        {"a missing file", dir / "missing.bin", "", "cannot open"},
        {"a folder", dir / "folder", "", "not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto file = MappedFile::Open(c.path);
        // An empty error marks a case that must open; the empty file is one of these, with size 0.
        if (!c.error.empty()) {
            ASSERT_FALSE(file);
            EXPECT_NE(file.ErrorText().find(c.error), std::string::npos) << file.ErrorText();
            EXPECT_NE(file.ErrorText().find(c.path.string()), std::string::npos) << file.ErrorText();
            continue;
        }
        ASSERT_TRUE(file) << file.ErrorText();
        EXPECT_EQ(file.Value()->size(), c.bytes.size());
        // Compared inside EXPECT_TRUE so that a mismatch does not print 3 MiB of bytes.
        EXPECT_TRUE(file.Value()->bytes() == c.bytes);
    }
}

TEST(MappedFileTest, KeepsTheBytesItOpenedWhenTheFileIsReplaced) {
    testsupport::TempDir dir;
    testsupport::WriteFile(dir / "pkg.bin", "first version");
    auto file = MappedFile::Open(dir / "pkg.bin");
    ASSERT_TRUE(file) << file.ErrorText();
    EXPECT_TRUE(file.Value()->mapped());
    // How downloads replace a file: a complete new one renamed over it.
    testsupport::WriteFile(dir / "pkg.new", "second version, longer");
    // The rename only points the name at another file. The mapping still refers to the old one,
    // which the system keeps until it is unmapped.
    fs::rename(dir / "pkg.new", dir / "pkg.bin");
    EXPECT_EQ(file.Value()->bytes(), "first version");
}

}  // namespace
