// zip_normalise: clears from a zip what `cmake -E tar --format=zip` takes from
// the build machine rather than from the files' contents, so that the same
// files always make the same zip.
//
// libarchive stores, for every member, the access and change times of the
// file on disk beside the modification time (the extended-timestamp field,
// 5455h), its owner's user and group ids (the Unix field, 7875h) and its
// permission bits (the external attributes). --mtime fixes only the first.
// Here the other two times become the modification time, the ids 0, and the
// permissions rw-r--r--. Nothing moves: every field keeps its size, and the
// members' data and checksums are untouched.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/os/output_file.h"
#include "platform/os/pipe_signal.h"
#include "platform/command_line/command_line.h"

namespace {

const char kUsage[] =
    "usage: zip_normalise INPUT.zip OUTPUT.zip\n"
    "Copies a zip with every member's access and change times set to its\n"
    "modification time, its owner and group ids to 0 and its permissions to\n"
    "rw-r--r--, so that the zip depends only on what the members hold.\n"
    "\n"
    "  --help     this text\n"
    "  --version  the version number\n";

constexpr uint32_t kLocalHeader = 0x04034b50;
constexpr uint32_t kCentralHeader = 0x02014b50;
constexpr uint32_t kEndOfCentralDirectory = 0x06054b50;
constexpr uint16_t kExtendedTimestamp = 0x5455;
constexpr uint16_t kUnixOwner = 0x7875;
constexpr uint8_t kUnixHost = 3;
constexpr uint32_t kRegularFileReadable = 0100644;

struct Zip {
    std::string bytes;
    std::string fault;

    bool Has(size_t at, size_t count) const { return at <= bytes.size() && count <= bytes.size() - at; }
    uint32_t Read(size_t at, int count) const {
        uint32_t value = 0;
        for (int k = count - 1; k >= 0; --k) value = value << 8 | uint8_t(bytes[at + k]);
        return value;
    }
    void Write(size_t at, int count, uint32_t value) {
        for (int k = 0; k < count; ++k, value >>= 8) bytes[at + k] = char(value & 0xff);
    }
    bool Fail(const std::string& why) {
        if (fault.empty()) fault = why;
        return false;
    }
};

// The fields one header's extra area holds, from `at` for `length` bytes.
bool NormaliseExtraFields(Zip& zip, size_t at, size_t length) {
    const size_t end = at + length;
    while (at < end) {
        if (end - at < 4) return zip.Fail("a broken extra field");
        const uint16_t id = uint16_t(zip.Read(at, 2));
        const size_t size = zip.Read(at + 2, 2);
        const size_t data = at + 4;
        if (end - data < size) return zip.Fail("an extra field longer than its header says");
        if (id == kExtendedTimestamp && size >= 1) {
            // Flags, then a 4-byte time for each flag set, in the order
            // modification, access, change; a central header may carry fewer.
            const uint8_t flags = uint8_t(zip.bytes[data]);
            size_t time = data + 1;
            const bool has_mtime = flags & 1;
            const uint32_t mtime = has_mtime && size >= 5 ? zip.Read(time, 4) : 0;
            if (has_mtime) time += 4;
            for (int bit = 1; bit <= 2; ++bit) {
                if (!(flags & (1 << bit)) || time + 4 > data + size) continue;
                zip.Write(time, 4, mtime);
                time += 4;
            }
        } else if (id == kUnixOwner && size >= 3) {
            // Version 1, then each id as a size byte and that many bytes.
            if (zip.bytes[data] != 1) return zip.Fail("an owner field of an unknown version");
            size_t field = data + 1;
            for (int id_number = 0; id_number < 2; ++id_number) {
                if (field >= data + size) return zip.Fail("a short owner field");
                const size_t id_size = uint8_t(zip.bytes[field]);
                if (field + 1 + id_size > data + size) return zip.Fail("a short owner field");
                for (size_t k = 0; k < id_size; ++k) zip.bytes[field + 1 + k] = 0;
                field += 1 + id_size;
            }
        }
        at = data + size;
    }
    return true;
}

bool NormaliseLocalHeader(Zip& zip, size_t at) {
    if (!zip.Has(at, 30) || zip.Read(at, 4) != kLocalHeader) return zip.Fail("a member without its local header");
    const size_t name = zip.Read(at + 26, 2), extra = zip.Read(at + 28, 2);
    if (!zip.Has(at + 30, name + extra)) return zip.Fail("a local header past the end");
    return NormaliseExtraFields(zip, at + 30 + name, extra);
}

bool Normalise(Zip& zip) {
    if (zip.bytes.size() < 22) return zip.Fail("too short for a zip");
    // The end record is the last one, followed only by its comment.
    size_t end = zip.bytes.size() - 22;
    for (;; --end) {
        if (zip.Read(end, 4) == kEndOfCentralDirectory && end + 22 + zip.Read(end + 20, 2) == zip.bytes.size()) break;
        if (end == 0 || zip.bytes.size() - end > 22 + 0xffff) return zip.Fail("no end of central directory");
    }
    const uint32_t members = zip.Read(end + 10, 2);
    size_t at = zip.Read(end + 16, 4);
    const size_t directory_end = at + zip.Read(end + 12, 4);
    if (directory_end > end) return zip.Fail("a central directory past its end record");
    for (uint32_t member = 0; member < members; ++member) {
        if (!zip.Has(at, 46) || zip.Read(at, 4) != kCentralHeader) return zip.Fail("a broken central directory");
        const size_t name = zip.Read(at + 28, 2), extra = zip.Read(at + 30, 2), comment = zip.Read(at + 32, 2);
        if (at + 46 + name + extra + comment > directory_end) return zip.Fail("a central header past the directory");
        if (uint8_t(zip.bytes[at + 5]) == kUnixHost) {
            const uint32_t attributes = zip.Read(at + 38, 4);
            const uint32_t type = (attributes >> 16) & 0170000;
            if (type == 0100000) zip.Write(at + 38, 4, (kRegularFileReadable << 16) | (attributes & 0xffff));
        }
        if (!NormaliseExtraFields(zip, at + 46 + name, extra)) return false;
        if (!NormaliseLocalHeader(zip, zip.Read(at + 42, 4))) return false;
        at += 46 + name + extra + comment;
    }
    if (at != directory_end) return zip.Fail("a central directory longer than its members");
    return true;
}

// The input, whole: a file, or a pipe read to its end, but nothing larger
// than a zip we make could be (a few hundred KB), so that /dev/zero or a
// mistaken disk image is refused instead of read until memory runs out.
constexpr size_t kMostInput = 64 << 20;

bool ReadInput(const std::string& path, std::string* bytes, std::string* error) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info;
    if (fd < 0 || fstat(fd, &info) != 0) {
        *error = "cannot read " + path + ": " + std::strerror(errno);
        if (fd >= 0) close(fd);
        return false;
    }
    if (S_ISDIR(info.st_mode)) {
        close(fd);
        *error = path + " is a folder, not a zip";
        return false;
    }
    char buffer[65536];
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) *error = "cannot read " + path + ": " + std::strerror(errno);
        if (got <= 0) break;
        bytes->append(buffer, size_t(got));
        if (bytes->size() > kMostInput) {
            *error = path + " is larger than " + std::to_string(kMostInput >> 20) + " MiB: no zip of ours is";
            break;
        }
    }
    close(fd);
    return error->empty();
}

}  // namespace

int main(int argc, char** argv) {
    host::TakeBrokenPipesAsErrors();
    if (const int answered = tools::AnswerHelpOrVersion(argc, argv, "zip_normalise", kUsage); answered >= 0)
        return answered;
    if (argc != 3) return tools::UsageError("zip_normalise", "takes an input and an output", kUsage);
    const std::string input = argv[1], output = argv[2];
    Zip zip;
    if (!ReadInput(input, &zip.bytes, &zip.fault)) {
        std::fprintf(stderr, "zip_normalise: %s\n", zip.fault.c_str());
        return 1;
    }
    if (!Normalise(zip)) {
        std::fprintf(stderr, "zip_normalise: %s: %s\n", input.c_str(), zip.fault.c_str());
        return 1;
    }
    std::string error;
    if (!host::WriteWholeFile(output, zip.bytes, &error)) {
        std::fprintf(stderr, "zip_normalise: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
