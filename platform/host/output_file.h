// Where a tool's output goes: written through to a device, FIFO or terminal
// (as `cat > PATH` would), or, for a regular file or a new name, into a
// uniquely named temporary file beside the target that is renamed over it
// only once it is complete. A failed or interrupted write leaves the target
// as it was and no temporary file behind.
#ifndef ZYK_PLATFORM_HOST_OUTPUT_FILE_H
#define ZYK_PLATFORM_HOST_OUTPUT_FILE_H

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

    int fd() const { return fd_; }
    // False for a pipe, FIFO or device: nothing can seek back in it.
    bool seekable() const { return !temporary_.empty(); }
    // The temporary file's path while one is being written, else empty.
    const std::string& temporary_path() const { return temporary_; }
    const std::string& path() const { return path_; }

    bool Write(const void* bytes, size_t count, std::string* error);

    // Flushes to disk and puts the file in place. `replace` false refuses an
    // existing target (EEXIST) instead of replacing it; `target_exists`, when
    // given, tells that refusal from every other failure.
    bool Commit(std::string* error, bool replace = true, bool* target_exists = nullptr);

    // Removes the temporary file; the target stays as it was.
    void Abandon();

    // A child process writing into the temporary file; a terminating signal
    // stops it before the file is removed, so it cannot write it back.
    void SetWritingChild(pid_t child);

    // A one-line reason for errno, naming the path.
    std::string Reason(int error_number) const;

private:
    std::string path_;       // as the user gave it
    std::string target_;     // the regular file to rename over, symlinks resolved
    std::string temporary_;  // beside target_
    int fd_ = -1;
    bool owns_fd_ = false;
    int slot_ = -1;  // in the table the signal handler cleans up
};

// True for "-" and for a path that names standard output (/dev/stdout,
// /dev/fd/1), where a tool's report must not go.
bool IsStandardOutput(const std::string& path);

// True where Open makes or replaces a regular file: a new name or an
// existing file; not "-", a descriptor of this process, a device, FIFO,
// terminal or folder.
bool MakesRegularFile(const std::string& path);

// Writes `bytes` to `path` as OutputFile does, start to end: the target is
// the old file or the whole new one.
bool WriteWholeFile(const std::string& path, const std::string& bytes, std::string* error);

}  // namespace host

#endif
