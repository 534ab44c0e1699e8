// Where zyk-capture's output goes: written through devices, FIFOs, symlinks
// and standard output; a regular file replaced only whole, with its mode; a
// temporary file never left behind, even when the run is interrupted.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/os/output_file.h"
#include "tests/support/capture_pictures.h"
#include "tests/support/capture_runs.h"
#include "harness/child_process.h"
#include "tests/support/terminal_reading.h"

namespace {

using test::FilesIn;
using test::Outcome;
using test::WaitForFileStarting;

const char kPngSignature[] = "\x89PNG\r\n\x1a\n";

Outcome Capture(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {ZYK_CAPTURE_TOOL};
    argv.insert(argv.end(), args.begin(), args.end());
    return test::Run(argv);
}

std::string Contents(const std::string& path) { return test::ReadFile(path); }

void WriteFile(const std::string& path, const std::string& text, mode_t mode) {
    FILE* file = std::fopen(path.c_str(), "w");
    std::fputs(text.c_str(), file);
    std::fclose(file);
    chmod(path.c_str(), mode);
}

struct stat Lstat(const std::string& path) {
    struct stat info = {};
    lstat(path.c_str(), &info);
    return info;
}

// The bytes of a whole PNG: a decoder reads it and nothing follows its end.
bool IsOnePng(const std::string& bytes) {
    if (bytes.compare(0, 8, kPngSignature, 8) != 0) return false;
    const std::string iend = std::string("IEND\xae\x42\x60\x82", 8);
    return bytes.size() >= 12 && bytes.compare(bytes.size() - 8, 8, iend) == 0 && bytes.find(iend) == bytes.size() - 8;
}

void RemoveAll(const std::string& dir) { test::RunShell("rm -rf '" + dir + "'"); }

// Each destination, how it is set up, and what must hold after a capture
// into it. The folder holds nothing else at the end, no temporary file.
TEST(CaptureOutput, WritesThroughWhatIsThereAndReplacesOnlyRegularFiles) {
    const mode_t mask = umask(0);
    umask(mask);
    struct Case {
        const char* name;
        std::function<std::string(const std::string& dir)> set_up;  // gives the path to capture to
        std::function<void(const std::string& dir, const Outcome&)> check;
        std::vector<std::string> files_after;
    };
    const Case kCases[] = {
        {"a new name gets the umask's mode",
         [](const std::string& dir) { return dir + "/new.png"; },
         [mask](const std::string& dir, const Outcome&) {
             EXPECT_TRUE(IsOnePng(Contents(dir + "/new.png")));
             EXPECT_EQ(Lstat(dir + "/new.png").st_mode & 0777, 0666 & ~mask);
         },
         {"new.png"}},
        {"an existing file keeps its mode",
         [](const std::string& dir) {
             WriteFile(dir + "/old.png", "old", 0600);
             return dir + "/old.png";
         },
         [](const std::string& dir, const Outcome&) {
             EXPECT_TRUE(IsOnePng(Contents(dir + "/old.png")));
             EXPECT_EQ(Lstat(dir + "/old.png").st_mode & 0777, 0600u);
         },
         {"old.png"}},
        {"a symlink stays and its target gets the picture",
         [](const std::string& dir) {
             mkdir((dir + "/sub").c_str(), 0700);
             WriteFile(dir + "/sub/real.png", "old", 0640);
             symlink("sub/real.png", (dir + "/link.png").c_str());
             return dir + "/link.png";
         },
         [](const std::string& dir, const Outcome&) {
             EXPECT_TRUE(S_ISLNK(Lstat(dir + "/link.png").st_mode));
             EXPECT_TRUE(IsOnePng(Contents(dir + "/sub/real.png")));
             EXPECT_EQ(Lstat(dir + "/sub/real.png").st_mode & 0777, 0640u);
             EXPECT_EQ(FilesIn(dir + "/sub"), std::vector<std::string>{"real.png"});
         },
         {"link.png", "sub"}},
        {"a dangling symlink creates its target",
         [](const std::string& dir) {
             symlink("made.png", (dir + "/link.png").c_str());
             return dir + "/link.png";
         },
         [](const std::string& dir, const Outcome&) {
             EXPECT_TRUE(S_ISLNK(Lstat(dir + "/link.png").st_mode));
             EXPECT_TRUE(IsOnePng(Contents(dir + "/made.png")));
         },
         {"link.png", "made.png"}},
        {"a symlink planted at the old temporary name is left alone",
         [](const std::string& dir) {
             WriteFile(dir + "/victim", "precious", 0600);
             symlink("victim", (dir + "/out.png.partial").c_str());
             return dir + "/out.png";
         },
         [](const std::string& dir, const Outcome&) {
             EXPECT_EQ(Contents(dir + "/victim"), "precious");
             EXPECT_TRUE(S_ISLNK(Lstat(dir + "/out.png.partial").st_mode));
             EXPECT_TRUE(IsOnePng(Contents(dir + "/out.png")));
         },
         {"out.png", "out.png.partial", "victim"}},
        {"a 254-character name",
         [](const std::string& dir) { return dir + "/" + std::string(250, 'n') + ".png"; },
         [](const std::string& dir, const Outcome&) {
             EXPECT_TRUE(IsOnePng(Contents(dir + "/" + std::string(250, 'n') + ".png")));
         },
         {std::string(250, 'n') + ".png"}},
        {"- is standard output",
         [](const std::string&) { return std::string("-"); },
         [](const std::string&, const Outcome& result) {
             EXPECT_TRUE(IsOnePng(result.out));
             EXPECT_NE(result.err.find("-: frame 1, 320x200"), std::string::npos) << result.err;
         },
         {}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string dir = test::TempDir("capture-output");
        const std::string path = c.set_up(dir);
        const Outcome result = Capture({path});
        EXPECT_EQ(result.code, 0) << result.err;
        c.check(dir, result);
        std::vector<std::string> files = FilesIn(dir), expected = c.files_after;
        std::sort(files.begin(), files.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(files, expected);
        RemoveAll(dir);
    }
}

TEST(CaptureOutput, FifoIsWrittenInPlace) {
    const std::string dir = test::TempDir("capture-output");
    const std::string fifo = dir + "/pictures";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Open for reading first, without waiting: the capture then finds a reader.
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    test::BackgroundReader drain(reader);
    const Outcome result = Capture({"--scale", "2", fifo});
    const std::string bytes = drain.Finish();
    close(reader);
    EXPECT_EQ(result.code, 0) << result.err;
    EXPECT_TRUE(IsOnePng(bytes)) << bytes.size() << " bytes";
    EXPECT_TRUE(S_ISFIFO(Lstat(fifo).st_mode));
    EXPECT_EQ(FilesIn(dir), std::vector<std::string>{"pictures"});
    RemoveAll(dir);
}

// A path that names one of the capture's own descriptors is that
// descriptor, as the shell's `> /dev/stdout` is: a file it appends to keeps
// what it held, and the report goes wherever the picture does not.
TEST(CaptureOutput, DescriptorPathsAreTheDescriptorsThemselves) {
    struct Case {
        const char* name;
        const char* output;     // the path given to zyk-capture
        const char* redirect;   // the shell's redirection of that descriptor into `file`
        const char* report_to;  // where the report must be: "stdout" or "stderr"
    };
    const Case kCases[] = {
        {"/dev/stdout appended to", "/dev/stdout", ">>", "stderr"},
        {"/dev/fd/1 appended to", "/dev/fd/1", ">>", "stderr"},
        {"/proc/self/fd/1 appended to", "/proc/self/fd/1", ">>", "stderr"},
        {"/dev/stderr appended to", "/dev/stderr", "2>>", "stdout"},
        {"a descriptor of its own", "/dev/fd/7", "7>>", "stdout"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string dir = test::TempDir("capture-output");
        const std::string file = dir + "/collected";
        WriteFile(file, "HEADER\n", 0600);
        const std::string other = std::string(c.report_to) == "stdout" ? "" : " 2>'" + dir + "/report'";
        const Outcome result = test::RunShell(std::string(ZYK_CAPTURE_TOOL) + " --scale 1 " + c.output + " " +
                                              c.redirect + "'" + file + "'" + other);
        EXPECT_EQ(result.code, 0) << result.err;
        const std::string bytes = Contents(file);
        ASSERT_EQ(bytes.compare(0, 7, "HEADER\n"), 0) << "what the file held is gone";
        EXPECT_TRUE(IsOnePng(bytes.substr(7))) << bytes.size() << " bytes";
        EXPECT_EQ(Lstat(file).st_mode & 07777, 0600u);
        const std::string report = std::string(c.report_to) == "stdout" ? result.out : Contents(dir + "/report");
        EXPECT_NE(report.find(c.output), std::string::npos) << report;
        RemoveAll(dir);
    }
}

TEST(CaptureOutput, TerminalIsWrittenInPlace) {
    int master, slave;
    std::string name;
    ASSERT_TRUE(test::OpenRawTerminal(&master, &slave, &name)) << "no pseudo-terminal";
    test::BackgroundReader drain(master);
    const Outcome result = Capture({name});
    const std::string bytes = drain.Finish();
    EXPECT_EQ(result.code, 0) << result.err;
    EXPECT_TRUE(IsOnePng(bytes)) << bytes.size() << " bytes";
    EXPECT_TRUE(S_ISCHR(Lstat(name).st_mode));
    close(slave);
    close(master);
}

// Standard output on a terminal takes no picture, as gzip's takes no
// compressed data: one line on stderr says why, exit 1, nothing shown. A
// terminal named as the output is written (above).
TEST(CaptureOutput, StandardOutputOnATerminalIsRefused) {
    const std::vector<std::string> kCases[] = {
        {"--frame", "5", "-"},
        {"--gif", "-", "--frames", "3"},
        {"--frame", "5", "/dev/stdout"},
    };
    for (const std::vector<std::string>& args : kCases) {
        SCOPED_TRACE(args[0] + " " + args[1] + " " + args[2]);
        int master, slave;
        ASSERT_TRUE(test::OpenRawTerminal(&master, &slave)) << "no pseudo-terminal";
        test::BackgroundReader drain(master);
        test::Launch launch;
        launch.argv = {ZYK_CAPTURE_TOOL};
        launch.argv.insert(launch.argv.end(), args.begin(), args.end());
        launch.output = slave;
        test::CollectedOutput err;
        launch.error = err.fd();
        test::ChildProcess capture;
        std::string error;
        ASSERT_TRUE(capture.Start(launch, &error)) << error;
        const bool ended = capture.Wait(60);
        const std::string shown = drain.Finish();
        close(slave);
        close(master);
        ASSERT_TRUE(ended) << "zyk-capture did not end within 60 s";
        EXPECT_EQ(capture.ExitCode(), 1) << capture.HowItEnded();
        EXPECT_EQ(shown.size(), 0u) << "bytes shown on the terminal";
        const std::string said = err.Contents();
        EXPECT_NE(said.find("terminal"), std::string::npos) << said;
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        EXPECT_EQ(said.compare(0, 13, "zyk-capture: "), 0) << said;
    }
}

// Twelve captures at once into one name: whichever renames last wins, and
// what is there is one whole picture, no mixture, no temporary files.
TEST(CaptureOutput, ConcurrentCapturesLeaveOneWholePicture) {
    const std::string dir = test::TempDir("capture-output");
    const std::vector<std::string> args = {"--scale", "8", "--frame", "60"};
    std::vector<std::string> reference_args = args;
    reference_args.push_back(dir + "/reference.png");
    ASSERT_EQ(Capture(reference_args).code, 0);
    const std::string reference = Contents(dir + "/reference.png");
    ASSERT_TRUE(IsOnePng(reference));
    std::remove((dir + "/reference.png").c_str());

    std::vector<std::unique_ptr<test::ChildProcess>> captures;
    for (int k = 0; k < 12; ++k) {
        test::Launch launch;
        launch.argv = {ZYK_CAPTURE_TOOL};
        launch.argv.insert(launch.argv.end(), args.begin(), args.end());
        launch.argv.push_back(dir + "/same.png");
        captures.push_back(std::make_unique<test::ChildProcess>());
        std::string error;
        ASSERT_TRUE(captures.back()->Start(launch, &error)) << error;
    }
    for (auto& capture : captures) {
        ASSERT_TRUE(capture->Wait(120)) << "a capture did not end within 120 s";
        EXPECT_EQ(capture->ExitCode(), 0) << capture->HowItEnded();
    }
    EXPECT_EQ(Contents(dir + "/same.png"), reference);
    EXPECT_EQ(FilesIn(dir), std::vector<std::string>{"same.png"});
    RemoveAll(dir);
}

// An interrupted capture ends by its signal and leaves nothing: no partial
// file, no temporary file, and an older file of that name as it was.
TEST(CaptureOutput, InterruptedCaptureLeavesNothing) {
    // SIGQUIT and SIGXCPU would dump a core beside the test otherwise.
    struct rlimit previous_core, no_core = {0, 0};
    getrlimit(RLIMIT_CORE, &previous_core);
    setrlimit(RLIMIT_CORE, &no_core);
    for (const int signal_number :
         {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGALRM, SIGUSR1, SIGUSR2, SIGPIPE, SIGXCPU, SIGVTALRM, SIGRTMIN + 1}) {
        SCOPED_TRACE(strsignal(signal_number));
        // A signal ignored by whoever started the tests would stay ignored.
        signal(signal_number, SIG_DFL);
        const std::string dir = test::TempDir("capture-output");
        WriteFile(dir + "/run.gif", "older", 0600);
        test::Launch launch;
        launch.argv = {ZYK_CAPTURE_TOOL, "--gif", dir + "/run.gif", "--seconds", "3600", "--scale", "1"};
        test::ChildProcess capture;
        std::string error;
        ASSERT_TRUE(capture.Start(launch, &error)) << error;
        ASSERT_TRUE(WaitForFileStarting(dir, ".", 60)) << "no temporary file appeared";
        kill(capture.pid(), signal_number);
        ASSERT_TRUE(capture.Wait(60)) << "the capture did not end within 60 s of the signal";
        EXPECT_TRUE(WIFSIGNALED(capture.status()) && WTERMSIG(capture.status()) == signal_number)
            << capture.HowItEnded();
        EXPECT_EQ(FilesIn(dir), std::vector<std::string>{"run.gif"});
        EXPECT_EQ(Contents(dir + "/run.gif"), "older");
        RemoveAll(dir);
    }
    setrlimit(RLIMIT_CORE, &previous_core);
}

// In a sticky folder that everyone may write (/tmp), a symlink owned by
// neither us nor the folder's owner is not followed, as the kernel's
// fs.protected_symlinks has it: its target stays as it was. Ours, or the
// folder owner's, is followed.
TEST(CaptureOutput, ForeignSymlinkInASharedFolderIsNotFollowed) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to give the folder and the symlinks other owners";
    const std::string dir = test::TempDir("capture-output");
    chmod(dir.c_str(), 0755);
    const std::string shared = dir + "/shared", victim = dir + "/victim.png";
    mkdir(shared.c_str(), 0777);
    chmod(shared.c_str(), 01777);
    ASSERT_EQ(chown(shared.c_str(), 65534, 65534), 0);
    struct Case {
        const char* name;
        uid_t owner;
        bool followed;
    };
    const Case kCases[] = {
        {"another user's", 65533, false},
        {"the folder owner's", 65534, true},
        {"our own", 0, true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        WriteFile(victim, "precious", 0644);
        const std::string link = shared + "/link.png";
        ASSERT_EQ(symlink(victim.c_str(), link.c_str()), 0);
        ASSERT_EQ(lchown(link.c_str(), c.owner, c.owner), 0);
        const Outcome result = Capture({link});
        if (c.followed) {
            EXPECT_EQ(result.code, 0) << result.err;
            EXPECT_TRUE(IsOnePng(Contents(victim)));
        } else {
            EXPECT_EQ(result.code, 1) << result.err;
            EXPECT_NE(result.err.find(link + " is a symlink in a folder that everyone may write"), std::string::npos)
                << result.err;
            EXPECT_EQ(Contents(victim), "precious");
        }
        EXPECT_EQ(FilesIn(shared), std::vector<std::string>{"link.png"});
        std::remove(link.c_str());
    }
    RemoveAll(dir);
}

// The module on its own: an abandoned output leaves nothing, and a new
// file is made only where the name is free (a screenshot key's numbered
// names rely on that).
TEST(CaptureOutput, NewFileOnlyWhereTheNameIsFree) {
    const std::string dir = test::TempDir("capture-output");
    struct Case {
        const char* name;
        bool exists, only_new, commit;
        const char* expect_contents;
        bool opened;
    };
    const Case kCases[] = {
        {"abandoned, new", false, false, false, nullptr, true},
        {"abandoned, existing", true, false, false, "old", true},
        {"existing, replaced", true, false, true, "new", true},
        {"only new, abandoned", false, true, false, nullptr, true},
        {"only new, committed", false, true, true, "new", true},
        {"only new, existing", true, true, true, "old", false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir + "/file";
        if (c.exists) WriteFile(path, "old", 0644);
        {
            host::OutputFile output;
            std::string error;
            bool taken = false;
            EXPECT_EQ(c.only_new ? output.OpenNew(path, &error, &taken) : output.Open(path, &error), c.opened) << error;
            // Only the refusal of an existing name says so; a screenshot
            // then tries the next name instead of giving up.
            EXPECT_EQ(taken, c.exists && c.only_new);
            if (c.opened) {
                ASSERT_TRUE(output.Write("new", 3, &error)) << error;
                EXPECT_EQ(FilesIn(dir).size(), c.exists ? 2u : 1u);
                if (c.commit) {
                    EXPECT_TRUE(output.Commit(&error)) << error;
                }
            } else {
                EXPECT_NE(error.find("File exists"), std::string::npos) << error;
            }
        }
        if (c.expect_contents) {
            EXPECT_EQ(Contents(path), c.expect_contents);
        } else {
            EXPECT_FALSE(Lstat(path).st_mode);
        }
        EXPECT_EQ(FilesIn(dir).size(), c.expect_contents ? 1u : 0u);
        std::remove(path.c_str());
    }
    RemoveAll(dir);
}

}  // namespace

namespace {

void OwnHandler(int) {}

void (*HandlerOf(int signal_number))(int) {
    struct sigaction current;
    sigaction(signal_number, nullptr, &current);
    return current.sa_handler;
}

// A program with its own break handlers (zyk, saving a screenshot) keeps
// them while a file is written; where the default is in force, the output
// guards its temporary file only while there is one.
TEST(CaptureOutput, KeepsAProgramsOwnSignalHandlers) {
    const std::string dir = test::TempDir("capture-output");
    struct sigaction previous;
    struct sigaction own = {};
    own.sa_handler = OwnHandler;
    sigaction(SIGTERM, &own, &previous);
    signal(SIGHUP, SIG_DFL);
    {
        host::OutputFile output;
        std::string error;
        ASSERT_TRUE(output.Open(dir + "/f", &error)) << error;
        EXPECT_EQ(HandlerOf(SIGTERM), &OwnHandler);
        EXPECT_NE(HandlerOf(SIGHUP), SIG_DFL);  // guarded while the temporary file exists
        ASSERT_TRUE(output.Commit(&error)) << error;
    }
    EXPECT_EQ(HandlerOf(SIGTERM), &OwnHandler);
    EXPECT_EQ(HandlerOf(SIGHUP), SIG_DFL);
    sigaction(SIGTERM, &previous, nullptr);
    RemoveAll(dir);
}

}  // namespace
