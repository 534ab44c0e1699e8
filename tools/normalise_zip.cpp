// What zip_normalise changes in a zip, apart from reading and writing it:
// the times, ids and permissions the build machine put there. Bytes in,
// bytes out, so that any bytes at all can be tried on it.
#include "tools/normalise_zip.h"

#include <cstdint>

namespace tools {
namespace {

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

    // Subtracts rather than adding `at` and `count`, so a huge offset read from the zip cannot
    // wrap round and pass.
    bool Has(size_t at, size_t count) const { return at <= bytes.size() && count <= bytes.size() - at; }
    // Little-endian, taken from the last byte down: 50 4b 03 04 reads as 0x04034b50. There is no
    // bounds check here, so callers must first know that the bytes exist.
    uint32_t Read(size_t at, int count) const {
        uint32_t value = 0;
        for (int k = count - 1; k >= 0; --k) value = value << 8 | uint8_t(bytes[at + k]);
        return value;
    }
    void Write(size_t at, int count, uint32_t value) {
        for (int k = 0; k < count; ++k, value >>= 8) bytes[at + k] = char(value & 0xff);
    }
    // Keeps the first reason given, and returns false so that a caller can report and leave in one
    // statement.
    bool Fail(const std::string& why) {
        if (fault.empty()) fault = why;
        return false;
    }
};

// The fields one header's extra area holds, from `at` for `length` bytes.
bool NormaliseExtraFields(Zip& zip, size_t at, size_t length) {
    // The caller has already checked that this whole area lies inside the bytes; the loop only
    // keeps each field inside the area.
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
            // Five bytes are the flags and one time. Without a modification time to copy, the
            // other times become 0.
            const uint32_t mtime = has_mtime && size >= 5 ? zip.Read(time, 4) : 0;
            if (has_mtime) time += 4;
            for (int bit = 1; bit <= 2; ++bit) {
                // A flag whose time is not stored is passed over without moving on: with flags 7
                // and size 5, only the modification time is there and nothing is written.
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
                // Zeroes the id but keeps its size, so no later field or header moves and the
                // zip's stored offsets stay right.
                for (size_t k = 0; k < id_size; ++k) zip.bytes[field + 1 + k] = 0;
                field += 1 + id_size;
            }
        }
        at = data + size;
    }
    return true;
}

// Uses the name and extra lengths in the local header itself, since they may differ from those in
// the central one.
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
    // Searches backwards, and accepts a signature only if its comment length reaches exactly to
    // the last byte, so the same four bytes inside a comment are not enough. The search gives up
    // beyond the longest possible comment, 65535 bytes, and tests for 0 before `end` can wrap
    // below it.
    for (;; --end) {
        if (zip.Read(end, 4) == kEndOfCentralDirectory && end + 22 + zip.Read(end + 20, 2) == zip.bytes.size()) break;
        if (end == 0 || zip.bytes.size() - end > 22 + 0xffff) return zip.Fail("no end of central directory");
    }
    const uint32_t members = zip.Read(end + 10, 2);
    size_t at = zip.Read(end + 16, 4);
    const size_t directory_end = at + zip.Read(end + 12, 4);
    // Keeps the directory inside the bytes, which the later check of each header against
    // `directory_end` relies on.
    if (directory_end > end) return zip.Fail("a central directory past its end record");
    for (uint32_t member = 0; member < members; ++member) {
        if (!zip.Has(at, 46) || zip.Read(at, 4) != kCentralHeader) return zip.Fail("a broken central directory");
        const size_t name = zip.Read(at + 28, 2), extra = zip.Read(at + 30, 2), comment = zip.Read(at + 32, 2);
        if (at + 46 + name + extra + comment > directory_end) return zip.Fail("a central header past the directory");
        if (uint8_t(zip.bytes[at + 5]) == kUnixHost) {
            const uint32_t attributes = zip.Read(at + 38, 4);
            const uint32_t type = (attributes >> 16) & 0170000;
            // Regular files all get mode 0644, so 0100755 becomes 0100644; directories and
            // symbolic links keep theirs. The low 16 bits are carried over unchanged.
            if (type == 0100000) zip.Write(at + 38, 4, (kRegularFileReadable << 16) | (attributes & 0xffff));
        }
        if (!NormaliseExtraFields(zip, at + 46 + name, extra)) return false;
        // The offset comes straight from the file and may point anywhere; the callee checks its
        // range and signature before using it.
        if (!NormaliseLocalHeader(zip, zip.Read(at + 42, 4))) return false;
        at += 46 + name + extra + comment;
    }
    // The member count and the directory's size must agree: bytes left after the last counted
    // member are a fault.
    if (at != directory_end) return zip.Fail("a central directory longer than its members");
    return true;
}

}  // namespace

// Works in place by swapping the caller's string in and out, so nothing is copied. The bytes go
// back on failure too, possibly with some members already changed, so use them only when this
// returns true. On success `fault` is set to empty.
bool NormaliseZip(std::string* bytes, std::string* fault) {
    Zip zip;
    zip.bytes.swap(*bytes);
    const bool normalised = Normalise(zip);
    zip.bytes.swap(*bytes);
    *fault = zip.fault;
    return normalised;
}

}  // namespace tools
