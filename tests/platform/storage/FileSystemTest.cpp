/*
 * Tests file access against real temporary directories, checking both the reported result and what
 * is left on disk. Reads return an optional, so an empty file differs from a failure, and failures
 * describe themselves in the error string. Writes must replace a file whole or leave it alone,
 * which the failed-write and concurrent-reader tests check from two sides. Confine joins names to
 * a root, judging first their spelling and then where existing links lead. Environment variables,
 * the file-size limit and the signal handler belong to the whole process, so tests put them back
 * after use.
 */
#include "storage/FileSystem.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "EnvVar.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

// Sorted because directory order is unspecified. Hidden files are listed too, so a leftover
// temporary shows up even if its name starts with a dot.
std::vector<std::string> Names(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

TEST(FileSystemTest, DataDirectoryFromSettingOrXdgDefault) {
    TempDir dir;
    FileSystem::SetPersistentDataPath(dir / "data");
    EXPECT_TRUE(fs::is_directory(dir / "data"));
    EXPECT_EQ(FileSystem::persistentDataPath(), dir / "data");
    // A leading slash from a name written in the Unity style must not escape the directory.
    EXPECT_EQ(FileSystem::DataFile("/ProductsData.json"), dir / "data/ProductsData.json");
    EXPECT_EQ(FileSystem::DataFile("a/b.json"), dir / "data/a/b.json");

    {
        // Each block's EnvVar objects restore the environment at the closing brace, so no setting
        // leaks into the next block.
        EnvVar xdg("XDG_DATA_HOME", "/srv/xdg");
        EXPECT_EQ(FileSystem::DefaultPersistentDataPath(), fs::path("/srv/xdg/fixlane"));
    }
    {
        // The XDG rules call for absolute paths, so a relative value counts as unset and the
        // default under HOME applies.
        EnvVar xdg("XDG_DATA_HOME", "relative/ignored");
        EnvVar home("HOME", "/home/tech");
        EXPECT_EQ(FileSystem::DefaultPersistentDataPath(), fs::path("/home/tech/.local/share/fixlane"));
    }
    {
        EnvVar xdg("XDG_DATA_HOME", nullptr);
        EnvVar home("HOME", "/home/tech");
        EXPECT_EQ(FileSystem::DefaultPersistentDataPath(), fs::path("/home/tech/.local/share/fixlane"));
    }
}

TEST(FileSystemTest, ReadWriteRoundTrip) {
    TempDir dir;
    // The explicit length keeps all six bytes; built from the literal alone, the string would end
    // at the NUL and hold just "a".
    const std::string binary("a\0b\xff\n\r", 6);
    const fs::path file = dir / "f.bin";
    std::string error;
    ASSERT_TRUE(FileSystem::WriteAllBytes(file, binary, &error)) << error;
    EXPECT_EQ(FileSystem::ReadAllBytes(file), binary);
    EXPECT_TRUE(FileSystem::Exists(file));
    EXPECT_TRUE(FileSystem::FileExists(file));
    EXPECT_FALSE(FileSystem::DirectoryExists(file));

    ASSERT_TRUE(FileSystem::WriteAllBytes(file, ""));
    // Success with no bytes: the optional holds an empty string, not nullopt.
    EXPECT_EQ(FileSystem::ReadAllBytes(file), "");
    const std::string big(3 << 20, 'z');
    ASSERT_TRUE(FileSystem::WriteAllBytes(file, big));
    EXPECT_EQ(FileSystem::ReadAllBytes(file), big);
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"f.bin"});  // no temporary left behind

    // The third argument is the largest size accepted. The file has 3145728 bytes, so a limit one
    // byte lower must refuse it rather than return a shortened result.
    EXPECT_FALSE(FileSystem::ReadAllBytes(file, &error, big.size() - 1));
    EXPECT_NE(error.find("larger than"), std::string::npos);
    EXPECT_FALSE(FileSystem::ReadAllBytes(dir / "missing", &error));
    EXPECT_NE(error.find("missing"), std::string::npos);
    EXPECT_FALSE(FileSystem::ReadAllBytes(dir.path(), &error));  // a directory

    // The directory must exist: writing does not invent folders.
    EXPECT_FALSE(FileSystem::WriteAllBytes(dir / "no/such/dir/f", "x", &error));
    EXPECT_FALSE(fs::exists(dir / "no"));
    EXPECT_FALSE(FileSystem::WriteAllBytes(dir.path(), "x"));  // the target is a directory
    EXPECT_TRUE(fs::is_directory(dir.path()));
}

TEST(FileSystemTest, FailedWriteKeepsTheOldFile) {
    TempDir dir;
    const fs::path file = dir / "prefs.json";
    WriteFile(file, "old contents");
    // A file-size limit makes the write itself fail part-way, as a full disk would.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    // SIGXFSZ would end the process by default. With it ignored, a write past the limit returns an
    // error that WriteAllBytes can report.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    // Lowering just the soft limit lets an unprivileged process raise it again afterwards. The
    // 100000 bytes cannot fit in 4096, so the write fails after it has begun.
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    std::string error;
    const bool ok = FileSystem::WriteAllBytes(file, std::string(100000, 'n'), &error);
    // The limit is lifted before any check runs, so that test output going to a file is not cut
    // off by it.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(ok);
    EXPECT_NE(error.find("cannot write"), std::string::npos) << error;
    EXPECT_EQ(ReadFile(file), "old contents");
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"prefs.json"});
}

TEST(FileSystemTest, ReadersNeverSeeAHalfWrittenFile) {
    TempDir dir;
    const fs::path file = dir / "swap.bin";
    // The two contents differ in letter and length, so a truncated or mixed read equals neither.
    const std::string a(256 * 1024, 'a'), b(128 * 1024, 'b');
    ASSERT_TRUE(FileSystem::WriteAllBytes(file, a));
    std::atomic<bool> done{false};
    std::atomic<int> bad{0};
    std::thread reader([&] {
        while (!done) {
            auto got = FileSystem::ReadAllBytes(file);
            // A failed read counts as bad too: the name must exist throughout, which rules out
            // deleting the old file before the new one is in place.
            if (!got || !(*got == a || *got == b)) ++bad;
        }
    });
    // The file starts as a and the first write is b, so each of the 20 writes really changes the
    // contents.
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(FileSystem::WriteAllBytes(file, i % 2 ? a : b));
    done = true;
    reader.join();
    EXPECT_EQ(bad.load(), 0);
}

TEST(FileSystemTest, DeleteAndDirectories) {
    TempDir dir;
    std::string error;
    // Delete promises that the file is absent afterwards, so a missing one is a success.
    EXPECT_TRUE(FileSystem::Delete(dir / "missing"));
    WriteFile(dir / "f", "x");
    EXPECT_TRUE(FileSystem::Delete(dir / "f"));
    EXPECT_FALSE(fs::exists(dir / "f"));
    fs::create_directory(dir / "d");
    EXPECT_FALSE(FileSystem::Delete(dir / "d", &error));  // a directory is not a file
    EXPECT_TRUE(fs::exists(dir / "d"));

    ASSERT_TRUE(FileSystem::CreateDirectories(dir / "p/q/r"));
    EXPECT_TRUE(FileSystem::DirectoryExists(dir / "p/q/r"));
    EXPECT_TRUE(FileSystem::CreateDirectories(dir / "p/q/r"));  // already there
    WriteFile(dir / "plain", "x");
    EXPECT_FALSE(FileSystem::CreateDirectories(dir / "plain/sub", &error));

    // Recursive delete removes links, never what they point at.
    WriteFile(dir / "outside/keep.txt", "keep");
    WriteFile(dir / "p/q/r/file", "x");
    // The link sits inside the tree to be deleted and points to a folder beside it. Following it
    // would destroy keep.txt.
    fs::create_directory_symlink(dir / "outside", dir / "p/q/link");
    ASSERT_TRUE(FileSystem::DeleteDirectoryRecursive(dir / "p", &error)) << error;
    EXPECT_FALSE(fs::exists(dir / "p"));
    EXPECT_EQ(ReadFile(dir / "outside/keep.txt"), "keep");
    EXPECT_TRUE(FileSystem::DeleteDirectoryRecursive(dir / "p"));  // already gone
    EXPECT_FALSE(FileSystem::DeleteDirectoryRecursive("", &error));
    EXPECT_FALSE(FileSystem::DeleteDirectoryRecursive("/", &error));
    // The parent of the root is the root itself, so this spelling must be refused like a plain
    // "/".
    EXPECT_FALSE(FileSystem::DeleteDirectoryRecursive("/..", &error));
}

TEST(FileSystemTest, ConfineAcceptsOnlyPlainNames) {
    const fs::path root = "/data/root";
    EXPECT_EQ(FileSystem::Confine(root, {"Laptops", "VornBook14", "model.json"}),
              fs::path("/data/root/Laptops/VornBook14/model.json"));
    EXPECT_EQ(FileSystem::Confine(root, {}), root);
    // Dots are refused just when they are the whole name; "..c" and "d.." are ordinary file names.
    EXPECT_EQ(FileSystem::Confine(root, std::vector<std::string>{"a.b", "..c", "d.."}),
              fs::path("/data/root/a.b/..c/d.."));
    // The NUL case needs its explicit length. Passed to the system as a C string, that name would
    // end early and mean "a", a different file from the one checked.
    const std::vector<std::string> bad = {
        "", ".", "..", "a/b", "/abs", "a\\b", std::string("a\0b", 3), "dir/", "/",
    };
    for (const auto& piece : bad) {
        EXPECT_FALSE(FileSystem::IsPlainName(piece)) << piece;
        // Each bad name is tried after a good one and then alone, which also covers both argument
        // types Confine takes.
        EXPECT_FALSE(FileSystem::Confine(root, {std::string_view("ok"), std::string_view(piece)})) << piece;
        EXPECT_FALSE(FileSystem::Confine(root, std::vector<std::string>{piece})) << piece;
    }
}

TEST(FileSystemTest, WritesEveryNameTheFileSystemTakes) {
    TempDir dir;
    // The longest names the file system allows (255 bytes), in one-byte and multi-byte letters.
    std::string twoByte;
    while (twoByte.size() + 2 <= 255) twoByte += "\xc3\xa9";
    // A temporary named by adding a suffix to a 255-byte name would exceed the limit. The two-byte
    // letters fill 254 bytes, where cutting at an odd byte would split a letter. The second write
    // covers replacing a file that already exists.
    for (const std::string& name : {std::string(255, 'n'), std::string(236, 'm'), twoByte}) {
        SCOPED_TRACE(name.size());
        std::string error;
        ASSERT_TRUE(FileSystem::WriteAllBytes(dir / name, "first", &error)) << error;
        ASSERT_TRUE(FileSystem::WriteAllBytes(dir / name, "second", &error)) << error;
        EXPECT_EQ(ReadFile(dir / name), "second");
        EXPECT_EQ(Names(dir.path()), std::vector<std::string>{name});  // no temporary left behind
        fs::remove(dir / name);
    }
}

TEST(FileSystemTest, ReadingAFifoOrDeviceFailsAtOnce) {
    TempDir dir;
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    fs::create_symlink(dir / "fifo", dir / "link-to-fifo");
    // The link shows that the kind of file is judged at its target. /dev/zero opens at once but
    // never ends, so reading to the end would not finish.
    for (const fs::path& p : {dir / "fifo", dir / "link-to-fifo", fs::path("/dev/zero")}) {
        SCOPED_TRACE(p.string());
        // Opening a FIFO for reading waits for a writer; the read must not.
        auto read = std::async(std::launch::async, [p] {
            std::string error;
            auto bytes = FileSystem::ReadAllBytes(p, &error);
            return std::make_pair(bytes.has_value(), error);
        });
        // The read runs on its own thread so that a hang becomes a failure. The future from
        // std::async waits for its thread when destroyed, so returning with the reader still
        // blocked would hang the test as well.
        if (read.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
            // Release the blocked reader so the test can end, then fail.
            std::ofstream unblock(dir / "fifo");
            read.wait();
            FAIL() << "ReadAllBytes blocked";
        }
        auto [ok, error] = read.get();
        EXPECT_FALSE(ok);
        // The wording matters: it shows the file was refused for its kind, not because opening it
        // failed for another reason.
        EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
    }
}

TEST(FileSystemTest, ConfineResolvesLinksAlreadyInsideTheRoot) {
    TempDir dir;
    const fs::path root = dir / "root";
    fs::create_directories(root / "models/inside");
    fs::create_directories(dir / "outside");
    fs::create_directory_symlink(dir / "outside", root / "escape");
    fs::create_directory_symlink(root / "models/inside", root / "models/alias");
    // A relative target is resolved from the link's own folder: from root/models, one step up is
    // root and the next is the temporary directory, giving its outside folder.
    fs::create_directory_symlink("../../outside", root / "models/up");
    // The target is never created, so the link dangles. An existence check that follows links
    // would call it missing, yet creating a file through it would land outside the root.
    fs::create_symlink(dir / "outside/secret", root / "file-link");
    struct Case {
        std::vector<std::string> pieces;
        bool allowed;
    };
    const std::vector<Case> cases = {
        {{"models", "inside", "data.json"}, true},
        {{"models", "alias", "data.json"}, true},  // a link that stays inside is fine
        {{"new", "folder", "file"}, true},         // names that do not exist yet
        {{"escape"}, false},
        {{"escape", "file.json"}, false},
        {{"escape", "deeper", "file.json"}, false},
        {{"models", "up", "file.json"}, false},  // a relative link climbing out
        {{"file-link"}, false},                  // a file link leading out, dangling or not
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pieces.back());
        auto confined = FileSystem::Confine(root, c.pieces);
        EXPECT_EQ(confined.has_value(), c.allowed);
        if (confined) {
            fs::path expected = root;
            for (const auto& piece : c.pieces) expected /= piece;
            // Links are resolved for the decision alone; models/alias/data.json comes back under
            // alias, not under inside.
            EXPECT_EQ(*confined, expected);  // the path as asked for, links left in place
        }
    }
    // A root that is itself reached through a link is judged where it really is.
    fs::create_directory_symlink(root, dir / "root-link");
    // The resolved path lies under root, not root-link, so comparing it with the unresolved root
    // would refuse even this valid name.
    EXPECT_TRUE(FileSystem::Confine(dir / "root-link", {"models", "inside"}));
    EXPECT_FALSE(FileSystem::Confine(dir / "root-link", {"escape", "x"}));
}

}  // namespace
