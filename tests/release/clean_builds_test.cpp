// Two release builds of this source from two clean build folders give the
// same zip, byte for byte, and the same as this build's: the second with
// another time zone, another umask and, where the test may, another owner.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "tests/release/release_files.h"

namespace {

using release::Quote;

// Configures a build folder of the DOS release alone from `source`, with or
// without the page as this build, and builds it; gives the zip's bytes. `prefix` comes before each command
// (environment, umask, user).
std::string BuildRelease(const std::string& source, const std::string& folder, const std::string& prefix,
                         std::string* log) {
    const std::string zip_name = std::string(ZYK_RELEASE_ZIP).substr(std::string(ZYK_RELEASE_ZIP).rfind('/'));
    const std::string configure =
        Quote(ZYK_CMAKE) + " -S " + Quote(source) + " -B " + Quote(folder) + " -G " + Quote(ZYK_GENERATOR) +
        " -DBUILD_TESTING=OFF -DZYK_WEB=" ZYK_WEB_SETTING " -DZYK_SOURCE_URL=" + Quote(ZYK_SOURCE_URL_TEXT);
    const std::string build = Quote(ZYK_CMAKE) + " --build " + Quote(folder) + " --target release";
    const test::Outcome outcome = test::RunShell(
        prefix + " sh -c " + Quote(configure + " >/dev/null && " + build + " >/dev/null"), release::Patiently());
    *log += outcome.out + outcome.err;
    if (outcome.code != 0) return "";
    return test::ReadFile(folder + "/release" + zip_name);
}

TEST(CleanBuilds, MakeTheSameZip) {
    const std::string first_folder = test::TempDir();
    char second_template[] = "/tmp/zyk-release-XXXXXX";
    const std::string second_folder = mkdtemp(second_template);
    std::string prefix = "env TZ=KIR-14 sh -c 'umask 077; exec \"$@\"' umask";
    std::string second_source = ZYK_SOURCE_DIR, log;
    if (geteuid() == 0 && test::RunShell("command -v setpriv").code == 0 &&
        chown(second_folder.c_str(), 65534, 65534) == 0) {
        const std::string as_other = "setpriv --reuid=65534 --regid=65534 --clear-groups env HOME=/tmp ";
        prefix = as_other + prefix;
        // A clone in root's home (mode 0700) is root's alone: the other
        // user builds a copy of it, without its build folders.
        if (test::RunShell(as_other + "test -r " + Quote(second_source + "/CMakeLists.txt")).code != 0) {
            second_source = second_folder + "/source";
            const test::Outcome copied =
                test::RunShell("mkdir " + Quote(second_source) + " && tar -C " + Quote(ZYK_SOURCE_DIR) +
                               " --exclude-tag-all=CMakeCache.txt --exclude=./.git -cf - . | tar -C " +
                               Quote(second_source) + " -xf - && chown -R 65534:65534 " + Quote(second_source));
            ASSERT_EQ(copied.code, 0) << "cannot copy the source for user 65534: " << copied.err;
            log += "user 65534 cannot read " + std::string(ZYK_SOURCE_DIR) + ": building a copy in " + second_source +
                   "\n";
        }
    }

    const std::string first = BuildRelease(ZYK_SOURCE_DIR, first_folder + "/build", "env TZ=UTC", &log);
    const std::string second = BuildRelease(second_source, second_folder + "/build", prefix, &log);
    ASSERT_FALSE(first.empty()) << log;
    ASSERT_FALSE(second.empty()) << log;
    EXPECT_TRUE(first == second) << "two clean builds made different zips";
    EXPECT_TRUE(first == test::ReadFile(ZYK_RELEASE_ZIP)) << "a clean build's zip is not this build's";
    test::RunShell("rm -rf " + Quote(first_folder) + " " + Quote(second_folder));
}

}  // namespace
