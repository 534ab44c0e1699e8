// The terminal's key reader on any bytes: the keystrokes it finds do not
// depend on how reads split them, a read of n bytes finds at most n + 1 (a
// held sequence that a control byte ends is typed, and so is that byte),
// and a flush brings it back to where it started.
//
// The first byte seeds where the rest is cut into reads.
#include <cstddef>
#include <cstdint>

#include "platform/displays/terminal/terminal_keys.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

// Feeds `bytes` in reads of 1 to 16 bytes, cut where `seed` says; the keystrokes found.
int FeedInPieces(host::TerminalKeyReader* reader, const uint8_t* bytes, size_t size, uint32_t seed) {
    int keystrokes = 0;
    for (size_t at = 0; at < size;) {
        seed = seed * 1103515245u + 12345u;
        size_t piece = 1 + (seed >> 16) % 16;
        if (piece > size - at) piece = size - at;
        const int found = reader->Feed(bytes + at, piece);
        FUZZ_CHECK(found >= 0 && size_t(found) <= piece + 1);
        keystrokes += found;
        at += piece;
    }
    return keystrokes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint32_t seed = data[0];
    const uint8_t* bytes = data + 1;
    const size_t count = size - 1;

    host::TerminalKeyReader whole;
    const int at_once = whole.Feed(bytes, count);
    FUZZ_CHECK(at_once >= 0 && size_t(at_once) <= count + 1);

    host::TerminalKeyReader pieces, singly;
    FUZZ_CHECK(FeedInPieces(&pieces, bytes, count, seed) == at_once);
    int one_by_one = 0;
    for (size_t k = 0; k < count; ++k) one_by_one += singly.Feed(bytes + k, 1);
    FUZZ_CHECK(one_by_one == at_once);
    FUZZ_CHECK(pieces.Waiting() == whole.Waiting() && singly.Waiting() == whole.Waiting());

    const int held = whole.Flush();
    FUZZ_CHECK(held == (pieces.Waiting() ? 1 : 0));
    FUZZ_CHECK(size_t(at_once + held) <= count + 1);
    FUZZ_CHECK(!whole.Waiting());
    FUZZ_CHECK(whole.Flush() == 0);

    // Flushed, it reads the same bytes again as a new reader does.
    host::TerminalKeyReader fresh;
    FUZZ_CHECK(whole.Feed(bytes, count) == fresh.Feed(bytes, count));
    FUZZ_CHECK(whole.Waiting() == fresh.Waiting());
    FUZZ_CHECK(whole.Flush() == fresh.Flush());
    return 0;
}
