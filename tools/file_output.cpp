/*
 * WriteWholeFile resolves symlinks first, so that a rename lands on the file they lead to and not
 * on the link. Standard output and existing targets that are not regular files then go straight
 * through WriteInPlace, while a regular or not yet existing target goes through Replace. The
 * temporary file's name is process-wide state shared with a signal handler, so only one
 * replacement may run at a time.
 */
#include "tools/file_output.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tools {
namespace {

// The temporary file a signal handler must remove; empty when there is none.
char pending_temporary[PATH_MAX + 16];

// The signal stays blocked while its handler runs, so the raise takes effect on return, under the
// default action, and the parent process sees a death by that signal.
void RemovePendingAndDie(int signal_number) {
    if (pending_temporary[0]) unlink(pending_temporary);
    ::signal(signal_number, SIG_DFL);
    raise(signal_number);
}

constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP};

class PendingTemporary {
public:
    explicit PendingTemporary(const std::string& path) {
        // The name must be complete before the handlers are installed, as a signal may come right
        // after. It fits because WriteWholeFile limits the target to PATH_MAX and Replace adds at
        // most 11 characters to its folder.
        std::memcpy(pending_temporary, path.c_str(), path.size() + 1);
        struct sigaction action = {};
        action.sa_handler = RemovePendingAndDie;
        sigemptyset(&action.sa_mask);
        for (int k = 0; k < 3; ++k) sigaction(kCleanupSignals[k], &action, &previous_[k]);
    }
    ~PendingTemporary() {
        for (int k = 0; k < 3; ++k) sigaction(kCleanupSignals[k], &previous_[k], nullptr);
        pending_temporary[0] = 0;
    }

private:
    struct sigaction previous_[3];
};

bool WriteAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // A write of zero bytes sets no errno, so EIO stands in and callers can report errno after
        // any failure.
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return false;
        }
        done += size_t(n);
    }
    return true;
}

std::string Folder(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Follows symlinks to the path they end at, which need not exist yet.
bool ResolveLinks(std::string path, std::string* target, std::string* error) {
    for (int hops = 0; hops < 40; ++hops) {
        char link[PATH_MAX];
        const ssize_t n = readlink(path.c_str(), link, sizeof link - 1);
        if (n < 0) {
            // EINVAL means the path exists but is no link, ENOENT that nothing is there yet; both
            // end the chain.
            if (errno != EINVAL && errno != ENOENT) {
                *error = path + ": " + std::strerror(errno);
                return false;
            }
            *target = path;
            return true;
        }
        link[n] = 0;
        // A relative link counts from the folder that holds it: out/a pointing to b becomes out/b.
        path = link[0] == '/' ? std::string(link) : Folder(path) + "/" + link;
    }
    *error = path + ": " + std::strerror(ELOOP);
    return false;
}

std::string Failure(const std::string& path, int number) {
    return "cannot write " + path + ": " + std::strerror(number ? number : EIO);
}

bool WriteInPlace(const std::string& path, int fd, const std::string& bytes, std::string* error) {
    if (WriteAll(fd, bytes)) return true;
    *error = Failure(path, errno);
    return false;
}

bool Replace(const std::string& path, const std::string& target, mode_t mode, const std::string& bytes,
             std::string* error) {
    // Sharing the target's folder keeps the rename within one filesystem.
    std::string temporary = Folder(target) + "/.zykXXXXXX";
    std::string pattern = temporary;
    const int fd = mkstemp(&pattern[0]);
    if (fd < 0) {
        *error = Failure(path, errno);
        return false;
    }
    temporary = pattern;
    PendingTemporary pending(temporary);
    // mkstemp creates the file with mode 0600, so the wanted mode is set explicitly. The fsync
    // precedes the rename so that the target's name is not given to contents still unwritten.
    bool ok = WriteAll(fd, bytes) && fchmod(fd, mode) == 0 && fsync(fd) == 0;
    // Saved at once, since close and unlink may change errno.
    int number = ok ? 0 : errno;
    if (close(fd) != 0 && ok) ok = false, number = errno;
    if (ok && rename(temporary.c_str(), target.c_str()) != 0) ok = false, number = errno;
    if (!ok) {
        unlink(temporary.c_str());
        *error = Failure(path, number);
    }
    return ok;
}

}  // namespace

bool WriteWholeFile(const std::string& path, const std::string& bytes, std::string* error) {
    if (path == "-") return WriteInPlace("standard output", STDOUT_FILENO, bytes, error);
    std::string target;
    if (!ResolveLinks(path, &target, error)) return false;
    if (target.size() > PATH_MAX) {
        *error = Failure(path, ENAMETOOLONG);
        return false;
    }
    struct stat status;
    if (stat(target.c_str(), &status) == 0) {
        if (!S_ISREG(status.st_mode)) {
            const int fd = open(target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
            if (fd < 0) {
                *error = Failure(path, errno);
                return false;
            }
            bool ok = WriteInPlace(path, fd, bytes, error);
            if (close(fd) != 0 && ok) {
                *error = Failure(path, errno);
                ok = false;
            }
            return ok;
        }
        return Replace(path, target, status.st_mode & 07777, bytes, error);
    }
    if (errno != ENOENT) {
        *error = Failure(path, errno);
        return false;
    }
    // The umask can only be read by setting it, so it is put back immediately. With 022, a new
    // file gets 0666 & ~022 = 0644.
    const mode_t mask = umask(0);
    umask(mask);
    return Replace(path, target, 0666 & ~mask, bytes, error);
}

}  // namespace tools
