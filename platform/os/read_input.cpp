/*
 * Opens the path once, checks that descriptor for a folder, then reads it in blocks until end of
 * input, an error or the size bound.
 */
#include "platform/os/read_input.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace host {

bool ReadInput(const std::string& path, const InputKind& kind, std::string* bytes, std::string* error) {
    // Doubles as the result: still empty at the end means success.
    error->clear();
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info;
    if (fd < 0 || fstat(fd, &info) != 0) {
        *error = "cannot read " + path + ": " + strerror(errno);
        if (fd >= 0) close(fd);
        return false;
    }
    if (S_ISDIR(info.st_mode)) {
        close(fd);
        *error = path + " is a folder, not " + kind.noun;
        return false;
    }
    char buffer[65536];
    // Each pass reads at least one byte or ends, and the bound ends it past `most`.
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) *error = "cannot read " + path + ": " + strerror(errno);
        if (got <= 0) break;
        bytes->append(buffer, size_t(got));
        // Checked after appending, so a refused input leaves up to one buffer beyond the bound in
        // `bytes`, and anything the caller had there counts too.
        if (bytes->size() > kind.most) {
            *error = path + " is larger than " + kind.too_large;
            break;
        }
    }
    close(fd);
    return error->empty();
}

}  // namespace host
