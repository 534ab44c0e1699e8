// tools/run-in-dosbox as a newcomer runs it, with a stand-in dosbox first on
// PATH: one that records how it was started and then behaves as the real
// one does when it runs, when it cannot open its window, or when it crashes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "harness/child_process.h"
#include "tests/support/usage_error.h"

namespace {

using test::Outcome;

// What DOSBox 0.74 prints on a machine without a sound card, and what it
// prints (before ending with status 0) when SDL finds no display.
constexpr const char* kChatter =
    "DOSBox version 0.74-3\n"
    "Copyright 2002-2019 DOSBox Team, published under GNU GPL.\n"
    "---\n"
    "ALSA lib confmisc.c:855:(parse_card) cannot find card '0'\n"
    "ALSA lib pcm.c:2666:(snd_pcm_open_noupdate) Unknown PCM default\n"
    "CONFIG:Loading primary settings from config file dosbox.conf\n"
    "MIXER:No Sound Mode Selected.\n"
    "ALSA:Can't open sequencer\n"
    "MIDI:Opened device:none\n";
constexpr const char* kNoDisplay = "Exit to error: Can't init SDL Couldn't open X11 display\n";

// A folder with a stand-in ZYK.COM and a bin/dosbox that copies the config
// it is given to started.conf, prints `output` (kept in output.txt) and ends
// with `status`.
class FakeDosBox {
public:
    FakeDosBox(const std::string& output, int status) : dir_(test::TempDir("run-in-dosbox")) {
        mkdir((dir_ + "/bin").c_str(), 0755);
        std::ofstream(dir_ + "/ZYK.COM") << "\xC3";  // ret
        std::ofstream(dir_ + "/output.txt") << output;
        std::ofstream script(dir_ + "/bin/dosbox");
        script << "#!/bin/sh\n"
               << "while [ $# -gt 0 ]; do\n"
               << "  [ \"$1\" = -conf ] && cp \"$2\" '" << dir_ << "/started.conf'\n"
               << "  shift\n"
               << "done\n"
               << "cat '" << dir_ << "/output.txt'\n"
               << "exit " << status << "\n";
        script.close();
        chmod((dir_ + "/bin/dosbox").c_str(), 0755);
    }
    ~FakeDosBox() { test::RunShell("rm -rf '" + dir_ + "'"); }

    // run-in-dosbox with these arguments (ZYK.COM if none), on a desktop.
    Outcome Run(const std::string& arguments = "", const std::string& env = "DISPLAY=:99") const {
        const std::string com = arguments.empty() ? "'" + dir_ + "/ZYK.COM'" : arguments;
        return test::RunShell(env + " PATH='" + dir_ + "/bin':\"$PATH\" '" ZYK_RUN_IN_DOSBOX "' " + com);
    }
    bool Started() const { return access((dir_ + "/started.conf").c_str(), F_OK) == 0; }
    // The [section] key=value lines of the config DOSBox was given.
    std::string Setting(const std::string& section, const std::string& key) const {
        std::ifstream config(dir_ + "/started.conf");
        std::string line, current;
        while (std::getline(config, line)) {
            if (!line.empty() && line[0] == '[')
                current = line;
            else if (current == "[" + section + "]" && line.rfind(key + "=", 0) == 0)
                return line.substr(key.size() + 1);
        }
        return "";
    }
    const std::string& dir() const { return dir_; }

private:
    std::string dir_;
};

TEST(RunInDosBox, ShowsModeThirteenAtFourToThree) {
    const FakeDosBox dosbox(kChatter, 0);
    const Outcome outcome = dosbox.Run();
    ASSERT_EQ(outcome.code, 0) << outcome.err;
    ASSERT_TRUE(dosbox.Started());
    EXPECT_EQ(dosbox.Setting("render", "aspect"), "true");
}

TEST(RunInDosBox, ARunThatWorkedPrintsNothing) {
    // DOSBox's banner and the sound libraries' complaints are not the user's
    // business when the window opened and closed as it should.
    const FakeDosBox dosbox(kChatter, 0);
    const Outcome outcome = dosbox.Run();
    EXPECT_EQ(outcome.code, 0);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, "");
}

TEST(RunInDosBox, ADosBoxThatFailedIsCodeOneWithItsMessages) {
    struct Case {
        const char* what;
        std::string output;
        int status;
    };
    const Case cases[] = {
        {"no display: DOSBox says so and ends with status 0", std::string(kChatter) + kNoDisplay, 0},
        {"DOSBox ends with a status of its own", kChatter, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const FakeDosBox dosbox(c.output, c.status);
        const Outcome outcome = dosbox.Run();
        EXPECT_EQ(outcome.code, 1);
        EXPECT_NE(outcome.err.find("MIDI:Opened device:none"), std::string::npos) << outcome.err;
        EXPECT_NE(outcome.err.find("run-in-dosbox: DOSBox"), std::string::npos) << outcome.err;
        if (c.status == 0) {
            EXPECT_NE(outcome.err.find(kNoDisplay), std::string::npos) << outcome.err;
        }
        EXPECT_EQ(outcome.out, "");
    }
}

TEST(RunInDosBox, NoDesktopIsCodeOneBeforeDosBoxStarts) {
    // SDL would otherwise draw DOSBox as text art into the terminal.
    const FakeDosBox dosbox(kChatter, 0);
    const Outcome outcome = dosbox.Run("", "DISPLAY= SDL_VIDEODRIVER=");
    EXPECT_EQ(outcome.code, 1);
    EXPECT_NE(outcome.err.find("DISPLAY"), std::string::npos) << outcome.err;
    EXPECT_FALSE(dosbox.Started());
}

TEST(RunInDosBox, HelpIsHelp) {
    const FakeDosBox dosbox(kChatter, 0);
    const Outcome outcome = dosbox.Run("--help");
    EXPECT_EQ(outcome.code, 0);
    EXPECT_EQ(outcome.out.rfind("usage: run-in-dosbox", 0), 0u) << outcome.out;
    EXPECT_NE(outcome.out.find("exit"), std::string::npos) << "how to leave DOSBox";
    EXPECT_EQ(outcome.err, "");
    EXPECT_FALSE(dosbox.Started());
}

TEST(RunInDosBox, OptionsAndExtraArgumentsAreUsageErrors) {
    const FakeDosBox dosbox(kChatter, 0);
    const std::string com = "'" + dosbox.dir() + "/ZYK.COM'";
    for (const std::string& arguments : {std::string("--bogus"), std::string("-h"), com + " " + com}) {
        SCOPED_TRACE(arguments);
        const Outcome outcome = dosbox.Run(arguments);
        EXPECT_TRUE(test::IsUsageError(outcome, "run-in-dosbox"));
        EXPECT_FALSE(dosbox.Started());
    }
}

}  // namespace
