// The programs as a user gets them: installed into a prefix with `cmake --install`, and packed as
// .deb packages and unpacked into a scratch root, then run from there.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/ServiceFixture.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

// The status starts at -1, so an Output that was never filled in doesn't look like a successful
// run.
struct Output {
    int status = -1;
    std::string out, err;
};

// Collects stdout and stderr separately, since the tests compare version output exactly on one and
// search the log on the other. The options point into the local Output, so the run has to be over
// before it is returned.
Output RunIn(const std::vector<std::string>& argv, const fs::path& cwd = {}, double seconds = 600) {
    Output o;
    testsupport::RunOptions options;
    options.out = &o.out;
    options.err = &o.err;
    options.cwd = cwd;
    // The installed program has to find its assets by itself.
    options.unset = {"FIXLANE_ASSET_DIR"};
    options.seconds = seconds;
    o.status = testsupport::RunWith(argv, options);
    return o;
}

// Runs the program under `bin` headless from `cwd` (not the build or source tree) through the
// welcome and terms panels to the home panel; checks where it took its assets from.
void ReachHome(const fs::path& bin, const fs::path& expectedAssets,
               const testsupport::ServiceFixture& service, const fs::path& work) {
    // The program runs inside "elsewhere" while its script and settings lie one level up, hence
    // the "../" in its arguments. The data and screenshot folders are given relative to that
    // working directory, so the picture is expected under elsewhere/shots.
    fs::create_directories(work / "elsewhere");
    WriteFile(work / "settings.json",
              R"({"storageBucketUrl": ")" + service.BucketUrl() + R"(", "tokenServiceUrl": ")" +
                  service.TokenUrl() + R"(", "languageFileUrl": ")" + service.LanguageUrl() +
                  R"(", "clipHostUrl": ")" + service.ClipsUrl() + R"(", "welcomeVideoUrl": ")" +
                  service.WelcomeUrl() + R"(", "tokenSalt": ")" + service.salt() + R"("})");
    // FIXLANE_APP_VERSION has to be a string literal, because it is joined to its neighbours at
    // compile time. The expected text thus carries the version this test was built with, and a
    // program of another version fails at this step of the script.
    WriteFile(
        work / "home.script",
        "wait shown MainScene/Canvas/WelcomePanel 30\n"
        "click MainScene/Canvas/WelcomePanel/Body/TermsAndConditionBut\n"
        "wait shown MainScene/Canvas/TermsAndConditionsPanel 5\n"
        "click MainScene/Canvas/TermsAndConditionsPanel/Body/Iagree\n"
        "wait shown MainScene/Canvas/HomeScreenPanel 5\n"
        "expect text MainScene/Canvas/HomeScreenPanel/Body/VersionTxt \"Fixlane Version " FIXLANE_APP_VERSION
        "\"\n"
        "screenshot home.png\n");
    const Output run =
        RunIn({(bin / "fixlane").string(), "--headless", "--verbose", "--script", "../home.script",
               "--screenshot-dir", "shots", "--data-dir", "data", "--settings", "../settings.json"},
              work / "elsewhere");
    // An ASSERT in a helper leaves the helper, not the test that called it: the caller goes on
    // with its remaining checks, and the test is still marked as failed.
    ASSERT_EQ(run.status, 0) << run.err;
    // The program names its asset folder on stderr. Comparing the path matters because a run that
    // picked up assets from somewhere else, such as the source tree, could reach the home panel
    // just as well.
    EXPECT_NE(run.err.find("assets from " + expectedAssets.string()), std::string::npos) << run.err;
    // The catalogue's pictures come from the same folder as the fonts, with no variable set.
    EXPECT_EQ(run.err.find("no scene pictures"), std::string::npos) << run.err;
    EXPECT_TRUE(fs::is_regular_file(work / "elsewhere" / "shots" / "home.png"));
}

// Every path of `files` exists as a regular file under `root`.
void ExpectFiles(const fs::path& root, const std::vector<std::string>& files) {
    // EXPECT rather than ASSERT, so one run reports all the missing files together.
    for (const auto& f : files) {
        SCOPED_TRACE(f);
        EXPECT_TRUE(fs::is_regular_file(root / f)) << "missing " << (root / f);
    }
}

// The three lists follow the three packages, and their paths start below the install prefix. The
// same lists therefore serve the plain install as they are and the packages with "usr/" put in
// front.
const std::vector<std::string> kCommonFiles = {
    "share/fixlane/assets/fonts.conf",
    "share/fixlane/assets/fonts/DejaVuSans.ttf",
    "share/fixlane/assets/catalogue/ProductRefData.json",
};
const std::vector<std::string> kAppFiles = {
    "bin/fixlane",
    "share/applications/fixlane.desktop",
    "share/icons/hicolor/16x16/apps/fixlane.png",
    "share/icons/hicolor/48x48/apps/fixlane.png",
    "share/icons/hicolor/256x256/apps/fixlane.png",
    "share/icons/hicolor/scalable/apps/fixlane.svg",
    "share/man/man1/fixlane.1",
};
// The two configuration files are left out because their place differs: under etc in the chosen
// prefix for a plain install, but in /etc rather than /usr/etc for the package. Each test adds
// them itself.
const std::vector<std::string> kServiceFiles = {
    "bin/fixlane-content-service",
    "bin/fixlane-pack",
    "share/man/man1/fixlane-pack.1",
    "share/man/man8/fixlane-content-service.8",
    "lib/systemd/system/fixlane-content-service.service",
    "lib/sysusers.d/fixlane-content-service.conf",
};

// Plain joining of strings, so the prefix must end in a slash: "usr/" and "bin/fixlane" give
// "usr/bin/fixlane".
std::vector<std::string> Under(const std::string& prefix, const std::vector<std::string>& files) {
    std::vector<std::string> out;
    for (const auto& f : files) out.push_back(prefix + f);
    return out;
}

TEST(Install, IntoAPrefixTheAppRunsFromAnywhereAndEveryFileIsInItsPlace) {
    testsupport::ServiceFixture service;
    ASSERT_TRUE(service.ok()) << service.error();
    TempDir dir;
    const fs::path prefix = dir / "prefix";
    const Output install =
        RunIn({CMAKE_COMMAND, "--install", testsupport::BinaryDir().string(), "--prefix", prefix.string()});
    ASSERT_EQ(install.status, 0) << install.out << install.err;
    ExpectFiles(prefix, kCommonFiles);
    ExpectFiles(prefix, kAppFiles);
    ExpectFiles(prefix, kServiceFiles);
    // Outside /usr the configuration stays under the prefix.
    ExpectFiles(prefix, {"etc/fixlane/content-service.json", "etc/fixlane/content-service.env"});
    // Masks out all but the bits for other users: mode 0640 leaves 0 and passes, 0644 leaves the
    // read bit 0004 and fails.
    EXPECT_EQ(fs::status(prefix / "etc/fixlane/content-service.env").permissions() & fs::perms::others_all,
              fs::perms::none)
        << "the secrets file is readable by anyone";

    const std::string unit = ReadFile(prefix / "lib/systemd/system/fixlane-content-service.service");
    // The first two entries are wrapped in std::string because the list's element type is deduced
    // and all entries must agree on it. The paths must carry the prefix given at install time,
    // while ${FIXLANE_ROOT} has to stay in the unit literally, for systemd to fill in from the
    // environment when it starts the service. The --settings option is looked for separately, so
    // it may stand on a continuation line.
    for (const std::string& line :
         {std::string("Type=notify"), std::string("User=fixlane"),
          "EnvironmentFile=" + (prefix / "etc/fixlane/content-service.env").string(),
          "ExecStart=" + (prefix / "bin/fixlane-content-service").string() + " --root ${FIXLANE_ROOT}",
          "--settings " + (prefix / "etc/fixlane/content-service.json").string()}) {
        SCOPED_TRACE(line);
        EXPECT_NE(unit.find(line), std::string::npos) << unit;
    }
    const std::string desktop = ReadFile(prefix / "share/applications/fixlane.desktop");
    // The line breaks on both sides make this match a complete line: "TryExec=fixlane" or an Exec
    // line with a build path in it would not do.
    EXPECT_NE(desktop.find("\nExec=fixlane\n"), std::string::npos) << desktop;
    EXPECT_NE(desktop.find("\nIcon=fixlane\n"), std::string::npos) << desktop;
    EXPECT_NE(ReadFile(prefix / "share/man/man1/fixlane.1").find(".TH FIXLANE 1"), std::string::npos);

    // Starts the program by its full path inside the prefix, from a working directory outside it,
    // so neither PATH nor the current folder can lead it to its assets.
    ReachHome(prefix / "bin", prefix / "share/fixlane/assets", service, dir.path());
    const Output version = RunIn({(prefix / "bin/fixlane-content-service").string(), "--version"});
    EXPECT_EQ(version.status, 0) << version.err;
    EXPECT_EQ(version.out, "fixlane-content-service " FIXLANE_APP_VERSION "\n");
}

TEST(Install, TheDebPackagesUnpackWhereThePackagingSaysAndRunFromThere) {
    testsupport::ServiceFixture service;
    ASSERT_TRUE(service.ok()) << service.error();
    TempDir dir;
    // CPack works from the configuration in the build folder but writes the packages to the
    // temporary one, so leftovers of an earlier packing can't be taken for new ones.
    const Output pack =
        RunIn({CPACK_COMMAND, "-G", "DEB", "--config",
               (testsupport::BinaryDir() / "CPackConfig.cmake").string(), "-B", (dir / "debs").string()});
    ASSERT_EQ(pack.status, 0) << pack.out << pack.err;
    // The entries in depends are searched for as parts of the Depends field, so "libavcodec" also
    // matches a package name with a number behind it, such as libavcodec60. The dependency on
    // fixlane-common is pinned to the exact version, which keeps programs and assets in step.
    struct Package {
        std::string name;
        std::vector<std::string> files;
        std::vector<std::string> depends;
    } packages[] = {
        {"fixlane-common", Under("usr/", kCommonFiles), {}},
        {"fixlane",
         Under("usr/", kAppFiles),
         {"fixlane-common (= " FIXLANE_APP_VERSION ")", "libsdl2-2.0-0", "libcairo2", "libavcodec",
          "xdg-utils"}},
        {"fixlane-content-service",
         [] {
             auto f = Under("usr/", kServiceFiles);
             f.push_back("etc/fixlane/content-service.json");
             f.push_back("etc/fixlane/content-service.env");
             return f;
         }(),
         {"fixlane-common (= " FIXLANE_APP_VERSION ")", "libsqlite3-0", "libssl3", "libcurl4", "adduser",
          "ffmpeg", "fonts-dejavu-core"}},
    };
    // All three packages go into the same root, as on a real system. The app needs this, because
    // its fonts and catalogue come from fixlane-common and not from its own package.
    const fs::path root = dir / "root";
    for (const auto& p : packages) {
        SCOPED_TRACE(p.name);
        // Debian's file name pattern is name_version_architecture.deb. The common package holds
        // just data and is "all"; the two with programs are expected as amd64.
        const fs::path deb =
            dir / "debs" /
            (p.name + "_" FIXLANE_APP_VERSION "_" + (p.name == "fixlane-common" ? "all" : "amd64") + ".deb");
        ASSERT_TRUE(fs::is_regular_file(deb)) << pack.out;
        // Extraction with -x runs no maintainer scripts and registers nothing with the system, so
        // it needs no root rights and leaves the machine's package database alone.
        const Output unpack = RunIn({"/usr/bin/dpkg", "-x", deb.string(), root.string()});
        ASSERT_EQ(unpack.status, 0) << unpack.err;
        ExpectFiles(root, p.files);
        // Two fields are asked for at once, which makes dpkg-deb print each with its name in
        // front; for a single field it prints the bare value, and the search for "Package: " would
        // fail.
        const Output control = RunIn({"/usr/bin/dpkg-deb", "--field", deb.string(), "Package", "Depends"});
        ASSERT_EQ(control.status, 0) << control.err;
        // The line break after the name matters: without it, "Package: fixlane" would also be
        // found in the control data of fixlane-common.
        EXPECT_NE(control.out.find("Package: " + p.name + "\n"), std::string::npos) << control.out;
        for (const auto& d : p.depends)
            EXPECT_NE(control.out.find(d), std::string::npos) << d << ": " << control.out;
    }
    // An upgrade keeps what the administrator wrote into the configuration.
    const Output conffiles = RunIn(
        {"/usr/bin/dpkg-deb", "--info",
         (dir / "debs" / "fixlane-content-service_" FIXLANE_APP_VERSION "_amd64.deb").string(), "conffiles"});
    EXPECT_NE(conffiles.out.find("/etc/fixlane/content-service.env"), std::string::npos) << conffiles.out;
    const std::string unit = ReadFile(root / "usr/lib/systemd/system/fixlane-content-service.service");
    // Unlike the plain install, the unit must name the final places under /usr and /etc, not the
    // scratch root. The space after the program name rules out a longer name that merely begins
    // the same way.
    EXPECT_NE(unit.find("ExecStart=/usr/bin/fixlane-content-service "), std::string::npos) << unit;
    EXPECT_NE(unit.find("EnvironmentFile=/etc/fixlane/content-service.env"), std::string::npos) << unit;

    // The packages are laid out for /usr but run from the scratch root here, so the expected asset
    // folder is met only if the program finds it from its own location instead of a fixed path.
    ReachHome(root / "usr/bin", root / "usr/share/fixlane/assets", service, dir.path());
    const Output packer = RunIn({(root / "usr/bin/fixlane-pack").string(), "--version"});
    EXPECT_EQ(packer.status, 0);
    EXPECT_EQ(packer.out, "fixlane-pack " FIXLANE_APP_VERSION "\n");
    // The unpacked packer draws the samples with the fonts of the unpacked common package.
    const Output packed = RunIn({(root / "usr/bin/fixlane-pack").string(), "--quiet",
                                 (testsupport::SourceDir() / "samples").string(), (dir / "packed").string()},
                                dir.path());
    EXPECT_EQ(packed.status, 0) << packed.err;
    // A zero exit status alone doesn't show that anything was written, so one file of the packed
    // bucket is checked as well.
    EXPECT_TRUE(fs::is_regular_file(dir / "packed" / "bucket" / "ProductsData_v1.5.4.json"));
}

}  // namespace
