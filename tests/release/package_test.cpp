// cpack -G DEB, as a packager runs it in the build folder: the package's
// name, its control fields with the dependencies dpkg-shlibdeps found, its
// files in Debian's places (programs of the games section in /usr/games,
// the screensaver hack, the metainfo), and lintian's verdict.
#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <vector>

#include "tests/release/release_files.h"

namespace {

using release::Quote;

class DebianPackage : public testing::Test {
protected:
    static void SetUpTestSuite() {
        folder_ = new std::string(test::TempDir());
        const std::string architecture = test::RunShell("dpkg --print-architecture").out;
        package_ = new std::string(*folder_ + "/zyk_" + ZYK_VERSION_TEXT + "_" +
                                   architecture.substr(0, architecture.find('\n')) + ".deb");
        cpack_ = new test::Outcome(
            test::RunShell("cd " + Quote(ZYK_BUILD_DIR) + " && " + Quote(ZYK_CPACK) + " -G DEB -B " + Quote(*folder_),
                           release::Patiently()));
    }
    static void TearDownTestSuite() {
        test::RunShell("rm -rf " + Quote(*folder_));
        delete folder_;
        delete package_;
        delete cpack_;
    }
    void SetUp() override {
        ASSERT_EQ(cpack_->code, 0) << cpack_->out << cpack_->err;
        ASSERT_TRUE(release::IsRegularFile(*package_)) << *package_ << " missing; cpack said\n" << cpack_->out;
    }
    static std::string Field(const std::string& name) {
        std::string value = test::RunShell("dpkg-deb -f " + Quote(*package_) + " " + name).out;
        while (!value.empty() && value.back() == '\n') value.pop_back();
        return value;
    }

    static std::string* folder_;
    static std::string* package_;
    static test::Outcome* cpack_;
};

std::string* DebianPackage::folder_;
std::string* DebianPackage::package_;
test::Outcome* DebianPackage::cpack_;

TEST_F(DebianPackage, ControlFieldsSayWhatItIs) {
    const test::Outcome info = test::RunShell("dpkg-deb -I " + Quote(*package_));
    EXPECT_EQ(info.code, 0) << info.err;
    std::cout << info.out;
    EXPECT_EQ(Field("Package"), "zyk");
    EXPECT_EQ(Field("Version"), ZYK_VERSION_TEXT);
    EXPECT_EQ(Field("Section"), "games");
    EXPECT_NE(Field("Maintainer").find('<'), std::string::npos) << Field("Maintainer");
    const std::vector<std::string> description = release::Lines(Field("Description"));
    ASSERT_GE(description.size(), 3u);
    EXPECT_LE(description[0].size(), 80u);
    for (size_t k = 1; k < description.size(); ++k) EXPECT_EQ(description[k].rfind(" ", 0), 0u) << description[k];
}

// What dpkg-shlibdeps found in the programs: the libraries a fresh machine
// must get for zyk and zyk-capture to start.
TEST_F(DebianPackage, DependsOnTheLibrariesTheProgramsUse) {
    const std::string depends = Field("Depends");
    for (const char* library : {"libsdl2-2.0-0", "libpng16-16", "libc6", "libstdc++6"})
        EXPECT_NE(depends.find(library), std::string::npos) << "Depends: " << depends;
}

TEST_F(DebianPackage, HoldsTheInstalledFiles) {
    const std::string listing = test::RunShell("dpkg-deb -c " + Quote(*package_)).out;
    for (const char* path :
         {"./usr/games/zyk", "./usr/games/zyk-capture", "./usr/share/zyk/ZYK.COM", "./usr/share/man/man6/zyk.6.gz",
          "./usr/share/man/man1/zyk-capture.1.gz", "./usr/share/applications/" ZYK_APP_ID_TEXT ".desktop",
          "./usr/share/metainfo/" ZYK_APP_ID_TEXT ".metainfo.xml", "./usr/share/xscreensaver/config/zyk.xml",
          "./usr/share/icons/hicolor/32x32/apps/zyk.png", "./usr/share/icons/hicolor/64x64/apps/zyk.png",
          "./usr/share/icons/hicolor/128x128/apps/zyk.png", "./usr/share/icons/hicolor/256x256/apps/zyk.png",
          "./usr/share/doc/zyk/copyright", "./usr/share/doc/zyk/changelog.gz"})
        EXPECT_NE(listing.find(std::string(path) + "\n"), std::string::npos) << path << " not in\n" << listing;
}

// The screensaver hack links to the program in /usr/games, relatively, as
// Debian's policy wants a link within /usr; XScreenSaver is suggested.
TEST_F(DebianPackage, CarriesTheScreensaverHackAndSuggestsXscreensaver) {
    const std::string listing = test::RunShell("dpkg-deb -c " + Quote(*package_)).out;
    EXPECT_NE(listing.find(" ./usr/libexec/xscreensaver/zyk -> ../../games/zyk\n"), std::string::npos) << listing;
    EXPECT_NE((", " + Field("Suggests") + ",").find(", xscreensaver,"), std::string::npos) << Field("Suggests");
}

// Clean: no error, no warning, nothing even at lintian's pedantic setting,
// the metainfo and desktop entry included.
TEST_F(DebianPackage, LintianFindsNothing) {
    const test::Outcome outcome = test::RunShell("lintian --pedantic " + Quote(*package_), release::Patiently());
    std::cout << "lintian --pedantic:\n" << outcome.out << outcome.err;
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.code, 0);
    EXPECT_NE(outcome.code, 127) << "lintian did not run";
}

}  // namespace
