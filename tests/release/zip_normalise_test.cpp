// zip_normalise: the same files make the same zip, whatever their access
// times, permissions and owner; and its output is written whole, in place
// for what is not a regular file.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>

#include "tests/release/release_files.h"

namespace {

using release::Quote;

// Runs zip_normalise as a child process on small zips made in a temporary folder, and judges it by
// its exit code, its messages and what lies in the folder afterwards. RawZip packs the fixture's
// two members and Normalise starts the program on the result. Some tests compare normalised zips
// byte for byte, others feed in what is no zip and check that the output stays as it was. The
// output cases come from a table: prepare sets up a path, the program writes to it, and verify
// compares it with a zip written to a plain new file.
void WriteBytes(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

void SetAccessTime(const std::string& path, time_t seconds) {
    // UTIME_OMIT leaves the modification time alone, so of the two only the access time is set.
    struct timespec times[2] = {{seconds, 0}, {0, UTIME_OMIT}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// The set puts names in order, as readdir promises none, and lets a test compare the whole folder
// at once: a temporary file left behind shows up as an extra name. A folder that cannot be opened
// gives an empty set.
std::set<std::string> Entries(const std::string& folder) {
    std::set<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir))
            if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..") names.insert(entry->d_name);
        closedir(dir);
    }
    return names;
}

class ZipNormalise : public testing::Test {
protected:
    void SetUp() override {
        dir_ = test::TempDir();
        members_ = dir_ + "/members";
        ASSERT_EQ(mkdir(members_.c_str(), 0755), 0);
        WriteBytes(members_ + "/A.TXT", "a text\r\n");
        // 3,000 equal bytes beyond ASCII, to be compared again after unpacking.
        WriteBytes(members_ + "/B.BIN", std::string(3000, '\x90'));
    }
    // Runs after a failed assertion too, so the folder goes either way.
    void TearDown() override { test::RunShell("rm -rf " + Quote(dir_)); }

    // A zip as the release target makes it, before normalising.
    void RawZip(const std::string& zip) {
        // Packing from inside the folder keeps the member names bare; a relative zip path would be
        // taken from there as well. The fixed time and TZ=UTC give the same modification stamp on
        // every machine, which leaves access times, permissions and owner as the things that can
        // differ.
        const test::Outcome outcome =
            test::RunShell("cd " + Quote(members_) + " && TZ=UTC " + Quote(ZYK_CMAKE) + " -E tar cf " + Quote(zip) +
                           " --format=zip '--mtime=2026-12-22 01:00:00' A.TXT B.BIN");
        // A failed ASSERT leaves only this helper; the calling test goes on with the failure
        // recorded.
        ASSERT_EQ(outcome.code, 0) << outcome.err;
    }
    // Gives the outcome back unjudged, since some tests want the program to fail.
    test::Outcome Normalise(const std::string& input, const std::string& output) {
        return test::RunShell(Quote(ZYK_ZIP_NORMALISE) + " " + Quote(input) + " " + Quote(output));
    }
    // A raw zip of the members, for the output cases.
    std::string GoodRawZip() {
        const std::string raw = dir_ + "/raw.zip";
        RawZip(raw);
        return raw;
    }

    std::string dir_, members_;
};

TEST_F(ZipNormalise, SameFilesMakeTheSameZip) {
    // First as they are; then with other access times, other permissions
    // (which change the change time too) and, where we may, another owner.
    SetAccessTime(members_ + "/A.TXT", 1000000000);
    SetAccessTime(members_ + "/B.BIN", 1000000000);
    RawZip(dir_ + "/first.zip");
    SetAccessTime(members_ + "/A.TXT", 1500000000);
    SetAccessTime(members_ + "/B.BIN", 1600000000);
    // The first zip was packed before this, so 0600 is only in the second; the listing at the end
    // looks for it as "-rw-------".
    ASSERT_EQ(chmod((members_ + "/A.TXT").c_str(), 0600), 0);
    ASSERT_EQ(chmod((members_ + "/B.BIN").c_str(), 0751), 0);
    // Giving a file to another owner takes root, so other users test times and permissions only.
    if (geteuid() == 0) {
        ASSERT_EQ(chown((members_ + "/B.BIN").c_str(), 65534, 65534), 0);
    }
    RawZip(dir_ + "/second.zip");
    // If the raw zips were already equal, equal results below would prove nothing.
    ASSERT_NE(test::ReadFile(dir_ + "/first.zip"), test::ReadFile(dir_ + "/second.zip"))
        << "the fixture no longer differs";

    for (const char* name : {"first", "second"}) {
        const test::Outcome outcome = Normalise(dir_ + "/" + name + ".zip", dir_ + "/" + name + "-normal.zip");
        EXPECT_EQ(outcome.code, 0) << outcome.err;
    }
    const std::string first = test::ReadFile(dir_ + "/first-normal.zip");
    // The normal zip must be as long as the raw one, so what differs has to be overwritten and not
    // cut out.
    EXPECT_EQ(first.size(), test::ReadFile(dir_ + "/first.zip").size());
    EXPECT_TRUE(first == test::ReadFile(dir_ + "/second-normal.zip"));
    EXPECT_EQ(test::RunShell("unzip -tq " + Quote(dir_ + "/first-normal.zip")).code, 0);
    EXPECT_EQ(release::ZipMember(dir_ + "/first-normal.zip", "B.BIN"), std::string(3000, '\x90'));
    // Both normal zips are expected to be equal, so this listing also speaks for the second, whose
    // A.TXT went in with 0600.
    const std::string listing = test::RunShell("unzip -Zl " + Quote(dir_ + "/first-normal.zip")).out;
    EXPECT_EQ(listing.find("-rw-------"), std::string::npos) << listing;
    EXPECT_NE(listing.find("-rw-r--r--"), std::string::npos) << listing;
}

TEST_F(ZipNormalise, WhatIsNotAZipIsRefusedAndTheOutputKept) {
    const std::string output = dir_ + "/out.zip";
    WriteBytes(output, "old");
    // An empty file, one that starts with a zip member's signature but has no member behind it,
    // and one without any signature.
    for (const std::string& bytes : {std::string(), std::string("PK\x03\x04 not really"), std::string(100, 'x')}) {
        WriteBytes(dir_ + "/bad.zip", bytes);
        const test::Outcome outcome = Normalise(dir_ + "/bad.zip", output);
        EXPECT_EQ(outcome.code, 1) << bytes.size();
        // rfind from position 0 finds the prefix only at the very start, so the message must open
        // with the program's name.
        EXPECT_EQ(outcome.err.rfind("zip_normalise: ", 0), 0u) << outcome.err;
        EXPECT_EQ(test::ReadFile(output), "old");
    }
    // Nothing may be left beside the old output, such as a half-written file.
    EXPECT_EQ(Entries(dir_), (std::set<std::string>{"bad.zip", "members", "out.zip"}));
}

// What cannot be a zip is refused by what it is, before it is read whole:
// a folder, and an input beyond any zip's size (/dev/zero never ends).
TEST_F(ZipNormalise, FolderOrEndlessInputIsRefused) {
    const std::string output = dir_ + "/out.zip";
    struct Case {
        std::string input;
        const char* says;
    };
    const Case kCases[] = {
        {members_, "is a folder, not a zip"},
        {"/dev/zero", "is larger than"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.input);
        test::RunOptions options;
        // Turns an attempt to read /dev/zero to its end into a failure after 20 seconds.
        options.timeout_s = 20;
        const test::Outcome outcome = test::Run({ZYK_ZIP_NORMALISE, c.input, output}, options);
        EXPECT_EQ(outcome.code, 1) << outcome.err;
        // Only the start is compared, as in "zip_normalise: /dev/zero is larger than"; the limit
        // that follows is left open.
        EXPECT_EQ(outcome.err.rfind("zip_normalise: " + c.input + " " + c.says, 0), 0u) << outcome.err;
        // Exactly one line end, so the refusal is a single line.
        EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << outcome.err;
    }
    EXPECT_EQ(Entries(dir_), (std::set<std::string>{"members"}));
}

// A kind of output path. Both functions are given the folder because it exists only once the test
// runs.
struct OutputCase {
    const char* name;
    // Prepares the folder and gives the output path to name.
    std::function<std::string(const std::string& folder)> prepare;
    // What must hold afterwards; `zip` is what the output should hold.
    std::function<void(const std::string& folder, const std::string& zip)> verify;
};

// Uses lstat so that a symlink reports itself and not its target. A missing path gives 0, which is
// no file type.
mode_t ModeOf(const std::string& path) {
    struct stat status;
    return lstat(path.c_str(), &status) == 0 ? status.st_mode : 0;
}

// Each row starts in an empty folder of its own. What goes to /dev/null cannot be read back, so
// that row checks only that it is still a character device.
const OutputCase kOutputCases[] = {
    {"NewFileTakesTheUmasksMode", [](const std::string& folder) { return folder + "/new.zip"; },
     [](const std::string& folder, const std::string& zip) {
         EXPECT_TRUE(test::ReadFile(folder + "/new.zip") == zip);
         // The umask can be read only by setting it, so it is put back at once. With 022 the new
         // file must have 0666 & ~022 = 0644.
         const mode_t mask = umask(0);
         umask(mask);
         EXPECT_EQ(ModeOf(folder + "/new.zip") & 07777, 0666 & ~mask);
         EXPECT_EQ(Entries(folder), (std::set<std::string>{"new.zip"}));
     }},
    {"ReplacedFileKeepsItsMode",
     [](const std::string& folder) {
         WriteBytes(folder + "/old.zip", "old contents");
         // Differs from the 0644 that a new file gets under the common umask 022, so a lost mode
         // is noticed.
         chmod((folder + "/old.zip").c_str(), 0600);
         return folder + "/old.zip";
     },
     [](const std::string& folder, const std::string& zip) {
         EXPECT_TRUE(test::ReadFile(folder + "/old.zip") == zip);
         EXPECT_EQ(ModeOf(folder + "/old.zip") & 07777, 0600u);
         EXPECT_EQ(Entries(folder), (std::set<std::string>{"old.zip"}));
     }},
    {"SymlinkStaysAndItsTargetIsWritten",
     [](const std::string& folder) {
         mkdir((folder + "/real").c_str(), 0755);
         WriteBytes(folder + "/real/target.zip", "old contents");
         // The target is relative to the link's own folder, not to the folder the test runs in.
         symlink("real/target.zip", (folder + "/link.zip").c_str());
         return folder + "/link.zip";
     },
     [](const std::string& folder, const std::string& zip) {
         // Renaming a finished file over the path would have replaced the link itself.
         EXPECT_TRUE(S_ISLNK(ModeOf(folder + "/link.zip")));
         EXPECT_TRUE(test::ReadFile(folder + "/real/target.zip") == zip);
         EXPECT_EQ(Entries(folder), (std::set<std::string>{"link.zip", "real"}));
         EXPECT_EQ(Entries(folder + "/real"), (std::set<std::string>{"target.zip"}));
     }},
    {"DeviceIsWrittenInPlace", [](const std::string&) { return std::string("/dev/null"); },
     [](const std::string&, const std::string&) { EXPECT_TRUE(S_ISCHR(ModeOf("/dev/null"))); }},
};

void PrintTo(const OutputCase& output_case, std::ostream* out) { *out << output_case.name; }

// Takes the folder and helpers from ZipNormalise and adds the parameter; the plain tests of the
// base are not repeated for each row.
class ZipNormaliseOutput : public ZipNormalise, public testing::WithParamInterface<OutputCase> {};

TEST_P(ZipNormaliseOutput, IsWrittenWhole) {
    const std::string raw = GoodRawZip();
    // The yardstick comes from the same program, so these cases test how the output is written,
    // not what normalising does.
    ASSERT_EQ(Normalise(raw, dir_ + "/expected.zip").code, 0);
    // A separate folder keeps raw.zip and expected.zip out of the lists that verify compares.
    const std::string folder = dir_ + "/out";
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    const std::string output = GetParam().prepare(folder);
    const test::Outcome outcome = Normalise(raw, output);
    EXPECT_EQ(outcome.code, 0) << outcome.err;
    GetParam().verify(folder, test::ReadFile(dir_ + "/expected.zip"));
}

TEST_F(ZipNormalise, FifoIsWrittenInPlace) {
    const std::string raw = GoodRawZip();
    ASSERT_EQ(Normalise(raw, dir_ + "/expected.zip").code, 0);
    const std::string fifo = dir_ + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Opening a fifo for writing blocks until someone reads it, so cat starts first, in the
    // background. The program's status is saved because wait would overwrite it, and wait lets cat
    // finish before its copy is read.
    const test::Outcome outcome =
        test::RunShell("cat " + Quote(fifo) + " > " + Quote(dir_ + "/got") + " & " + Quote(ZYK_ZIP_NORMALISE) + " " +
                       Quote(raw) + " " + Quote(fifo) + "; status=$?; wait; exit $status");
    EXPECT_EQ(outcome.code, 0) << outcome.err;
    EXPECT_TRUE(S_ISFIFO(ModeOf(fifo)));
    EXPECT_TRUE(test::ReadFile(dir_ + "/got") == test::ReadFile(dir_ + "/expected.zip"));
}

// Missing folders on the way to the output are not created; the program must say that it cannot
// write.
TEST_F(ZipNormalise, MissingFolderFailsWithCodeOne) {
    const test::Outcome outcome = Normalise(GoodRawZip(), dir_ + "/no/such/folder/out.zip");
    EXPECT_EQ(outcome.code, 1);
    EXPECT_NE(outcome.err.find("cannot write"), std::string::npos) << outcome.err;
}

INSTANTIATE_TEST_SUITE_P(Outputs, ZipNormaliseOutput, testing::ValuesIn(kOutputCases),
                         [](const testing::TestParamInfo<OutputCase>& info) { return std::string(info.param.name); });

}  // namespace
