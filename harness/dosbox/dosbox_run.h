// One headless DOSBox session for a test or a benchmark: a fresh temporary
// folder mounted as C: with ZYK.COM and the helper programs, a batch file run
// from [autoexec], and the files the batch left behind read back afterwards.
#ifndef ZYK_HARNESS_DOSBOX_DOSBOX_RUN_H
#define ZYK_HARNESS_DOSBOX_DOSBOX_RUN_H

#include <stdint.h>

#include <string>
#include <vector>

namespace dosbox {

using Bytes = std::vector<uint8_t>;

// What DUMP.COM writes (harness/dosbox/helpers/dump.cpp).
struct Dump {
    Bytes screen;  // B800:0000, 4000 bytes
    Bytes plane;   // A000:0000, 64,000 bytes
    Bytes dac;     // 256 x red, green, blue
    Bytes font;    // F000:FA6E, 1024 bytes
    Bytes bios;    // 0040:0000, 256 bytes
    uint8_t mode = 0, columns = 0;
    uint8_t cursor_row = 0, cursor_column = 0;  // the BIOS's record for page 0
    uint16_t hardware_cursor = 0;               // CRTC registers 0Eh/0Fh
    uint8_t keys_queued = 0;
    bool key_waiting = false;
    // The files that were missing or of the wrong size, one line each.
    std::vector<std::string> faults;
};

// How DOSBox runs: its speed, and programs to copy to C: beside ZYK.COM and
// the helpers.
struct Options {
    int cycles = 20000;
    std::vector<std::string> programs;
};

class Session {
public:
    // Runs the batch lines (after an "@echo off") in DOSBox and waits for it
    // to end. The folder is removed when the session goes, unless Keep() was
    // called or the environment has ZYK_KEEP_DOSBOX_FOLDERS set.
    explicit Session(const std::vector<std::string>& batch, const Options& options = Options());
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Empty when DOSBox ran and ended by itself; otherwise what went wrong.
    const std::string& error() const { return error_; }
    const std::string& folder() const { return folder_; }
    std::string Log() const;

    bool Has(const std::string& name) const;
    Bytes File(const std::string& name) const;
    // The dump DUMP.COM left; what is missing is zeros, and said in faults.
    Dump ReadDump() const;
    void Keep() { keep_ = true; }

private:
    std::string folder_, drive_, error_;
    bool keep_ = false;
};

// Batch lines that turn the exit code of the program just run into a file:
// "0", "255" or "other" in `file`.
std::vector<std::string> RecordExitCode(const std::string& file);
// The recorded exit code, -1 if nothing was recorded, 1000 for "other".
int RecordedExitCode(const Session& session, const std::string& file);

}  // namespace dosbox

#endif
