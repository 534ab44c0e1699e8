#include "platform/host/output_file.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/host/write_all.h"

namespace host {
namespace {

// Temporary files being written, for the signal handler to remove. Plain
// fixed storage: the handler may only touch what is async-signal-safe.
struct PendingTemporary {
    volatile sig_atomic_t used;
    volatile pid_t child;
    char path[PATH_MAX + 1];
};
constexpr int kPendingSlots = 4;
PendingTemporary pending[kPendingSlots];

constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP};

void RemovePendingAndDie(int signal_number) {
    const int saved = errno;
    for (PendingTemporary& slot : pending) {
        if (!slot.used) continue;
        if (slot.child > 0) {
            kill(slot.child, SIGKILL);
            waitpid(slot.child, nullptr, 0);
        }
        unlink(slot.path);
        slot.used = 0;
    }
    // End by the same signal, so the parent sees why.
    struct sigaction fallback = {};
    fallback.sa_handler = SIG_DFL;
    sigaction(signal_number, &fallback, nullptr);
    raise(signal_number);
    errno = saved;
}

// The signals whose default action would end the process with a temporary
// file left. Ours are installed only where that default is in force, and
// only while a temporary file exists: a program with its own handlers (zyk's
// break signals) keeps them, and goes on to remove the file itself.
constexpr int kGuardedSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGXFSZ};
bool guarding[sizeof kGuardedSignals / sizeof kGuardedSignals[0]];

bool AtDefault(int signal_number) {
    struct sigaction current;
    return sigaction(signal_number, nullptr, &current) == 0 && !(current.sa_flags & SA_SIGINFO) &&
           current.sa_handler == SIG_DFL;
}

void StartGuarding() {
    struct sigaction action = {};
    action.sa_handler = RemovePendingAndDie;
    sigfillset(&action.sa_mask);
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    for (size_t k = 0; k < sizeof kGuardedSignals / sizeof kGuardedSignals[0]; ++k) {
        guarding[k] = AtDefault(kGuardedSignals[k]);
        if (!guarding[k]) continue;
        // Over a file size limit a write should fail with EFBIG, not kill the
        // process and leave the temporary file.
        sigaction(kGuardedSignals[k], kGuardedSignals[k] == SIGXFSZ ? &ignore : &action, nullptr);
    }
}

void StopGuarding() {
    struct sigaction fallback = {};
    fallback.sa_handler = SIG_DFL;
    for (size_t k = 0; k < sizeof kGuardedSignals / sizeof kGuardedSignals[0]; ++k)
        if (guarding[k]) sigaction(kGuardedSignals[k], &fallback, nullptr);
}

// Signals held off while the table changes or the rename happens, so the
// handler never sees half an entry nor removes a name that is no longer ours.
class HeldSignals {
public:
    HeldSignals() {
        sigset_t held;
        sigemptyset(&held);
        for (int signal_number : kCleanupSignals) sigaddset(&held, signal_number);
        sigprocmask(SIG_BLOCK, &held, &previous_);
    }
    ~HeldSignals() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }

private:
    sigset_t previous_;
};

// Call with the signals held.
int ClaimSlot(const std::string& path) {
    if (path.size() > PATH_MAX) return -1;
    bool first = true;
    for (const PendingTemporary& slot : pending) first = first && !slot.used;
    for (int k = 0; k < kPendingSlots; ++k) {
        if (pending[k].used) continue;
        std::memcpy(pending[k].path, path.c_str(), path.size() + 1);
        pending[k].child = 0;
        pending[k].used = 1;
        if (first) StartGuarding();
        return k;
    }
    return -1;
}

// Call with the signals held.
void ReleaseSlot(int slot) {
    if (slot < 0) return;
    pending[slot].used = 0;
    bool last = true;
    for (const PendingTemporary& other : pending) last = last && !other.used;
    if (last) StopGuarding();
}

std::string Folder(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// A symlink whose target does not exist yet: follow the chain to the name
// that will be created, as open(O_CREAT) would.
bool FollowDanglingLinks(std::string* path) {
    for (int hops = 0; hops < 40; ++hops) {
        struct stat info;
        if (lstat(path->c_str(), &info) != 0) return errno == ENOENT;
        if (!S_ISLNK(info.st_mode)) return true;
        char link[PATH_MAX + 1];
        const ssize_t length = readlink(path->c_str(), link, PATH_MAX);
        if (length < 0) return false;
        link[length] = 0;
        *path = link[0] == '/' ? std::string(link) : Folder(*path) + "/" + link;
    }
    errno = ELOOP;
    return false;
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
    struct stat info;
    const bool exists = stat(path.c_str(), &info) == 0;
    if (!exists && errno != ENOENT) {
        *error = Reason(errno);
        return false;
    }
    if (exists && !S_ISREG(info.st_mode)) {
        // A device, FIFO or terminal is written in place; a folder refuses.
        fd_ = open(path.c_str(), O_WRONLY | O_TRUNC | O_NOCTTY | O_CLOEXEC);
        if (fd_ < 0) {
            *error = Reason(errno);
            return false;
        }
        owns_fd_ = true;
        return true;
    }
    target_ = path;
    if (exists) {
        char resolved[PATH_MAX + 1];
        if (!realpath(path.c_str(), resolved)) {
            *error = Reason(errno);
            return false;
        }
        target_ = resolved;
    } else if (!FollowDanglingLinks(&target_)) {
        *error = Reason(errno);
        return false;
    }
    std::string name = Folder(target_) + "/.zyk-XXXXXX";
    {
        HeldSignals held;
        fd_ = mkostemp(&name[0], O_CLOEXEC);
        if (fd_ < 0) {
            *error = Reason(errno);
            return false;
        }
        slot_ = ClaimSlot(name);
    }
    owns_fd_ = true;
    temporary_ = name;
    if (slot_ < 0) {
        Abandon();
        *error = Reason(ENAMETOOLONG);
        return false;
    }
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

bool OutputFile::Write(const void* bytes, size_t count, std::string* error) {
    if (WriteAll(fd_, bytes, count)) return true;
    *error = Reason(errno);
    return false;
}

void OutputFile::SetWritingChild(pid_t child) {
    if (slot_ >= 0) pending[slot_].child = child;
}

bool OutputFile::Commit(std::string* error, bool replace, bool* target_exists) {
    if (target_exists) *target_exists = false;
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
    if (fsync(fd_) != 0) {
        *error = Reason(errno);
        Abandon();
        return false;
    }
    const int fd = fd_;
    fd_ = -1;
    owns_fd_ = false;
    if (close(fd) != 0) {
        *error = Reason(errno);
        Abandon();
        return false;
    }
    HeldSignals held;
    int renamed;
    if (replace) {
        renamed = rename(temporary_.c_str(), target_.c_str());
    } else {
        renamed = renameat2(AT_FDCWD, temporary_.c_str(), AT_FDCWD, target_.c_str(), RENAME_NOREPLACE);
        if (renamed != 0 && (errno == EINVAL || errno == ENOSYS)) {
            // A file system without the flag: a hard link never replaces.
            renamed = link(temporary_.c_str(), target_.c_str());
            if (renamed == 0) unlink(temporary_.c_str());
        }
    }
    if (renamed != 0) {
        if (target_exists) *target_exists = !replace && errno == EEXIST;
        *error = Reason(errno);
        Abandon();
        return false;
    }
    ReleaseSlot(slot_);
    slot_ = -1;
    temporary_.clear();
    return true;
}

void OutputFile::Abandon() {
    if (fd_ >= 0 && owns_fd_) close(fd_);
    fd_ = -1;
    owns_fd_ = false;
    if (!temporary_.empty()) {
        HeldSignals held;
        if (slot_ >= 0 && pending[slot_].child > 0) {
            kill(pending[slot_].child, SIGKILL);
            waitpid(pending[slot_].child, nullptr, 0);
        }
        unlink(temporary_.c_str());
        ReleaseSlot(slot_);
        slot_ = -1;
        temporary_.clear();
    }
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
