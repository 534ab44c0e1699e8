// What the DOS test helpers share: the command tail, DOS files, the BIOS
// keyboard queue; BIOS and DOS calls are platform/dos/real_mode.h's. Built with the intro's toolchain and start-up code
// (platform/dos/start.S calls ComMain; its return value is the exit code).
#ifndef ZYK_HARNESS_DOSBOX_HELPERS_DOS_LIB_H
#define ZYK_HARNESS_DOSBOX_HELPERS_DOS_LIB_H

#include <stdint.h>

#include "platform/dos/real_mode.h"

namespace dos {

using namespace real_mode;

constexpr uint16_t kBiosData = 0x40;
constexpr uint16_t kKeyHead = 0x1A, kKeyTail = 0x1C;  // offsets in the BIOS data area
constexpr uint16_t kKeyBufferStart = 0x80, kKeyBufferEnd = 0x82;
constexpr uint16_t kTimerTicks = 0x6C;

inline uint16_t DataSegment() {
    uint16_t segment;
    asm("movw %%ds, %0" : "=r"(segment));
    return segment;
}

// The words of the command tail (PSP 80h: a length, then the text), one at a
// time.
class CommandTail {
public:
    CommandTail() : at_(0x81), end_(uint16_t(0x81 + Char(0x80))) {}

    // The next word as a zero-terminated string in `word` (at most size-1
    // characters); false at the end of the tail.
    bool Next(char* word, uint16_t size) {
        while (at_ < end_ && Char(at_) <= ' ') ++at_;
        if (at_ >= end_) return false;
        uint16_t n = 0;
        while (at_ < end_ && Char(at_) > ' ') {
            if (n + 1 < size) word[n++] = char(Char(at_));
            ++at_;
        }
        word[n] = 0;
        return true;
    }

private:
    // The PSP is at offset 0 of the .COM's own segment.
    static uint8_t Char(uint16_t offset) { return FarLoadByte(DataSegment(), offset); }
    uint16_t at_, end_;
};

// A hexadecimal number; false if `text` is empty or has anything else.
inline bool ParseHex(const char* text, uint16_t* value) {
    uint16_t v = 0;
    if (!*text) return false;
    for (; *text; ++text) {
        char c = *text;
        uint8_t digit;
        if (c >= '0' && c <= '9')
            digit = uint8_t(c - '0');
        else if (c >= 'A' && c <= 'F')
            digit = uint8_t(c - 'A' + 10);
        else if (c >= 'a' && c <= 'f')
            digit = uint8_t(c - 'a' + 10);
        else
            return false;
        v = uint16_t(v << 4 | digit);
    }
    *value = v;
    return true;
}

// Creates (or truncates) the file and writes count bytes from segment:offset
// into it. False on any DOS error or a short write.
inline bool WriteFile(const char* name, uint16_t segment, uint16_t offset, uint16_t count) {
    uint16_t handle;
    if (!CreateFile(name, &handle)) return false;
    const bool written = WriteHandle(handle, segment, offset, count) == count;
    return CloseHandle(handle) && written;
}

inline bool WriteNearFile(const char* name, const void* data, uint16_t count) {
    return WriteFile(name, DataSegment(), uint16_t(uintptr_t(data)), count);
}

// The BIOS keyboard queue, read and written the way the keyboard BIOS does:
// head and tail offsets into a ring within the BIOS data area.
inline uint16_t QueuedKeystrokes() {
    const uint16_t start = FarLoadWord(kBiosData, kKeyBufferStart), end = FarLoadWord(kBiosData, kKeyBufferEnd);
    const uint16_t head = FarLoadWord(kBiosData, kKeyHead), tail = FarLoadWord(kBiosData, kKeyTail);
    const uint16_t bytes = tail >= head ? uint16_t(tail - head) : uint16_t(end - start - (head - tail));
    return uint16_t(bytes / 2);
}

inline void EmptyKeyQueue() { FarStoreWord(kBiosData, kKeyTail, FarLoadWord(kBiosData, kKeyHead)); }

// Appends a keystroke (scan code high, character low) at the tail as the
// keyboard interrupt does; false when the queue is full.
inline bool QueueKeystroke(uint16_t keystroke) {
    const uint16_t tail = FarLoadWord(kBiosData, kKeyTail);
    uint16_t next = uint16_t(tail + 2);
    if (next >= FarLoadWord(kBiosData, kKeyBufferEnd)) next = FarLoadWord(kBiosData, kKeyBufferStart);
    if (next == FarLoadWord(kBiosData, kKeyHead)) return false;
    FarStoreWord(kBiosData, tail, keystroke);
    FarStoreWord(kBiosData, kKeyTail, next);
    return true;
}

inline uint16_t TimerTicks() { return FarLoadWord(kBiosData, kTimerTicks); }

}  // namespace dos

#endif
