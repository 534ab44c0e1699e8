/*
 * Points descriptors 1 and 2 at in-memory files and keeps duplicates of the originals for the
 * destructor to restore. Stdio is flushed before each switch, so buffered text goes where it was
 * printed. Take() flushes too, then reads both files.
 */
#include "tests/fuzz/captured_output.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>

#include "tests/fuzz/fuzz_check.h"

namespace fuzz {
namespace {

std::string ReadAll(int fd) {
    std::string text;
    char buffer[4096];
    // The duplicated descriptors share one offset, so reading to the end also leaves later output
    // appending.
    FUZZ_CHECK(lseek(fd, 0, SEEK_SET) == 0);
    for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, size_t(got));
    return text;
}

}  // namespace

CapturedOutput::CapturedOutput() {
    std::fflush(stdout);
    std::fflush(stderr);
    for (int k = 0; k < 2; ++k) {
        saved_[k] = dup(1 + k);
        memory_[k] = memfd_create(k ? "stderr" : "stdout", MFD_CLOEXEC);
        FUZZ_CHECK(saved_[k] >= 0 && memory_[k] >= 0 && dup2(memory_[k], 1 + k) == 1 + k);
    }
    std::clearerr(stdout);
    std::clearerr(stderr);
}

CapturedOutput::~CapturedOutput() {
    std::fflush(stdout);
    std::fflush(stderr);
    for (int k = 0; k < 2; ++k) {
        dup2(saved_[k], 1 + k);
        close(saved_[k]);
        close(memory_[k]);
    }
    std::clearerr(stdout);
    std::clearerr(stderr);
}

Output CapturedOutput::Take() {
    std::fflush(stdout);
    std::fflush(stderr);
    return {ReadAll(memory_[0]), ReadAll(memory_[1])};
}

}  // namespace fuzz
