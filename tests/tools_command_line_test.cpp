// The project's scripts and benchmarks keep the command-line habits of its
// programs: --help on standard output, --version as "NAME VERSION", a usage
// error is exit code 2 with one line and a pointer to --help on standard error, and a lost write is
// exit code 1 with a message. Each runs in a copy of its part of the tree,
// with recording stand-ins for what would do real work (apt-get, cmake,
// ctest, DOSBox, Chromium, Xvfb...), so that a script that went on to
// install, build or measure is caught, not obeyed.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "harness/child_process.h"
#include "tests/support/terminal_reading.h"
#include "tests/support/usage_error.h"
#include "zyk_version.h"

namespace {

namespace fs = std::filesystem;

// The tree's own version, unlike the build's, so that a script that has the
// number written into it shows.
constexpr const char* kTreeVersion = "7.8.9";

// Commands that do real work, each replaced by a stand-in that notes its
// name and arguments in the tree's `started` file and succeeds.
const char* const kWorkers[] = {"cmake", "ctest",   "apt-get", "dpkg-query", "sudo",    "dosbox", "chromium",
                                "Xvfb",  "xdotool", "emcmake", "ffmpeg",     "ffprobe", "tmux",   "Xorg"};

struct Program {
    const char* label;                // the test's name
    const char* name;                 // the name it answers --version with, and its usage names
    const char* run;                  // how it is started: a path in the tree ("node " first for a script node runs)
    std::vector<const char*> copies;  // files taken from the source tree
    std::vector<const char*> stubs;   // files of the tree that are stand-ins
    // A built program placed in the tree (tree path, program), as the
    // wrapper's build would leave it.
    std::vector<std::pair<const char*, const char*>> built;
    // Whose version it prints: the build's (a built program answers) or the tree's.
    bool built_version;
    // A wrapper that builds a program and passes its arguments to it: its
    // install-packages and cmake are expected to run.
    bool builds_first;
};

// run-intro and frame-cost answer --help and --version themselves, before
// anything is built; other arguments go to the program they build and start.
// clang-format off
const Program kPrograms[] = {
    {"test_all", "test-all", "tools/test-all", {"tools/test-all", "tools/lib/print_version.sh", "tools/lib/command_line.sh"}, {"tools/install-packages"}, {}, false, false},
    {"install_packages", "install-packages", "tools/install-packages", {"tools/install-packages", "tools/lib/print_version.sh", "tools/lib/command_line.sh"}, {}, {},
     false, false},
    {"run_in_dosbox", "run-in-dosbox", "tools/run-in-dosbox", {"tools/run-in-dosbox", "tools/lib/print_version.sh"}, {}, {}, false, false},
    {"build_web", "build-web", "tools/build-web", {"tools/build-web", "tools/lib/print_version.sh", "tools/lib/command_line.sh"}, {}, {}, false, false},
    {"run_web", "run-web", "tools/run-web", {"tools/run-web", "tools/lib/command_line.cjs"}, {"tools/build-web"}, {}, false, false},
    {"run_intro", "run-intro", "tools/run-intro", {"tools/run-intro", "tools/lib/print_version.sh"}, {"tools/install-packages"},
     {{"build/zyk", ZYK_BINARY}}, false, true},
    {"try_fresh_debian", "try-fresh-debian", "tools/try-fresh-debian", {"tools/try-fresh-debian", "tools/lib/print_version.sh", "tools/lib/command_line.sh"}, {}, {},
     false, false},
#ifdef ZYK_DOS_BENCH
    {"zyk_dos_bench", "zyk-dos-bench", ZYK_DOS_BENCH, {}, {}, {}, true, false},
    {"frame_cost", "frame-cost", "bench/frame-cost", {"bench/frame-cost", "tools/lib/print_version.sh"}, {"tools/install-packages"},
     {{"build/bench/zyk-dos-bench", ZYK_DOS_BENCH}}, false, true},
#endif
    {"web_pacing", "web-pacing", "bench/web-pacing", {"bench/web-pacing", "bench/web_pacing.cjs", "tools/lib/command_line.cjs", "harness/web/browsers.cjs"}, {}, {},
     false, false},
    {"web_pacing_cjs", "web_pacing.cjs", "node bench/web_pacing.cjs", {"bench/web_pacing.cjs", "tools/lib/command_line.cjs", "harness/web/browsers.cjs"}, {}, {}, false, false},
    {"window_pacing", "window_pacing.sh", "bench/window_pacing.sh", {"bench/window_pacing.sh", "bench/lib/xvfb_window.sh", "tools/lib/print_version.sh", "tools/lib/command_line.sh", "bench/lib/bench_options.sh"}, {}, {}, false, false},
    {"window_smoothness", "window_smoothness.sh", "bench/window_smoothness.sh", {"bench/window_smoothness.sh", "bench/lib/xvfb_window.sh", "tools/lib/print_version.sh", "tools/lib/command_line.sh", "bench/lib/bench_options.sh"}, {}, {}, false, false},
    {"dummy_screen_pacing", "dummy_screen_pacing.sh", "bench/dummy_screen_pacing.sh", {"bench/dummy_screen_pacing.sh", "bench/lib/xvfb_window.sh", "tools/lib/print_version.sh", "tools/lib/command_line.sh", "bench/lib/bench_options.sh"}, {}, {}, false, false},
    {"screensaver_cpu", "screensaver_cpu.sh", "bench/screensaver_cpu.sh", {"bench/screensaver_cpu.sh", "bench/lib/xvfb_window.sh", "tools/lib/print_version.sh", "tools/lib/command_line.sh", "bench/lib/bench_options.sh"}, {}, {}, false, false},
    {"xorg_dummy", "xorg-dummy", "harness/xorg/xorg-dummy", {"harness/xorg/xorg-dummy", "tools/lib/print_version.sh", "tools/lib/command_line.sh"}, {}, {}, false, false},
    {"capture_speed", "capture_speed.sh", "bench/capture_speed.sh", {"bench/capture_speed.sh", "tools/lib/print_version.sh", "tools/lib/command_line.sh", "bench/lib/bench_options.sh"}, {}, {}, false, false},
    {"terminal_output_py", "terminal_output.py", "bench/terminal_output.py", {"bench/terminal_output.py"}, {}, {},
     false, false},
    {"fuzz", "fuzz", "bench/fuzz", {"bench/fuzz", "tools/lib/print_version.sh", "tools/lib/command_line.sh"}, {}, {}, false, false},
    {"terminal_output_sh", "terminal_output.sh", "bench/terminal_output.sh",
     {"bench/terminal_output.sh", "bench/terminal_output.py"}, {}, {}, false, false},
    {"record", "record", "bench/record", {"bench/record", "tools/lib/print_version.sh", "tools/lib/command_line.sh"}, {}, {},
     false, false},
};
// clang-format on

// The name its usage errors go by: a wrapper's are the program's it starts.
std::string UsageName(const Program& program) {
    return program.builds_first ? fs::path(program.built.at(0).first).filename().string() : program.name;
}

// Its label, in gtest's messages.
void PrintTo(const Program& program, std::ostream* out) { *out << program.label; }

using test::Quote;

void WriteStub(const fs::path& path, const std::string& name, const fs::path& started) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "#!/bin/sh\necho \"" << name << " $*\" >> " << Quote(started.string()) << "\n";
    fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
}

// A private copy of the program's part of the tree, with the stand-ins.
class Tree {
public:
    explicit Tree(const Program& program) : dir_(test::TempDir("command-line")) {
        if (dir_.empty()) return;
        std::ofstream(dir_ / "CMakeLists.txt")
            << "cmake_minimum_required(VERSION 3.20)\nproject(zyk VERSION " << kTreeVersion << " LANGUAGES CXX)\n";
        for (const char* file : program.copies) {
            fs::create_directories((dir_ / file).parent_path());
            fs::copy_file(fs::path(ZYK_SOURCE_DIR) / file, dir_ / file);
            fs::permissions(dir_ / file, fs::status(fs::path(ZYK_SOURCE_DIR) / file).permissions());
        }
        for (const char* stub : program.stubs) WriteStub(dir_ / stub, fs::path(stub).filename(), started());
        for (const char* worker : kWorkers) WriteStub(dir_ / "stand-ins" / worker, worker, started());
        for (const auto& [path, target] : program.built) {
            fs::create_directories((dir_ / path).parent_path());
            fs::create_symlink(target, dir_ / path);
        }
    }
    ~Tree() {
        std::error_code ignored;
        if (!dir_.empty()) fs::remove_all(dir_, ignored);
    }
    bool made() const { return !dir_.empty(); }

    const fs::path& dir() const { return dir_; }

    // The program with these arguments and redirections, through sh; after
    // the stand-ins, PATH is `system_path` (the test's own PATH if empty).
    test::Outcome Run(const Program& program, const std::string& arguments, const std::string& system_path = "") const {
        std::string command = program.run;
        const bool node = command.rfind("node ", 0) == 0;
        if (node) command = command.substr(5);
        if (command[0] != '/') command = (dir_ / command).string();
        command = (node ? "node " : "") + Quote(command) + " " + arguments;
        test::RunOptions options;
        const char* path = std::getenv("PATH");
        const std::string rest = !system_path.empty() ? system_path : path ? path : "/usr/bin:/bin";
        options.env = {"PATH=" + (dir_ / "stand-ins").string() + ":" + rest,
                       "ZYK_CHROMIUM=" + (dir_ / "stand-ins" / "chromium").string(), "NODE_PATH", "DISPLAY=:99"};
        return test::RunShell(command, options);
    }

    // What was started since the last look; a wrapper's build left out.
    std::string Started(bool builds_first) const {
        std::ifstream file(started());
        std::string line, others;
        while (std::getline(file, line)) {
            if (builds_first && (line.rfind("cmake ", 0) == 0 || line.rfind("install-packages", 0) == 0)) continue;
            others += line + "\n";
        }
        fs::remove(started());
        return others;
    }

private:
    fs::path started() const { return dir_ / "started"; }
    fs::path dir_;
};

class ToolsCommandLine : public testing::TestWithParam<Program> {};

TEST_P(ToolsCommandLine, AnswersHelpVersionAndUsageErrorsWithoutStartingWork) {
    const Program& program = GetParam();
    const Tree tree(program);
    ASSERT_TRUE(tree.made());
    const std::string version = program.built_version ? ZYK_VERSION : kTreeVersion;
    {
        SCOPED_TRACE("--help");
        const test::Outcome help = tree.Run(program, "--help");
        EXPECT_EQ(help.code, 0) << help.err;
        EXPECT_EQ(help.out.rfind("usage: ", 0), 0u) << help.out;
        EXPECT_NE(help.out.find(program.name), std::string::npos) << help.out;
        EXPECT_EQ(help.err, "");
        EXPECT_EQ(tree.Started(false), "");
    }
    {
        SCOPED_TRACE("--version");
        const test::Outcome answer = tree.Run(program, "--version");
        EXPECT_EQ(answer.code, 0) << answer.err;
        EXPECT_EQ(answer.out, std::string(program.name) + " " + version + "\n");
        EXPECT_EQ(answer.err, "");
        EXPECT_EQ(tree.Started(false), "");
    }
    for (const char* option : {"--help", "--version"}) {
        SCOPED_TRACE(std::string(option) + " >/dev/full");
        const test::Outcome lost = tree.Run(program, std::string(option) + " >/dev/full");
        EXPECT_EQ(lost.code, 1) << lost.err;
        EXPECT_NE(lost.err, "");
        EXPECT_EQ(tree.Started(false), "");
    }
    {
        SCOPED_TRACE("an unknown option");
        const test::Outcome wrong = tree.Run(program, "--no-such-option");
        EXPECT_TRUE(test::IsUsageError(wrong, UsageName(program)));
        // Worded as the programs word it.
        EXPECT_EQ(wrong.err.rfind(UsageName(program) + ": unknown option '--no-such-option'\n", 0), 0u) << wrong.err;
        EXPECT_EQ(tree.Started(program.builds_first), "");
    }
}

// Numbers are digits only and in range, each option comes once: whatever
// else is given is a usage error before any work starts.
TEST(ToolsCommandLineNumbers, LooseNumbersAndRepeatedOptionsAreUsageErrors) {
    struct Case {
        const char* label;  // of the program in kPrograms
        std::vector<const char*> arguments;
    };
    // clang-format off
    const Case kCases[] = {
        {"try_fresh_debian", {"--runs +1", "--runs 0x2", "--pinned-runs ' 1'", "--runs 21", "--runs 1 --runs 2", "--only both",
                              "--only"}},
        {"run_web", {"--port ' 80'", "--port +80", "--port 0x50", "--port 65536", "--port 80 --port 81"}},
        {"web_pacing_cjs", {"--seconds 0x10", "--seconds ' 5'", "--seconds 1e1", "--seconds Infinity", "--seconds 0",
                            "--width +100", "--height 0x100", "--seconds 5 --seconds 6", "--no-drawing --no-drawing"}},
        {"capture_speed", {"--seconds 0x10", "--seconds 0", "--seconds ' 5'", "--runs +3", "--runs 0", "--runs 3 --runs 4"}},
        {"screensaver_cpu", {"--seconds 1e1", "--seconds 0.0", "--runs ' 3'", "--seconds 2 --seconds 3"}},
        {"window_pacing", {"--seconds -1", "--seconds 5.", "--seconds 1 --seconds 2"}},
        {"fuzz", {"--minutes 0", "--minutes 601", "--minutes 1.5", "--minutes ' 5'", "--jobs 16", "--jobs 0x2",
                  "--minutes 1 --minutes 2", "--fuzzers"}},
        {"window_smoothness", {"--seconds 0x10", "--runs 101", "--zyk a --zyk b"}},
        {"dummy_screen_pacing", {"--seconds 0x10", "--runs 0", "--zyk a --zyk b"}},
        {"terminal_output_py", {"--seconds 0x10", "--seconds ' 5'", "--seconds nan", "--seconds 1e1", "--slow-rate +5",
                                "--slow-rate 5.0", "--seconds 1 --seconds 2"}},
#ifdef ZYK_DOS_BENCH
        {"zyk_dos_bench", {"--cycles ' 1500'", "--cycles +1500", "--cycles 0x5DC", "--cycles 1500,,2000",
                           "--cycles 1500,", "--cycles 1500 --cycles 2000", "--no-lowest --no-lowest"}},
#endif
    };
    // clang-format on
    for (const Case& c : kCases) {
        const Program* program = nullptr;
        for (const Program& candidate : kPrograms)
            if (std::string(candidate.label) == c.label) program = &candidate;
        ASSERT_NE(program, nullptr) << c.label;
        const Tree tree(*program);
        ASSERT_TRUE(tree.made());
        for (const char* arguments : c.arguments) {
            SCOPED_TRACE(std::string(c.label) + " " + arguments);
            const test::Outcome wrong = tree.Run(*program, arguments);
            EXPECT_TRUE(test::IsUsageError(wrong, UsageName(*program)));
            // Worded alike everywhere: the line starts with the option it is about.
            EXPECT_EQ(wrong.err.rfind(UsageName(*program) + ": --", 0), 0u) << wrong.err;
            EXPECT_EQ(tree.Started(program->builds_first), "");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, ToolsCommandLine, testing::ValuesIn(kPrograms),
                         [](const testing::TestParamInfo<Program>& info) { return std::string(info.param.label); });

// A Debian installed with a root password has no sudo: install-packages run
// there by another user says to run it as root, and starts nothing.
TEST(InstallPackages, WithoutSudoSaysToRunItAsRoot) {
    const Program& program = kPrograms[1];
    ASSERT_STREQ(program.label, "install_packages");
    const Tree tree(program);
    ASSERT_TRUE(tree.made());
    fs::remove(tree.dir() / "stand-ins" / "sudo");
    std::ofstream(tree.dir() / "stand-ins" / "id") << "#!/bin/sh\necho 1000\n";
    fs::permissions(tree.dir() / "stand-ins" / "id", fs::perms::owner_all);
    // Only the few programs the script needs, none of them sudo.
    const fs::path system = tree.dir() / "system";
    fs::create_directories(system);
    for (const char* tool : {"bash", "env", "grep", "dirname", "sed"}) {
        const std::string found = test::RunShell(std::string("command -v ") + tool).out;
        ASSERT_FALSE(found.empty()) << tool;
        fs::create_symlink(found.substr(0, found.find('\n')), system / tool);
    }
    const test::Outcome run = tree.Run(program, "", system.string());
    EXPECT_EQ(run.code, 1) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("run tools/install-packages as root"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("libsdl2-dev"), std::string::npos) << run.err;
    EXPECT_EQ(tree.Started(false).find("apt-get"), std::string::npos);
}

// tools/run-intro asks only for what building and watching need
// (--run-only); tools/test-all asks for everything. Either way apt's own
// output stays out of sight, all but the size of its download.
TEST(InstallPackages, RunOnlyAsksForWhatBuildingAndWatchingNeed) {
    const Program& program = kPrograms[1];
    ASSERT_STREQ(program.label, "install_packages");
    struct Case {
        const char* arguments;
        bool tests_too;
    };
    for (const Case& c : {Case{"--run-only", false}, Case{"", true}}) {
        SCOPED_TRACE(c.arguments);
        const Tree tree(program);
        ASSERT_TRUE(tree.made());
        const fs::path stand_ins = tree.dir() / "stand-ins";
        std::ofstream(stand_ins / "id") << "#!/bin/sh\necho 0\n";
        std::ofstream(stand_ins / "apt-get")
            << "#!/bin/sh\necho \"apt-get $*\" >> " << Quote((tree.dir() / "started").string())
            << "\necho 'Setting up something ...'\necho 'Need to get 171 MB of archives.'\n"
               "echo 'pmstatus:g++:40.0:Installing g++'\n";
        for (const char* stand_in : {"id", "apt-get"}) fs::permissions(stand_ins / stand_in, fs::perms::owner_all);
        const test::Outcome run = tree.Run(program, c.arguments);
        EXPECT_EQ(run.code, 0) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find("install-packages: 171 MB to download\n"), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("Setting up"), std::string::npos) << run.err;
        const std::string started = tree.Started(false);
        const size_t install = started.find("apt-get -o APT::Status-Fd=1 install ");
        ASSERT_NE(install, std::string::npos) << started;
        const std::string asked = started.substr(install, started.find('\n', install) - install) + " ";
        for (const char* package :
             {" g++ ", " cmake ", " libsdl2-dev ", " libpng-dev ", " libgif-dev ", " libx11-dev "})
            EXPECT_NE(asked.find(package), std::string::npos) << package << " in " << asked;
        for (const char* package : {" emscripten ", " chromium ", " firefox-esr ", " dosbox ", " ffmpeg ", " lintian "})
            EXPECT_EQ(asked.find(package) != std::string::npos, c.tests_too) << package << " in " << asked;
    }
}

// bench/record keeps a benchmark's output in docs/figures/, headed by when,
// where and under what load it ran; a benchmark that fails, or a file that
// cannot be written, leaves what was there.
TEST(Record, KeepsABenchmarksFiguresWithTheMachineAndItsLoad) {
    const Program* program = nullptr;
    for (const Program& p : kPrograms)
        if (std::string(p.label) == "record") program = &p;
    ASSERT_NE(program, nullptr);
    const Tree tree(*program);
    ASSERT_TRUE(tree.made());
    const fs::path figures = tree.dir() / "docs" / "figures";
    std::ofstream(tree.dir() / "bench" / "good.sh") << "#!/bin/sh\necho \"measured $*\"\nprintf 'step 1\\rstep 2\\n'\n";
    std::ofstream(tree.dir() / "bench" / "bad.sh") << "#!/bin/sh\necho 'half of it'\nexit 3\n";
    std::ofstream(tree.dir() / "a-file") << "in the way\n";
    for (const char* bench : {"good.sh", "bad.sh"}) fs::permissions(tree.dir() / "bench" / bench, fs::perms::owner_all);
    struct Case {
        std::string arguments;
        int code;
        const char* shown;     // on standard output, as it came
        const char* says;      // how standard error begins
        const char* file;      // in the tree
        const char* contents;  // of that file afterwards: the whole of it, or from its output on
    };
    const Case kCases[] = {
        {"good.sh --seconds 3", 0, "measured --seconds 3\nstep 1\rstep 2\n", "record: wrote ", "docs/figures/good.md",
         "```\nmeasured --seconds 3\nstep 2\n```\n"},
        {"bad.sh", 1, "half of it\n", "record: bench/bad.sh failed (exit code 3); ", "docs/figures/bad.md", "as it was\n"},
        {"--output " + (tree.dir() / "a-file" / "good.md").string() + " good.sh", 1, "measured \nstep 1\rstep 2\n", "record: cannot write ", "a-file",
         "in the way\n"},
        {"no-such.sh", 2, "", "record: no benchmark bench/no-such.sh\nTry 'record --help'.\n", "docs/figures/bad.md", "as it was\n"},
        {"", 2, "", "record: no benchmark named\nTry 'record --help'.\n", "docs/figures/bad.md", "as it was\n"},
    };
    fs::create_directories(figures);
    std::ofstream(figures / "bad.md") << "as it was\n";
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.arguments);
        const test::Outcome run = tree.Run(*program, c.arguments);
        EXPECT_EQ(run.code, c.code) << run.err;
        EXPECT_EQ(run.out, c.shown);
        EXPECT_EQ(run.err.rfind(c.says, 0), 0u) << run.err;
        const std::string contents = test::ReadFile((tree.dir() / c.file).string());
        if (c.code != 0) {
            EXPECT_EQ(contents, c.contents);
            continue;
        }
        const size_t fence = contents.find("```\n");
        ASSERT_NE(fence, std::string::npos) << contents;
        EXPECT_EQ(contents.substr(fence), c.contents);
        const std::string header = contents.substr(0, fence);
        EXPECT_EQ(header.rfind(std::string("# bench/") + c.arguments + "\n\n- date: 20", 0), 0u) << header;
        for (const char* line : {"\n- commit: ", "\n- machine: ", " cores, ", "\n- load average (1, 5, 15 minutes): ", " before, "})
            EXPECT_NE(header.find(line), std::string::npos) << line << " in " << header;
    }
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(figures)) left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"bad.md", "good.md"}));
}

// On a terminal run-intro shows how far its build is, on one line that it
// wipes before zyk starts.
TEST(RunIntro, ShowsItsBuildOnATerminal) {
    const Program& program = kPrograms[5];
    ASSERT_STREQ(program.label, "run_intro");
    const Tree tree(program);
    ASSERT_TRUE(tree.made());
    std::ofstream(tree.dir() / "stand-ins" / "cmake")
        << "#!/bin/sh\n[ \"$1\" = --build ] || exit 0\necho '[ 40%] Building CXX object zyk.cpp.o'\n"
           "echo '[100%] Built target zyk'\n";
    const char* path = std::getenv("PATH");
    test::Launch launch;
    launch.argv = {(tree.dir() / "tools" / "run-intro").string(), "--no-such-option"};
    launch.env = {"PATH=" + (tree.dir() / "stand-ins").string() + ":" + (path ? path : "/usr/bin:/bin")};
    launch.pseudo_terminal = true;
    test::ChildProcess run;
    std::string error;
    ASSERT_TRUE(run.Start(launch, &error)) << error;
    const std::string shown = test::ReadUntil(run.terminal(), 60);
    ASSERT_TRUE(run.Wait(10)) << "run-intro did not end within 10 s of its terminal closing: " << shown;
    EXPECT_EQ(run.ExitCode(), 2) << shown;  // zyk's answer to the argument it was passed
    for (const char* part : {"building zyk, zyk-capture and ZYK.COM in build/", " 40%", "100%"})
        EXPECT_NE(shown.find(part), std::string::npos) << part << " in: " << shown;
    EXPECT_NE(shown.find("\r\033[Kzyk: unknown option '--no-such-option'\r\nTry 'zyk --help'.\r\n"), std::string::npos)
        << shown;
}

// tools/test-all keeps its output short: a line a step, ctest's closing line
// for each build (what CI reads), the whole output of a failed test, why a
// test was skipped, exit code 1 when anything failed, and last the counts,
// a skipped test apart from the passed. ctest here is a stand-in that
// passes in build/ and fails one test in build-sanitize/. As root it also
// builds a third time, as user 65534 (setpriv, a stand-in that runs its
// command), for the tests that take another way as root.
TEST(TestAll, SaysWhatFailedAndWhyATestWasSkipped) {
    const Program& program = kPrograms[0];
    ASSERT_STREQ(program.label, "test_all");
    struct Case {
        const char* uid;
        const char* builds;
        const char* counts;
        bool as_user;
    };
    const Case kCases[] = {
        {"1000", "1 of 2 builds", "3 passed, 1 failed, 2 skipped\n", false},
        {"0", "1 of 3 builds", "5 passed, 1 failed, 3 skipped\n", true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string("uid ") + c.uid);
        const Tree tree(program);
        ASSERT_TRUE(tree.made());
        const fs::path stand_ins = tree.dir() / "stand-ins";
        std::ofstream(stand_ins / "ctest") << R"(#!/bin/sh
dir=$2
mkdir -p "$dir/Testing/Temporary"
result=Passed; summary="100% tests passed, 0 tests failed out of 3"; code=0
[ "$dir" = build-sanitize ] && { result=Failed; summary="67% tests passed, 1 tests failed out of 3"; code=8; }
for name in A.Works 'B.Breaks/1  # GetParam() = 1' C.Skips; do
  case $name in
    B.*) output="B's own words
the second line of them"; passed=$result ;;
    C.*) output="/src/c_test.cpp:9: Skipped
this build has no C"; passed=Passed ;;
    *) output="[  PASSED  ] 1 test."; passed=Passed ;;
  esac
  printf '1/3 Testing: %s\n1/3 Test: %s\nOutput:\n----------------------------------------------------------\n%s\n<end of output>\nTest %s.\n' "$name" "$name" "$output" "$passed" >> "$dir/Testing/Temporary/LastTest.log"
  echo "1/3 Test #1: $name ......   $passed    0.01 sec"
done
echo "$summary"
echo "The following tests did not run:"
printf '\t  3 - C.Skips (Skipped)\n'
[ $code -eq 0 ] || printf 'The following tests FAILED:\n\t  2 - B.Breaks/1  # GetParam() = 1 (Failed)\n'
exit $code
)";
        std::ofstream(stand_ins / "id") << "#!/bin/sh\necho " << c.uid << "\n";
        std::ofstream(stand_ins / "setpriv")
            << "#!/bin/sh\necho \"setpriv $*\" >> " << Quote((tree.dir() / "started").string())
            << "\nwhile [ \"${1#--}\" != \"$1\" ]; do shift; done\nexec \"$@\"\n";
        std::ofstream(stand_ins / "chown") << "#!/bin/sh\n";
        for (const char* stand_in : {"ctest", "id", "setpriv", "chown"})
            fs::permissions(stand_ins / stand_in, fs::perms::owner_all);
        const test::Outcome run = tree.Run(program, "");
        EXPECT_EQ(run.code, 1) << run.out << run.err;
        for (const char* line :
             {"100% tests passed, 0 tests failed out of 3", "67% tests passed, 1 tests failed out of 3",
              "---- build-sanitize/: B.Breaks/1  # GetParam() = 1 failed; what it printed:", "B's own words",
              "the second line of them", "test-all: build/: skipped C.Skips: this build has no C",
              "test-all: build-sanitize/: skipped C.Skips: this build has no C"})
            EXPECT_NE(run.out.find(std::string("\n") + line + "\n"), std::string::npos) << line << " in:\n" << run.out;
        EXPECT_EQ(run.out.find("A.Works"), std::string::npos) << run.out;  // a test that passed says nothing
        EXPECT_LT(std::count(run.out.begin(), run.out.end(), '\n'), 30) << run.out;
        EXPECT_NE(run.out.find(std::string("\ntest-all: FAILED in ") + c.builds + "\n"), std::string::npos) << run.out;
        EXPECT_EQ(run.out.substr(run.out.rfind('\n', run.out.size() - 2) + 1), c.counts);
        const std::string started = tree.Started(false);
        EXPECT_EQ(started.find("setpriv --reuid=65534 --regid=65534 --clear-groups env HOME=") != std::string::npos,
                  c.as_user)
            << started;
        EXPECT_EQ(
            started.find("ctest --test-dir /") != std::string::npos && started.find(" -R ^(") != std::string::npos,
            c.as_user)
            << started;
    }
}

}  // namespace
