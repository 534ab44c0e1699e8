// The DOS release zip as a bulletin board would carry it: its members, their
// names, and ZYK.COM as the build made it.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "tests/release/release_files.h"
#include "tests/support/capture_pictures.h"

namespace {

using release::ZipMember;
using release::ZipMembers;

const std::string kZip = ZYK_RELEASE_ZIP;

bool HasWebPage() { return std::string(ZYK_WEB_PAGE) != ""; }

std::string BaseName(const std::string& path) { return path.substr(path.rfind('/') + 1); }

TEST(ReleaseZip, HoldsItsMembersInAFixedOrder) {
    std::vector<std::string> expected = {"FILE_ID.DIZ", "ZYK.NFO", "ZYK.COM"};
    if (HasWebPage()) expected.push_back("ZYK.HTM");
    EXPECT_EQ(ZipMembers(kZip), expected);
}

TEST(ReleaseZip, EveryNameIsUpperCaseEightDotThree) {
    const std::regex dos_name("[A-Z0-9_]{1,8}(\\.[A-Z0-9_]{1,3})?");
    std::vector<std::string> names = ZipMembers(kZip);
    ASSERT_FALSE(names.empty());
    names.push_back(BaseName(kZip));
    for (const std::string& name : names) EXPECT_TRUE(std::regex_match(name, dos_name)) << name;
}

TEST(ReleaseZip, UnzipFindsNoFault) {
    const test::Outcome outcome = test::RunShell("unzip -tq " + release::Quote(kZip));
    EXPECT_EQ(outcome.code, 0) << outcome.out << outcome.err;
}

TEST(ReleaseZip, ComIsTheBuildsOwnByteForByte) {
    const std::string built = test::ReadFile(ZYK_DOS_COM);
    ASSERT_GT(built.size(), 1000u);
    EXPECT_TRUE(ZipMember(kZip, "ZYK.COM") == built);
}

TEST(ReleaseZip, WebPageIsTheBuildsOwnByteForByte) {
    if (!HasWebPage())
        GTEST_SKIP() << "this build makes no web page (the sanitizer build never does; a plain one where em++ is)";
    const std::string built = test::ReadFile(ZYK_WEB_PAGE);
    ASSERT_FALSE(built.empty());
    EXPECT_TRUE(ZipMember(kZip, "ZYK.HTM") == built);
}

// The archives' upload forms take a PNG of at most 64 KB and 400x300: the
// release's is the screen itself, 320x200, beside the zip.
TEST(ReleaseZip, HasAScreenshotFitForTheArchives) {
    const std::string shot = ZYK_RELEASE_SCREENSHOT;
    EXPECT_EQ(shot.substr(0, shot.rfind('/')), kZip.substr(0, kZip.rfind('/')));
    const std::string bytes = test::ReadFile(shot);
    EXPECT_LE(bytes.size(), 64u * 1024u);
    const test::Png png = test::ReadPng(shot);
    EXPECT_EQ(png.width, 320);
    EXPECT_EQ(png.height, 200);
    int lit = 0;
    for (uint8_t index : png.pixels) lit += index != 0;
    EXPECT_GT(lit, 1000) << "the intro's dots";
}

}  // namespace
