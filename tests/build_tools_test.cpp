// The build's own tools (the emblem generator, the icon painter, the board
// lister, the zip normaliser, ZYK.COM's packer) keep to the command-line
// habits of the programs they build.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/capture_pictures.h"
#include "harness/child_process.h"
#include "tests/support/usage_error.h"
#include "zyk_version.h"

namespace {

// Runs the build's helper programs as child processes and checks what a caller sees: exit codes,
// output and the files left behind. One test puts the same four questions to every tool in the
// table; the other two try the icon painter's size argument and the emblem generator's writing
// through a symlink, each in a temporary folder.
struct Tool {
    const char* name;
    const char* path;
};

// The name must be the one the tool prints for itself, since the version, usage and error checks
// compare against it.
const Tool kTools[] = {
    {"make_emblem", ZYK_MAKE_EMBLEM},     {"make_icon", ZYK_MAKE_ICON}, {"list_boards", ZYK_LIST_BOARDS},
    {"zip_normalise", ZYK_ZIP_NORMALISE}, {"pack_com", ZYK_PACK_COM},
};

TEST(BuildTools, AnswerHelpVersionAndUsageErrors) {
    for (const Tool& tool : kTools) {
        SCOPED_TRACE(tool.name);
        const test::Outcome version = test::Run({tool.path, "--version"});
        EXPECT_EQ(version.code, 0) << version.err;
        EXPECT_EQ(version.out, std::string(tool.name) + " " ZYK_VERSION "\n");

        const test::Outcome help = test::Run({tool.path, "--help"});
        EXPECT_EQ(help.code, 0) << help.err;
        // Searching backwards from position 0 can match only at the very start, so this means
        // "begins with".
        EXPECT_EQ(help.out.rfind(std::string("usage: ") + tool.name, 0), 0u) << help.out;

        // Writes to /dev/full fail for lack of space, so a tool that ignores the result of its
        // output would exit 0 here.
        const test::Outcome lost = test::RunShell(std::string(tool.path) + " --version >/dev/full");
        EXPECT_EQ(lost.code, 1);
        EXPECT_NE(lost.err, "");

        const test::Outcome wrong = test::Run({tool.path, "--no-such-option", "x", "y"});
        EXPECT_TRUE(test::IsUsageError(wrong, tool.name));
    }
}

// The icon's size is digits only, in range; nothing is written otherwise.
TEST(BuildTools, IconSizeIsReadStrictly) {
    const std::string dir = test::TempDir("make-icon");
    ASSERT_FALSE(dir.empty());
    const std::string icon = dir + "/icon.png";
    // The first five are not plain digits, 15 and 2048 are digits but out of range, and the last
    // is empty.
    for (const char* size : {" 64", "+64", "0x40", "64.0", "6e1", "15", "2048", ""}) {
        SCOPED_TRACE(std::string("\"") + size + "\"");
        const test::Outcome wrong = test::Run({ZYK_MAKE_ICON, size, icon});
        EXPECT_TRUE(test::IsUsageError(wrong, "make_icon"));
        EXPECT_EQ(test::FilesIn(dir), std::vector<std::string>{});
    }
    const test::Outcome made = test::Run({ZYK_MAKE_ICON, "64", icon});
    EXPECT_EQ(made.code, 0) << made.err;
    // Skips the signature's first byte, which is not a letter.
    EXPECT_EQ(test::ReadFile(icon).substr(1, 3), "PNG");
    std::remove(icon.c_str());
    rmdir(dir.c_str());
}

// Writing through a symlink keeps the link and fills its target, and leaves
// no temporary file beside either.
TEST(BuildTools, EmblemGeneratorWritesThroughASymlink) {
    const std::string dir = test::TempDir("make-emblem");
    ASSERT_FALSE(dir.empty());
    ASSERT_EQ(mkdir((dir + "/real").c_str(), 0700), 0);
    const std::string target = dir + "/real/emblem_bitmap.cpp", link = dir + "/emblem_bitmap.cpp";
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);

    const test::Outcome made = test::Run({ZYK_MAKE_EMBLEM, link});
    ASSERT_EQ(made.code, 0) << made.err;
    struct stat st;
    // lstat looks at the link itself, where stat would follow it and report the target.
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the symlink was replaced by a file";
    const test::Outcome printed = test::Run({ZYK_MAKE_EMBLEM});
    EXPECT_EQ(test::ReadFile(target), printed.out);

    // -A also lists names that start with a dot, so a hidden temporary file would show.
    const test::Outcome listing = test::RunShell("ls -A '" + dir + "' '" + dir + "/real'");
    EXPECT_EQ(listing.out, dir + ":\nemblem_bitmap.cpp\nreal\n\n" + dir + "/real:\nemblem_bitmap.cpp\n");
}

}  // namespace
