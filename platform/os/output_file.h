// Where a tool's output goes: written through to a device, FIFO or terminal
// (as `cat > PATH` would), or, for a regular file or a new name, into a
// uniquely named temporary file beside the target that is renamed over it
// only once it is complete. A failed or interrupted write leaves the target
// as it was and no temporary file behind.
#ifndef ZYK_PLATFORM_OS_OUTPUT_FILE_H
#define ZYK_PLATFORM_OS_OUTPUT_FILE_H

#include <sys/types.h>

#include <string>

namespace host {

class OutputFile {
public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();  // an output never committed is abandoned

    // "-" is standard output; a path naming an open descriptor of this
    // process (/dev/stdout, /dev/fd/N) is that descriptor, written where it
    // stands. On failure gives a one-line reason naming the path.
    bool Open(const std::string& path, std::string* error);

    // Creates `path`, which must not exist yet, and writes it there; until
    // Commit it is removed on failure as a temporary file is. `taken` tells
    // a name already there from every other failure.
    bool OpenNew(const std::string& path, std::string* error, bool* taken);

    int fd() const { return fd_; }
    // False for a pipe, FIFO or device: nothing can seek back in it.
    bool seekable() const { return !temporary_.empty(); }
    // The file being written while it is not yet in place, else empty.
    const std::string& temporary_path() const { return temporary_; }

    bool Write(const void* bytes, size_t count, std::string* error);

    // Flushes to disk and puts the file in place.
    bool Commit(std::string* error);

    // Removes the temporary file; the target stays as it was.
    void Abandon();

    // A child process writing into the temporary file; a terminating signal
    // stops it before the file is removed, so it cannot write it back.
    void SetWritingChild(pid_t child);

    // A one-line reason for errno, naming the path.
    std::string Reason(int error_number) const;

private:
    bool OpenTemporary(const std::string& folder, bool replacing, std::string* error);

    std::string path_;       // as the user gave it
    std::string target_;     // the regular file to rename over, symlinks resolved; empty for OpenNew
    std::string temporary_;  // beside target_, or OpenNew's path
    int fd_ = -1;
    bool owns_fd_ = false;
};

// Removes the file an OutputFile is writing, if any, stopping the child that
// writes it first. Async-signal-safe: for the handlers of fatal signals.
void RemovePendingOutput();

// True where Open makes or replaces a regular file: a new name or an
// existing file; not "-", a descriptor of this process, a device, FIFO,
// terminal or folder.
bool MakesRegularFile(const std::string& path);

// True for "-" and for a path that names standard output (/dev/stdout,
// /dev/fd/1), where a tool's report must not go.
bool IsStandardOutput(const std::string& path);

// Writes `bytes` to `path` as OutputFile does, start to end: the target is
// the old file or the whole new one.
bool WriteWholeFile(const std::string& path, const std::string& bytes, std::string* error);

}  // namespace host

#endif
