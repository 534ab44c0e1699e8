#include "platform/os/output_file.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/os/fatal_signals.h"
#include "platform/os/pipe_signal.h"
#include "platform/os/write_all.h"

namespace host {
namespace {

// The one file being written, for the signal handlers to remove: a process
// writes one output at a time. Plain fixed storage, as a handler may only
// touch what is async-signal-safe.
volatile sig_atomic_t pending_used = 0;
volatile pid_t pending_child = 0;
char pending_path[PATH_MAX + 1];

void RemovePendingAndDie(int number, siginfo_t* info, void*) {
    if (number == SIGPIPE && FromOwnWrite(info)) return;  // the write fails with EPIPE
    const int saved = errno;
    RemovePendingOutput();
    // End by the same signal, so the parent sees why.
    struct sigaction fallback = {};
    fallback.sa_handler = SIG_DFL;
    sigaction(number, &fallback, nullptr);
    raise(number);
    errno = saved;
}

// Every fatal signal at its default action gets our handler while a file is
// pending, and only then. A program with handlers of its own (zyk's break
// signals, the terminal's) keeps them; they remove the file themselves.
constexpr int kSignalSlots = 65;  // signal numbers 1..64
bool guarding[kSignalSlots];

bool AtDefault(int number) {
    struct sigaction current;
    return sigaction(number, nullptr, &current) == 0 && !(current.sa_flags & SA_SIGINFO) &&
           current.sa_handler == SIG_DFL;
}

void StartGuarding() {
    struct sigaction action = {};
    action.sa_sigaction = RemovePendingAndDie;
    action.sa_flags = SA_SIGINFO;
    sigfillset(&action.sa_mask);
    // Over a file size limit a write should fail with EFBIG, not kill the
    // process and leave the file.
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    ForEachFatalSignal([&](int number) {
        if (number >= kSignalSlots || !AtDefault(number)) return;
        guarding[number] = true;
        sigaction(number, number == SIGXFSZ ? &ignore : &action, nullptr);
    });
}

void StopGuarding() {
    struct sigaction fallback = {};
    fallback.sa_handler = SIG_DFL;
    for (int number = 1; number < kSignalSlots; ++number)
        if (guarding[number]) sigaction(number, &fallback, nullptr);
    for (bool& guarded : guarding) guarded = false;
}

// Every signal held off while the pending file changes or the rename
// happens, so a handler never sees half of it nor removes a name that is no
// longer ours.
class HeldSignals {
public:
    HeldSignals() {
        sigset_t held;
        sigfillset(&held);
        sigprocmask(SIG_BLOCK, &held, &previous_);
    }
    ~HeldSignals() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }
    // A copy would put the mask back twice, the second time too late.
    HeldSignals(const HeldSignals&) = delete;
    HeldSignals& operator=(const HeldSignals&) = delete;

private:
    sigset_t previous_;
};

// Call with the signals held.
void ClaimPending(const std::string& path) {
    std::memcpy(pending_path, path.c_str(), path.size() + 1);
    pending_child = 0;
    pending_used = 1;
    StartGuarding();
}

// Call with the signals held.
void ReleasePending() {
    pending_used = 0;
    pending_child = 0;
    StopGuarding();
}

std::string Folder(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// The kernel's rule for symlinks (fs.protected_symlinks, on in Debian): in
// a sticky folder that everyone may write, such as /tmp, only a symlink of
// the folder's owner or of our own is followed. We keep it whatever this
// machine's setting, since we resolve links ourselves and rename over what
// they point to, where the kernel would not look.
bool MayFollow(const std::string& folder, const struct stat& link) {
    struct stat shared;
    if (stat(folder.c_str(), &shared) != 0) return false;
    if (!(shared.st_mode & S_ISVTX) || !(shared.st_mode & S_IWOTH)) return true;
    return link.st_uid == geteuid() || link.st_uid == shared.st_uid;
}

// `path` with every symlink in it followed, as open(O_CREAT) follows them:
// the last name may be missing (or a symlink's missing target), the file
// to create. Fails with errno; a symlink that MayFollow refuses is named in
// `refused`.
bool ResolvePath(const std::string& path, std::string* resolved, std::string* refused) {
    std::vector<std::string> left;  // the names still to walk, the next one last
    auto push = [&left](const std::string& text) {
        std::vector<std::string> names;
        for (size_t at = 0; at <= text.size();) {
            const size_t slash = std::min(text.find('/', at), text.size());
            const std::string name = text.substr(at, slash - at);
            if (!name.empty() && name != ".") names.push_back(name);
            at = slash + 1;
        }
        left.insert(left.end(), names.rbegin(), names.rend());
    };
    bool absolute = !path.empty() && path[0] == '/';
    std::string done;  // walked so far: no symlink in it
    auto folder = [&] { return done.empty() ? std::string(absolute ? "/" : ".") : done; };
    push(path);
    for (int links = 0; !left.empty();) {
        const std::string name = left.back();
        left.pop_back();
        const std::string candidate = (done.empty() ? std::string(absolute ? "/" : "") : done + "/") + name;
        struct stat info;
        if (lstat(candidate.c_str(), &info) != 0) {
            if (errno != ENOENT || !left.empty()) return false;
            done = candidate;
            break;
        }
        if (!S_ISLNK(info.st_mode)) {
            done = candidate;
            continue;
        }
        if (++links > 40) {
            errno = ELOOP;
            return false;
        }
        if (!MayFollow(folder(), info)) {
            *refused = candidate;
            errno = EACCES;
            return false;
        }
        char link[PATH_MAX + 1];
        const ssize_t length = readlink(candidate.c_str(), link, PATH_MAX);
        if (length < 0) return false;
        link[length] = 0;
        if (link[0] == '/') {
            done.clear();
            absolute = true;
        }
        push(link);
    }
    *resolved = folder();
    return true;
}

// The number of an open descriptor of this process that `path` names
// (/dev/stdout, /dev/fd/3, /proc/self/fd/1), else -1. Such a path is the
// descriptor itself, as a shell's `> /dev/stdout` is: opening it anew would
// truncate a file the descriptor appends to, and renaming over it would
// replace that file.
int NamedDescriptor(const std::string& path) {
    int number = -1;
    if (path == "/dev/stdin") number = 0;
    if (path == "/dev/stdout") number = 1;
    if (path == "/dev/stderr") number = 2;
    const std::string own = "/proc/" + std::to_string(getpid()) + "/fd/";
    for (const std::string& folder : {std::string("/dev/fd/"), std::string("/proc/self/fd/"), own}) {
        if (path.compare(0, folder.size(), folder) != 0) continue;
        const std::string digits = path.substr(folder.size());
        if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos)
            return -1;
        number = std::stoi(digits);
    }
    return number >= 0 && fcntl(number, F_GETFD) >= 0 ? number : -1;
}

mode_t NewFileMode() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

}  // namespace

OutputFile::~OutputFile() { Abandon(); }

std::string OutputFile::Reason(int error_number) const {
    return "cannot write " + (path_ == "-" ? std::string("standard output") : path_) + ": " +
           std::strerror(error_number);
}

bool OutputFile::Open(const std::string& path, std::string* error) {
    path_ = path;
    if (path == "-") {
        fd_ = STDOUT_FILENO;
        return true;
    }
    if (const int named = NamedDescriptor(path); named >= 0) {
        fd_ = named;
        return true;
    }
    std::string refused;
    if (!ResolvePath(path, &target_, &refused)) {
        *error = refused.empty() ? Reason(errno)
                                 : "will not write " + path + ": " + refused +
                                       " is a symlink in a folder that everyone may write, owned by neither you "
                                       "nor the folder's owner";
        return false;
    }
    struct stat info;
    const bool exists = stat(target_.c_str(), &info) == 0;
    if (!exists && errno != ENOENT) {
        *error = Reason(errno);
        return false;
    }
    if (exists && !S_ISREG(info.st_mode)) {
        // A device, FIFO or terminal is written in place; a folder refuses.
        fd_ = open(target_.c_str(), O_WRONLY | O_TRUNC | O_NOCTTY | O_CLOEXEC);
        if (fd_ < 0) {
            *error = Reason(errno);
            return false;
        }
        owns_fd_ = true;
        return true;
    }
    if (!OpenTemporary(Folder(target_), exists, error)) return false;
    if (exists) {
        // The mode bits stay; another owner's file stays theirs where we may
        // do that (as root), else it becomes ours.
        if ((info.st_uid != geteuid() || info.st_gid != getegid()) && fchown(fd_, info.st_uid, info.st_gid) != 0)
            errno = 0;
        fchmod(fd_, info.st_mode & 0777);
    } else {
        fchmod(fd_, NewFileMode());
    }
    return true;
}

bool OutputFile::OpenTemporary(const std::string& folder, bool replacing, std::string* error) {
    std::string name = folder + "/.zyk-XXXXXX";
    HeldSignals held;
    if (pending_used || name.size() > PATH_MAX) {
        *error = Reason(pending_used ? EBUSY : ENAMETOOLONG);
        return false;
    }
    fd_ = mkostemp(&name[0], O_CLOEXEC);
    if (fd_ < 0) {
        *error = "cannot create a file in " + (folder == "/" ? folder : folder + "/") +
                 (replacing ? " to replace " : " for ") + path_ + ": " + std::strerror(errno);
        return false;
    }
    owns_fd_ = true;
    temporary_ = name;
    ClaimPending(name);
    return true;
}

bool OutputFile::OpenNew(const std::string& path, std::string* error, bool* taken) {
    *taken = false;
    path_ = path;
    HeldSignals held;
    if (pending_used || path.size() > PATH_MAX) {
        *error = Reason(pending_used ? EBUSY : ENAMETOOLONG);
        return false;
    }
    fd_ = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd_ < 0) {
        *taken = errno == EEXIST;
        *error = Reason(errno);
        return false;
    }
    owns_fd_ = true;
    temporary_ = path;
    target_.clear();
    ClaimPending(path);
    return true;
}

bool OutputFile::Write(const void* bytes, size_t count, std::string* error) {
    if (WriteAll(fd_, bytes, count)) return true;
    *error = Reason(errno);
    return false;
}

void OutputFile::SetWritingChild(pid_t child) {
    if (!temporary_.empty()) pending_child = child;
}

bool OutputFile::Commit(std::string* error) {
    if (temporary_.empty()) {
        // Written in place. A terminal, pipe or device may not sync; that is
        // no failure, but a failed close is.
        if (fsync(fd_) != 0 && errno != EINVAL && errno != EROFS && errno != ENOTSUP) {
            *error = Reason(errno);
            return false;
        }
        const int fd = fd_;
        fd_ = -1;
        if (owns_fd_ && close(fd) != 0) {
            *error = Reason(errno);
            return false;
        }
        owns_fd_ = false;
        return true;
    }
    const int fd = fd_;
    fd_ = -1;
    owns_fd_ = false;
    const bool synced = fsync(fd) == 0;
    const int sync_error = errno;
    if (close(fd) != 0 || !synced) {
        *error = Reason(synced ? errno : sync_error);
        Abandon();
        return false;
    }
    HeldSignals held;
    // OpenNew's file is in place already.
    if (!target_.empty() && rename(temporary_.c_str(), target_.c_str()) != 0) {
        *error = Reason(errno);
        Abandon();
        return false;
    }
    ReleasePending();
    temporary_.clear();
    return true;
}

void OutputFile::Abandon() {
    if (fd_ >= 0 && owns_fd_) close(fd_);
    fd_ = -1;
    owns_fd_ = false;
    if (temporary_.empty()) return;
    HeldSignals held;
    RemovePendingOutput();
    ReleasePending();
    temporary_.clear();
}

void RemovePendingOutput() {
    if (!pending_used) return;
    if (pending_child > 0) {
        kill(pending_child, SIGKILL);
        waitpid(pending_child, nullptr, 0);
    }
    unlink(pending_path);
    pending_used = 0;
}

bool MakesRegularFile(const std::string& path) {
    struct stat info;
    if (path == "-" || NamedDescriptor(path) >= 0) return false;
    return stat(path.c_str(), &info) != 0 || S_ISREG(info.st_mode);
}

bool IsStandardOutput(const std::string& path) { return path == "-" || NamedDescriptor(path) == STDOUT_FILENO; }

bool WriteWholeFile(const std::string& path, const std::string& bytes, std::string* error) {
    OutputFile output;
    return output.Open(path, error) && output.Write(bytes.data(), bytes.size(), error) && output.Commit(error);
}

}  // namespace host
