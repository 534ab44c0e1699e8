/*
 * Builds a throwaway C: drive, runs DOSBox on it to the end and reads back what the batch left
 * there. The Session constructor does all of this and blocks meanwhile; an error it detects goes
 * into error_ and makes it return early, so callers look at error() first. The readers then take
 * files straight from drive_, the host folder behind C:, until the destructor removes it.
 * RecordExitCode and RecordedExitCode are the two ends of one exchange: the first supplies batch
 * lines that write a small file, the second interprets that file.
 */
#include "harness/dosbox/dosbox_run.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "harness/child_process.h"

namespace dosbox {
namespace {

namespace fs = std::filesystem;

// A run takes about a second; this only keeps a DOSBox that hangs (a batch
// that never reaches its exit) from hanging the test.
constexpr double kGiveUpSeconds = 120;

// Everything DOSBox could open a device for is off: no sound, no MIDI, no
// serial or network; a fixed speed so that timer ticks and frames come at
// the pace of a real PC whatever the host.
std::string Config(const std::string& drive, int cycles) {
    // RUN.BAT is started with "call" because a batch started without it does not return to its
    // caller: "exit" would not be reached, and DOSBox would sit at its prompt until the deadline.
    return "[sdl]\n"
           "fullscreen=false\n"
           "output=surface\n"
           "[dosbox]\n"
           "machine=svga_s3\n"
           "memsize=16\n"
           "[render]\n"
           "frameskip=0\n"
           "scaler=none\n"
           "[cpu]\n"
           "core=normal\n"
           "cycles=fixed " +
           std::to_string(cycles) +
           "\n"
           "[mixer]\n"
           "nosound=true\n"
           "[speaker]\n"
           "pcspeaker=false\n"
           "tandy=off\n"
           "disney=false\n"
           "[sblaster]\n"
           "sbtype=none\n"
           "[gus]\n"
           "gus=false\n"
           "[midi]\n"
           "mpu401=none\n"
           "mididevice=none\n"
           "[joystick]\n"
           "joysticktype=none\n"
           "[serial]\n"
           "serial1=disabled\n"
           "serial2=disabled\n"
           "serial3=disabled\n"
           "serial4=disabled\n"
           "[ipx]\n"
           "ipx=false\n"
           "[dos]\n"
           "keyboardlayout=none\n"
           "[autoexec]\n"
           "mount c \"" +
           drive +
           "\"\n"
           "c:\n"
           "call RUN.BAT\n"
           "exit\n";
}

// Binary mode writes the bytes as given, since RUN.BAT brings its own CR LF line ends.
void WriteText(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

}  // namespace

Session::Session(const std::vector<std::string>& batch, const Options& options) {
    const char* dosbox = ZYK_DOSBOX;
    if (!*dosbox) {
        error_ = "dosbox is not installed (apt-get install dosbox), or was not when CMake ran";
        return;
    }
    folder_ = test::TempDir("dosbox");
    if (folder_.empty()) {
        error_ = "cannot make a temporary folder";
        return;
    }
    // C: is a subfolder, so the configuration, the log and DOSBox's home stay beside the drive,
    // out of the batch's sight.
    drive_ = folder_ + "/c";
    fs::create_directory(drive_);
    std::error_code failed;
    fs::copy_file(ZYK_DOS_COM, fs::path(drive_) / "ZYK.COM", failed);
    // Every helper program: their folder holds nothing else, and the build
    // lists them once.
    fs::directory_iterator helper;
    // A default-constructed iterator is already the end iterator. If copying ZYK.COM failed, the
    // loop below is passed over and that error is kept.
    if (!failed) helper = fs::directory_iterator(ZYK_DOS_HELPERS, failed);
    for (; !failed && helper != fs::directory_iterator(); helper.increment(failed))
        if (helper->is_regular_file())
            fs::copy_file(helper->path(), fs::path(drive_) / helper->path().filename(), failed);
    // copy_file does not overwrite by default, so a program with the same file name as one already
    // on C: ends the session with an error.
    for (const std::string& program : options.programs)
        if (!failed) fs::copy_file(program, fs::path(drive_) / fs::path(program).filename(), failed);
    if (failed) {
        error_ = "cannot copy the DOS programs: " + failed.message();
        return;
    }
    std::string bat = "@echo off\r\n";
    for (const std::string& line : batch) bat += line + "\r\n";
    WriteText(fs::path(drive_) / "RUN.BAT", bat);
    const std::string conf = folder_ + "/dosbox.conf";
    WriteText(conf, Config(drive_, options.cycles));

    // Headless: SDL's dummy video and audio drivers; HOME in the folder so
    // DOSBox keeps nothing of its own anywhere else.
    const std::string log = folder_ + "/dosbox.log";
    // Both output streams share this one descriptor, so their lines land in the log in the order
    // written.
    const int log_fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (log_fd < 0) {
        error_ = "cannot make " + log;
        return;
    }
    test::Launch launch;
    launch.argv = {dosbox, "-noconsole", "-conf", conf};
    launch.env = {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy", "HOME=" + folder_};
    launch.output = launch.error = log_fd;
    test::ChildProcess child;
    std::string why;
    const bool started = child.Start(launch, &why);
    // The child has its own copies by now. Closing before the check covers the failed start too.
    close(log_fd);
    if (!started) {
        error_ = "cannot start dosbox: " + why;
        return;
    }
    if (!child.Wait(kGiveUpSeconds)) {
        error_ = "dosbox did not end; log:\n" + Log();
        return;
    }
    // ExitCode() is -1 after a signal, so a crash is reported here as well as a nonzero exit code.
    if (child.ExitCode() != 0) error_ = "dosbox failed (" + child.HowItEnded() + "); log:\n" + Log();
}

// This also runs after a constructor that returned early, where an empty folder_ means there is
// nothing to remove. The environment variable counts as set whatever its value. Removal uses the
// overload with an error code because an exception leaving a destructor would end the test
// program.
Session::~Session() {
    if (folder_.empty()) return;
    if (keep_ || getenv("ZYK_KEEP_DOSBOX_FOLDERS")) {
        std::fprintf(stderr, "DOSBox folder kept: %s\n", folder_.c_str());
        return;
    }
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
}

std::string Session::Log() const { return test::ReadFile(folder_ + "/dosbox.log"); }

// File() gives empty bytes for a missing file and for an empty one; this tells them apart.
bool Session::Has(const std::string& name) const { return fs::exists(fs::path(drive_) / name); }

Bytes Session::File(const std::string& name) const {
    const std::string bytes = test::ReadFile((fs::path(drive_) / name).string());
    return Bytes(bytes.begin(), bytes.end());
}

Dump Session::ReadDump() const {
    Dump dump;
    // These sizes must agree with the counts dump.cpp writes; changing one side alone puts a fault
    // into every dump.
    const struct {
        const char* name;
        Bytes* bytes;
        size_t size;
    } files[] = {{"SCREEN.BIN", &dump.screen, 4000},
                 {"PLANE.BIN", &dump.plane, 64000},
                 {"DAC.BIN", &dump.dac, 768},
                 {"FONT.BIN", &dump.font, 1024},
                 {"BIOS.BIN", &dump.bios, 256}};
    auto read = [&](const char* name, Bytes* bytes, size_t size) {
        *bytes = File(name);
        if (bytes->size() != size)
            dump.faults.push_back(std::string(name) + " from DUMP.COM has " + std::to_string(bytes->size()) +
                                  " bytes, not " + std::to_string(size));
        // Short files are padded with zeros and long ones cut, so the fixed indexes below stay in
        // range. A STATE.BIN of 3 bytes still gives mode, columns and cursor_row, with the rest 0
        // and one fault added.
        bytes->resize(size);
    };
    for (const auto& file : files) read(file.name, file.bytes, file.size);
    Bytes state;
    read("STATE.BIN", &state, 8);
    dump.mode = state[0];
    dump.columns = state[1];
    dump.cursor_row = state[2];
    dump.cursor_column = state[3];
    // The high byte comes first in the file: 07h, CFh gives 07CFh, or 1999, the last cell of an 80
    // x 25 screen that starts at 0.
    dump.hardware_cursor = uint16_t(state[4] << 8 | state[5]);
    dump.keys_queued = state[6];
    dump.key_waiting = state[7] != 0;
    return dump;
}

// IF ERRORLEVEL n holds for n and above, so the larger value is tested first: code 7 misses 255,
// meets 1 and records "other", while 0 falls through both. The labels are fixed, so use these
// lines once per batch.
std::vector<std::string> RecordExitCode(const std::string& file) {
    return {"IF ERRORLEVEL 255 GOTO code255",
            "IF ERRORLEVEL 1 GOTO codeother",
            "ECHO 0 > " + file,
            "GOTO codedone",
            ":code255",
            "ECHO 255 > " + file,
            "GOTO codedone",
            ":codeother",
            "ECHO other > " + file,
            ":codedone"};
}

// ECHO leaves the space before ">" and a line end in the file, so "0 \r\n" is trimmed to "0". 1000
// is outside the range of a DOS exit code and cannot be mistaken for one.
int RecordedExitCode(const Session& session, const std::string& file) {
    if (!session.Has(file)) return -1;
    const Bytes bytes = session.File(file);
    std::string text(bytes.begin(), bytes.end());
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' ')) text.pop_back();
    if (text == "0") return 0;
    if (text == "255") return 255;
    return 1000;
}

}  // namespace dosbox
