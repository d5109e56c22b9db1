/*
 * Puts the zip writer, reader and extractor through their paces, using archives made by the writer
 * as well as ones assembled or altered byte by byte. Most tests fill a ZipWriter, turn it into
 * bytes through Build, hand those bytes to ZipReader or ZipExtract, and compare the result on disk
 * with what should be there. RawZip supplies odd entry names and ForgeSizes supplies false sizes.
 * ListTree and Snapshot read a folder back, which is how a refused archive is shown to leave
 * nothing behind. The last two tests cover which bytes an in-place reader looks at and how long it
 * holds their owner.
 */
#include "codec/Zip.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

// Zip fields are little-endian, so the low byte goes first: 0x0314 becomes 14 03. Bits above the
// low 16 are dropped. The braces build the string from a list of two chars, so zero bytes are kept
// and the length is 2 for every value.
std::string Le16(unsigned v) {
    return {char(v & 0xFF), char((v >> 8) & 0xFF)};
}
// Low half first, then the high half: 0x04034b50 becomes 50 4b 03 04, the "PK\x03\x04" that
// ForgeSizes searches for.
std::string Le32(std::uint32_t v) {
    return Le16(v & 0xFFFF) + Le16(v >> 16);
}

// The CRC-32 that zip headers carry, worked out bit by bit without a table. The register starts as
// all ones and is inverted on return, so an empty string gives 0.
std::uint32_t Crc32(const std::string& s) {
    std::uint32_t c = 0xFFFFFFFFu;
    // The unsigned type matters: a signed char of 0x80 or more would be sign-extended and flip the
    // upper 24 bits of c as well.
    for (unsigned char b : s) {
        c ^= b;
        // 0u - (c & 1u) is all ones when the low bit is set and 0 when it is not, so the
        // polynomial is mixed in only for a set bit, without a branch.
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return ~c;
}

// A stored (uncompressed) archive written byte by byte, for names no well-behaved writer produces.
std::string RawZip(const std::vector<std::pair<std::string, std::string>>& files) {
    std::string local, central;
    for (const auto& [name, data] : files) {
        // Taken before the entry is appended, so it is where this entry's local header will start.
        // The central record stores it so that a reader can find the entry.
        const std::uint32_t offset = static_cast<std::uint32_t>(local.size());
        // The fields that local and central headers have in common, in format order: version
        // needed, flags, method, time, date, CRC, compressed size, uncompressed size, name length,
        // extra length. Flag 0x0800 marks the name as UTF-8. Method 0 means stored, which is why
        // both sizes are data.size().
        const std::string common = Le16(20) + Le16(0x0800) + Le16(0) + Le16(0) + Le16(0x21) +
                                   Le32(Crc32(data)) + Le32(std::uint32_t(data.size())) +
                                   Le32(std::uint32_t(data.size())) + Le16(unsigned(name.size())) + Le16(0);
        local += Le32(0x04034b50) + common + name + data;
        // The high byte of 0x0314 says the attributes are Unix ones. The file mode then belongs in
        // the upper 16 bits of the external attributes, hence the shift of octal 0100644, a
        // regular file.
        central += Le32(0x02014b50) + Le16(0x0314) + common + Le16(0) + Le16(0) + Le16(0) +
                   Le32(std::uint32_t(0100644) << 16) + Le32(offset) + name;
    }
    // The end record gives the entry count twice, for this disk and in total, then the size and
    // the offset of the central directory. The offset is local.size() because the directory
    // follows the local part directly.
    return local + central + Le32(0x06054b50) + Le16(0) + Le16(0) + Le16(unsigned(files.size())) +
           Le16(unsigned(files.size())) + Le32(std::uint32_t(central.size())) +
           Le32(std::uint32_t(local.size())) + Le16(0);
}

// Finishes the writer and returns the archive. A failed Finish marks the test as failed but does
// not stop it; the caller then goes on with an empty string.
std::string Build(ZipWriter& w) {
    std::string error;
    auto bytes = w.Finish(&error);
    EXPECT_TRUE(bytes) << error;
    return bytes.value_or("");
}

// Rewrites the uncompressed size of every entry (local and central headers) to `size`.
std::string ForgeSizes(std::string zip, std::uint32_t size) {
    // In a local header the uncompressed size lies 22 bytes after the signature. Four bytes
    // replace four, so the offsets in the archive still hold, and the compressed size and CRC stay
    // true. The search goes by byte pattern, not by parsed headers, so the entries' data must not
    // contain a signature themselves.
    for (std::size_t i = 0; (i = zip.find("PK\x03\x04", i)) != std::string::npos; i += 4)
        zip.replace(i + 22, 4, Le32(size));
    // A central record has one more two-byte version field ahead of the shared ones, which moves
    // the size from 22 to 24.
    for (std::size_t i = 0; (i = zip.find("PK\x01\x02", i)) != std::string::npos; i += 4)
        zip.replace(i + 24, 4, Le32(size));
    return zip;
}

// Paths are relative to root and sorted, because directory iteration has no fixed order.
std::vector<fs::path> ListTree(const fs::path& root) {
    std::vector<fs::path> out;
    // A missing root gives the same empty list as an empty folder, so a check with
    // ListTree(...).empty() accepts both.
    if (!fs::exists(root)) return out;
    for (const auto& e : fs::recursive_directory_iterator(root))
        out.push_back(e.path().lexically_relative(root));
    std::sort(out.begin(), out.end());
    return out;
}

// Bytes that hardly compress and can be made again: mt19937 yields a fixed sequence for a seed, so
// a test can call this twice with the same arguments and compare.
std::string Binary(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (auto& c : s) c = char(rng());
    return s;
}

// Everything under `root`: each file with its bytes, each directory as "<dir>", each link as
// "-> target". Two snapshots are equal exactly when the tree was left as it was.
std::map<std::string, std::string> Snapshot(const fs::path& root) {
    std::map<std::string, std::string> out;
    if (!fs::exists(fs::symlink_status(root))) return out;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const std::string rel = it->path().lexically_relative(root).string();
        // The link test has to come first. is_directory() follows links, so a link to a folder
        // would otherwise be recorded as "<dir>" and its target lost from the snapshot.
        if (it->is_symlink())
            out[rel] = "-> " + fs::read_symlink(it->path()).string();
        else if (it->is_directory())
            out[rel] = "<dir>";
        else
            out[rel] = ReadFile(it->path());
    }
    return out;
}

// Takes one archive through reading, extraction to a new folder, extraction over an existing one
// and extraction from a file. The entries differ on purpose: short text, a large block, stored
// data, an empty file under nested folders, a bare directory and a name outside ASCII.
TEST(ZipTest, WriterReaderAndExtractRoundTrip) {
    const std::string blob = Binary(100000, 3);
    ZipWriter w;
    w.Add("readme.txt", "hello");
    w.Add("data/blob.bin", blob);
    w.Add("data/stored.bin", "stored bytes", false);
    w.Add("data/deep/er/empty.txt", "");
    w.AddDirectory("empty-dir/");
    w.Add("ünïcode name.txt", "u");
    std::string zip = Build(w);

    std::string error;
    auto reader = ZipReader::Open(zip, &error);
    ASSERT_TRUE(reader) << error;
    // Entries come back in the order they were added, which the indexes below rely on. The
    // directory counts as an entry here.
    ASSERT_EQ(reader->entries().size(), 6u);
    EXPECT_EQ(reader->entries()[1].name, "data/blob.bin");
    EXPECT_EQ(reader->entries()[1].size, blob.size());
    EXPECT_TRUE(reader->entries()[4].isDirectory);
    EXPECT_FALSE(reader->entries()[0].isSymlink);
    EXPECT_EQ(reader->Read("data/blob.bin", 1 << 20), blob);
    EXPECT_EQ(reader->Read("data/stored.bin", 100), "stored bytes");
    EXPECT_FALSE(reader->Read("missing", 100, &error));
    EXPECT_NE(error.find("no entry"), std::string::npos);
    // The limit is inclusive: with 100000 bytes of content, 99999 is refused and, two lines
    // further down, exactly 100000 is accepted.
    EXPECT_FALSE(reader->Read("data/blob.bin", blob.size() - 1, &error));
    EXPECT_NE(error.find("larger than"), std::string::npos) << error;
    EXPECT_EQ(reader->Read("data/blob.bin", blob.size()), blob);

    TempDir dir;
    auto result = ZipExtract::ExtractTo(zip, dir / "out");
    ASSERT_TRUE(result.ok) << result.error;
    // Five files from six entries: empty-dir/ is created on disk but not listed, since files names
    // only what was written as a file. The order is that of the archive.
    EXPECT_EQ(result.files.size(), 5u);
    EXPECT_EQ(result.files[1], dir / "out" / "data/blob.bin");
    EXPECT_EQ(ReadFile(dir / "out/readme.txt"), "hello");
    EXPECT_EQ(ReadFile(dir / "out/data/blob.bin"), blob);
    EXPECT_EQ(ReadFile(dir / "out/data/deep/er/empty.txt"), "");
    EXPECT_EQ(ReadFile(dir / "out/ünïcode name.txt"), "u");
    EXPECT_TRUE(fs::is_directory(dir / "out/empty-dir"));

    // Extracting again over the same folder replaces the files.
    WriteFile(dir / "out/readme.txt", "changed");
    ASSERT_TRUE(ZipExtract::ExtractTo(zip, dir / "out").ok);
    EXPECT_EQ(ReadFile(dir / "out/readme.txt"), "hello");

    // The same archive from disk.
    WriteFile(dir / "a.zip", zip);
    auto fromFile = ZipExtract::ExtractFileTo(dir / "a.zip", dir / "file-out");
    ASSERT_TRUE(fromFile.ok) << fromFile.error;
    EXPECT_EQ(ReadFile(dir / "file-out/data/blob.bin"), blob);
    EXPECT_FALSE(ZipExtract::ExtractFileTo(dir / "missing.zip", dir / "x").ok);

    // An empty archive is valid and extracts nothing.
    ZipWriter none;
    auto empty = ZipExtract::ExtractTo(Build(none), dir / "none");
    EXPECT_TRUE(empty.ok) << empty.error;
    EXPECT_TRUE(empty.files.empty());
}

TEST(ZipTest, RefusesHostileEntryNamesWithoutWritingAnything) {
    struct Case {
        std::string name;
        std::string reason;
    };
    // Each reason is a fragment looked for in the error text. "a/.." is refused although it
    // resolves to the target itself, so the rule is about the segment and not about where the path
    // ends up. The backslash and drive letter names are refused on every platform the test runs
    // on.
    const std::vector<Case> cases = {
        {"/etc/passwd", "absolute path"},
        {"../up.txt", "'..' segment"},
        {"a/../../up.txt", "'..' segment"},
        {"a/..", "'..' segment"},
        {"..", "'..' segment"},
        {"a\\..\\..\\win.txt", "backslash"},
        {"C:/windows.txt", "drive letter"},
        {"c:relative.txt", "drive letter"},
        {"", "empty name"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        // A good entry first: it must not be written either, the archive is refused as a whole.
        std::string zip = RawZip({{"good.txt", "fine"}, {c.name, "evil"}});
        auto result = ZipExtract::ExtractTo(zip, dir / "out");
        EXPECT_FALSE(result.ok) << c.name;
        EXPECT_NE(result.error.find(c.reason), std::string::npos) << c.name << " -> " << result.error;
        EXPECT_TRUE(ListTree(dir.path()).size() <= 1) << c.name;  // at most the empty target
        EXPECT_TRUE(ListTree(dir / "out").empty()) << c.name;
        EXPECT_TRUE(result.files.empty());
    }
    // libzip hands names over as C strings with any NUL turned into a space, so a NUL can only reach
    // the checker directly.
    EXPECT_EQ(ZipExtract::CheckEntryName(std::string("a\0b", 3)), "NUL in name");
    // An empty result means the name is accepted. Two dots within a longer segment, as in "b..c"
    // or "..d", are ordinary characters.
    EXPECT_EQ(ZipExtract::CheckEntryName("a/b..c/..d"), "");
    // A trailing slash is how a directory entry is written, so it must not be taken for an empty
    // last segment.
    EXPECT_EQ(ZipExtract::CheckEntryName("dir/"), "");
}

// Links are covered from both sides: as an entry in the archive, as a folder link already inside
// the target, and as a file link where an entry is to be written. The first two make the
// extraction fail; the third does not.
TEST(ZipTest, RefusesSymlinkEntriesAndLinksAlreadyOnDisk) {
    {
        TempDir dir;
        ZipWriter w;
        w.Add("a.txt", "a");
        w.AddSymlink("link", "/etc");
        // Open works on its own copy, so the temporary string returned by Build may end with this
        // statement.
        auto reader = ZipReader::Open(Build(w));
        ASSERT_TRUE(reader);
        EXPECT_TRUE(reader->entries()[1].isSymlink);
        auto result = ZipExtract::ExtractFrom(*reader, dir / "out", {});
        EXPECT_FALSE(result.ok);
        EXPECT_NE(result.error.find("symbolic link"), std::string::npos) << result.error;
        // a.txt comes before the link in the archive and is harmless by itself, yet it must be
        // absent too.
        EXPECT_TRUE(ListTree(dir / "out").empty());
    }
    {
        // A directory link inside the target must not carry an entry outside it.
        TempDir dir;
        fs::create_directories(dir / "out");
        fs::create_directories(dir / "outside");
        fs::create_directory_symlink(dir / "outside", dir / "out/link");
        ZipWriter w;
        w.Add("first.txt", "1");
        // The name alone is acceptable. It leads outside only because of the link on disk, so
        // checking names is not enough and the target's folders must be looked at as well.
        w.Add("link/evil.txt", "evil");
        auto result = ZipExtract::ExtractTo(Build(w), dir / "out");
        EXPECT_FALSE(result.ok);
        EXPECT_NE(result.error.find("inside the target"), std::string::npos) << result.error;
        EXPECT_TRUE(ListTree(dir / "outside").empty());
        EXPECT_FALSE(fs::exists(dir / "out/first.txt"));  // what was written is taken back
    }
    {
        // A file link at an entry's place is replaced, not written through.
        TempDir dir;
        fs::create_directories(dir / "out");
        WriteFile(dir / "secret", "keep");
        fs::create_symlink(dir / "secret", dir / "out/file.txt");
        ZipWriter w;
        w.Add("file.txt", "new");
        auto result = ZipExtract::ExtractTo(Build(w), dir / "out");
        ASSERT_TRUE(result.ok) << result.error;
        EXPECT_EQ(ReadFile(dir / "secret"), "keep");
        EXPECT_FALSE(fs::is_symlink(dir / "out/file.txt"));
        EXPECT_EQ(ReadFile(dir / "out/file.txt"), "new");
    }
}

// Each case lowers one limit, or none for the ratio, and leaves the rest at their defaults. The
// expected text then shows that the intended limit stopped the extraction and not another one.
TEST(ZipTest, EnforcesCountSizeAndRatioLimits) {
    struct Case {
        std::string what;
        std::string zip;
        ZipLimits limits;
        std::string reason;
    };
    ZipWriter four;
    for (int i = 0; i < 4; ++i) four.Add("f" + std::to_string(i), "x");
    ZipWriter big;
    // 2000 bytes against a limit of 1999, so the entry is over by a single byte.
    big.Add("big.bin", Binary(2000, 1));
    ZipWriter pair;
    // Neither entry exceeds 1500 bytes, but together they make 2000. Only a sum kept across
    // entries can catch this.
    pair.Add("a.bin", Binary(1000, 1));
    pair.Add("b.bin", Binary(1000, 2));
    // Declared sizes say 100 bytes; the data inflates to far more.
    ZipWriter liar;
    liar.Add("small.txt", "ok");
    // 4 MiB of zeros shrink to a few KiB. With both entries then claiming 100 bytes, the declared
    // sizes fit under the 1 MiB limits, so the limits must also be applied to the bytes as they
    // are inflated.
    liar.Add("liar.bin", std::string(4 << 20, '\0'));
    const std::string forged = ForgeSizes(Build(liar), 100);
    ZipWriter bomb;
    // Zeros deflate by roughly a thousand to one, far beyond the 200 named in the expected error.
    // The sizes here are honest, so it is the ratio that has to stop this entry.
    bomb.Add("bomb.bin", std::string(20 << 20, '\0'));

    // Starts from the default limits and applies one edit, so a case shows just the value it is
    // about.
    auto limits = [](auto edit) {
        ZipLimits l;
        edit(l);
        return l;
    };
    const std::vector<Case> cases = {
        {"entry count", Build(four), limits([](ZipLimits& l) { l.maxEntries = 3; }),
         "4 entries, more than 3"},
        {"entry size", Build(big), limits([](ZipLimits& l) { l.maxEntryBytes = 1999; }),
         "larger than 1999 bytes"},
        {"total size", Build(pair), limits([](ZipLimits& l) { l.maxTotalBytes = 1500; }),
         "archive is larger than 1500"},
        {"forged entry size", forged, limits([](ZipLimits& l) { l.maxEntryBytes = 1 << 20; }),
         "larger than 1048576 bytes"},
        {"forged total size", forged, limits([](ZipLimits& l) { l.maxTotalBytes = 1 << 20; }),
         "archive is larger than 1048576"},
        {"compression ratio", Build(bomb), ZipLimits{}, "expands more than 200 times"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        auto result = ZipExtract::ExtractTo(c.zip, dir / "out", c.limits);
        EXPECT_FALSE(result.ok) << c.what;
        EXPECT_NE(result.error.find(c.reason), std::string::npos) << c.what << " -> " << result.error;
        EXPECT_TRUE(ListTree(dir / "out").empty()) << c.what;  // no partial or temporary file left
    }
    // Within the limits the same archives extract.
    TempDir dir;
    // The total is exactly 2000 bytes, so this also shows that reaching the limit is allowed and
    // only passing it is refused.
    EXPECT_TRUE(
        ZipExtract::ExtractTo(Build(pair), dir / "pair", limits([](ZipLimits& l) { l.maxTotalBytes = 2000; }))
            .ok);
}

TEST(ZipTest, CorruptArchivesGiveErrors) {
    ZipWriter w;
    w.Add("one.txt", "first entry");
    w.Add("two.bin", Binary(5000, 9));
    const std::string good = Build(w);
    std::string flipped = good;
    // 7 is the length of "two.bin". find returns the first occurrence, which is in the local
    // header, as the central directory comes later; the data follows the name there. The 5000
    // random bytes hardly shrink, so 100 bytes further on is still within them.
    flipped[good.find("two.bin") + 7 + 100] ^= 0x55;  // inside the second entry's data
    // Cutting the archive in half loses the central directory. Cutting 10 bytes leaves the
    // directory whole but breaks the 22-byte end record that leads to it.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"empty", ""},
        {"noise", Binary(3000, 4)},
        {"truncated", good.substr(0, good.size() / 2)},
        {"no end record", good.substr(0, good.size() - 10)},
        {"damaged data", flipped},
    };
    for (const auto& [what, bytes] : cases) {
        TempDir dir;
        auto result = ZipExtract::ExtractTo(bytes, dir / "out");
        EXPECT_FALSE(result.ok) << what;
        EXPECT_FALSE(result.error.empty()) << what;
        // In the damaged case one.txt is intact and comes first, so an empty target also shows
        // that a later failure takes earlier files with it.
        EXPECT_TRUE(ListTree(dir / "out").empty()) << what;
    }
    std::string error;
    // The bytes begin with a local header signature but have no directory behind them, so a look
    // at the first four bytes would not be enough to reject them.
    EXPECT_FALSE(ZipReader::Open("PK\x03\x04 not really", &error));
    EXPECT_FALSE(error.empty());
}

TEST(ZipTest, AFailedExtractionLeavesTheTargetExactlyAsItWas) {
    // The target already holds a package: files the archive replaces, files it does not name, a
    // folder the archive adds to.
    auto seed = [](const fs::path& out) {
        WriteFile(out / "readme.txt", "old readme");
        WriteFile(out / "keep.txt", "not in the archive");
        WriteFile(out / "data/old.bin", "old data");
        WriteFile(out / "clash/inside.txt", "a folder where the archive has a file");
    };
    struct Case {
        std::string what;
        std::string zip;
        ZipLimits limits;
        std::string reason;
    };
    auto limits = [](auto edit) {
        ZipLimits l;
        edit(l);
        return l;
    };
    // Each archive first replaces readme.txt and adds to data/, then fails.
    ZipWriter damaged;
    damaged.Add("readme.txt", "new readme");
    damaged.Add("data/new.bin", "new data");
    damaged.Add("data/broken.bin", Binary(5000, 9));
    std::string flipped = Build(damaged);
    // 15 is the length of "data/broken.bin", so the changed byte lies 100 past the name, within
    // the last entry's data. The two entries before it stay readable.
    flipped[flipped.find("data/broken.bin") + 15 + 100] ^= 0x55;
    // Every entry says 10 bytes; the last one inflates to far more.
    ZipWriter oversized;
    // "new readme" and "new data!!" are exactly 10 bytes each, so the forged size is true for
    // them. The failure therefore comes at big.bin, whose 3000 bytes pass the limit of 2000.
    oversized.Add("readme.txt", "new readme");
    oversized.Add("data/new.bin", "new data!!");
    oversized.Add("data/big.bin", Binary(3000, 1));
    ZipWriter clash;
    clash.Add("readme.txt", "new readme");
    clash.Add("data/new.bin", "new data");
    // On disk clash is a folder with a file in it, so putting a file in its place would destroy
    // content the archive does not name.
    clash.Add("clash", "a file where the target has a folder");
    ZipWriter underFile;
    underFile.Add("readme.txt", "new readme");
    // The entry needs a folder called keep.txt, but the target has a file of that name.
    underFile.Add("keep.txt/inner.txt", "below what is a file on disk");
    const std::vector<Case> cases = {
        {"damaged entry", flipped, ZipLimits{}, "data/broken.bin"},
        {"entry over the size limit", ForgeSizes(Build(oversized), 10),
         limits([](ZipLimits& l) { l.maxEntryBytes = 2000; }), "larger than 2000 bytes"},
        {"file where the target has a folder", Build(clash), ZipLimits{}, "clash"},
        {"entry below a file", Build(underFile), ZipLimits{}, "keep.txt/inner.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        seed(dir / "out");
        // Taken of the parent and not of out itself, so that anything left beside the target would
        // show up as a difference too.
        const auto before = Snapshot(dir.path());
        auto result = ZipExtract::ExtractTo(c.zip, dir / "out", c.limits);
        EXPECT_FALSE(result.ok);
        EXPECT_TRUE(result.files.empty());
        EXPECT_NE(result.error.find(c.reason), std::string::npos) << result.error;
        // Nothing replaced, nothing removed, nothing added, and no working folder left beside it.
        EXPECT_EQ(Snapshot(dir.path()), before);
    }

    // A target that did not exist is not left behind by a failed extraction.
    TempDir dir;
    // The archive holds two good entries before the damaged one. An empty parent means that
    // neither they nor the target folder made for them remain.
    EXPECT_FALSE(ZipExtract::ExtractTo(flipped, dir / "fresh").ok);
    EXPECT_TRUE(Snapshot(dir.path()).empty());
}

TEST(ZipTest, ASuccessfulExtractionReplacesWhatItNamesAndKeepsTheRest) {
    TempDir dir;
    WriteFile(dir / "out/readme.txt", "old readme");
    WriteFile(dir / "out/keep.txt", "not in the archive");
    WriteFile(dir / "out/data/old.bin", "old data");
    ZipWriter w;
    w.Add("readme.txt", "new readme");
    w.Add("data/new.bin", "new data");
    w.AddDirectory("empty/");
    auto result = ZipExtract::ExtractTo(Build(w), dir / "out");
    ASSERT_TRUE(result.ok) << result.error;
    // Only the files of this archive are listed, in archive order: not the directory empty/, and
    // not keep.txt or old.bin, which were there before.
    EXPECT_EQ(result.files, (std::vector<fs::path>{dir / "out/readme.txt", dir / "out/data/new.bin"}));
    const std::map<std::string, std::string> expected = {
        {"out", "<dir>"},       {"out/readme.txt", "new readme"}, {"out/keep.txt", "not in the archive"},
        {"out/data", "<dir>"},  {"out/data/old.bin", "old data"}, {"out/data/new.bin", "new data"},
        {"out/empty", "<dir>"},
    };
    EXPECT_EQ(Snapshot(dir.path()), expected);  // no working folder left beside the target

    // Into a target that does not exist yet, below folders that do not exist either.
    auto fresh = ZipExtract::ExtractTo(Build(w), dir / "new/deeper/out");
    ASSERT_TRUE(fresh.ok) << fresh.error;
    EXPECT_EQ(ReadFile(dir / "new/deeper/out/data/new.bin"), "new data");
    // The five are out, readme.txt, data, data/new.bin and empty. A leftover working folder would
    // make it more.
    EXPECT_EQ(Snapshot(dir / "new/deeper").size(), 5u);
}

}  // namespace

// OpenInPlace reads the caller's bytes where they are; Open works on its own copy. A stored entry's
// bytes changed after opening show which one each reader reads from.
TEST(ZipTest, InPlaceReaderReadsTheCallersBytesAndTheCopyingOneDoesNot) {
    ZipWriter w;
    // Stored, not compressed, so that the text appears literally in the archive and can be found
    // and overwritten below.
    w.Add("stored.txt", "original", /*compress=*/false);
    w.Add("packed.bin", Binary(200000, 3));
    std::string bytes = Build(w);
    // With a null owner the reader keeps nothing alive: bytes has to outlive it and must not be
    // reallocated while it is in use.
    auto inPlace = ZipReader::OpenInPlace(bytes, nullptr);
    auto copying = ZipReader::Open(bytes);
    ASSERT_TRUE(inPlace && copying);
    const std::size_t at = bytes.find("original");
    ASSERT_NE(at, std::string::npos);
    // Eight bytes replace eight, so nothing moves and the headers still fit. Only the content no
    // longer agrees with its CRC.
    bytes.replace(at, 8, "replaced");
    struct Case {
        const char* name;
        const ZipReader* reader;
        const char* text;
    };
    for (const Case& c : {Case{"in place", inPlace.get(), "replaced"}, Case{"copy", copying.get(), "original"}}) {
        SCOPED_TRACE(c.name);
        std::string error;
        // The CRC is the archive's own; only the copy's still matches it.
        auto text = c.reader->Read("stored.txt", 100, &error);
        if (std::string(c.text) == "original") {
            ASSERT_TRUE(text) << error;
            EXPECT_EQ(*text, c.text);
        } else {
            // Here the failure is the proof: a reader that had kept the old bytes would have
            // matched the CRC and returned "original".
            EXPECT_FALSE(text) << "read the bytes as they were at opening";
        }
        // This entry was not touched, so both readers must return it, the in-place one even after
        // its failed read.
        auto packed = c.reader->Read("packed.bin", 1 << 20, &error);
        ASSERT_TRUE(packed) << error;
        EXPECT_EQ(*packed, Binary(200000, 3));
    }
}

TEST(ZipTest, InPlaceReaderKeepsItsOwnerAlive) {
    ZipWriter w;
    w.Add("a.txt", "alpha");
    auto owned = std::make_shared<std::string>(Build(w));
    // A weak_ptr watches the string without sharing ownership, so it expires as soon as the last
    // real owner lets go.
    std::weak_ptr<std::string> watch = owned;
    // Must be taken before owned is moved away on the next line. The view points at the string's
    // own storage, which does not move with the shared_ptr.
    std::string_view view = *owned;
    auto reader = ZipReader::OpenInPlace(view, std::move(owned));
    ASSERT_TRUE(reader);
    EXPECT_FALSE(watch.expired());
    auto text = reader->Read("a.txt", 100);
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, "alpha");
    // The reader held the last share, so dropping it has to free the string. A share kept anywhere
    // else would fail the next check.
    reader.reset();
    EXPECT_TRUE(watch.expired());
    std::string error;
    // An empty view is refused with a null reader and a reason, instead of giving a reader without
    // entries.
    EXPECT_EQ(ZipReader::OpenInPlace({}, nullptr, &error), nullptr);
    EXPECT_NE(error.find("no bytes"), std::string::npos) << error;
}
