// Real-mode accessors for code compiled with g++ -m16: far memory through FS,
// I/O ports, and one accessor for each BIOS and DOS service used, the only
// place where this code raises a software interrupt. Shared by the DOS
// platform and the DOS test helpers (harness/dosbox/helpers/).
//
// The compiler assumes DS = ES = SS and a clear direction flag. These
// accessors leave DS and ES alone (or put them back inside the same asm
// statement) and use FS for far memory; FS is loaded on every access, so
// nothing depends on what a BIOS or an interrupt handler did to it.
#ifndef ZYK_PLATFORM_DOS_REAL_MODE_H
#define ZYK_PLATFORM_DOS_REAL_MODE_H

#include <stdint.h>

#include "platform/pc.h"

namespace real_mode {

inline void SetFs(uint16_t segment) { asm volatile("movw %0, %%fs" : : "rm"(segment)); }

inline void FarStoreByte(uint16_t segment, uint16_t offset, uint8_t value) {
    SetFs(segment);
    asm volatile("movb %1, %%fs:(%0)" : : "r"(uint32_t(offset)), "q"(value) : "memory");
}

inline uint8_t FarLoadByte(uint16_t segment, uint16_t offset) {
    uint8_t value;
    SetFs(segment);
    asm volatile("movb %%fs:(%1), %0" : "=q"(value) : "r"(uint32_t(offset)) : "memory");
    return value;
}

inline void FarStoreWord(uint16_t segment, uint16_t offset, uint16_t value) {
    SetFs(segment);
    asm volatile("movw %1, %%fs:(%0)" : : "r"(uint32_t(offset)), "r"(value) : "memory");
}

inline uint16_t FarLoadWord(uint16_t segment, uint16_t offset) {
    uint16_t value;
    SetFs(segment);
    asm volatile("movw %%fs:(%1), %0" : "=r"(value) : "r"(uint32_t(offset)) : "memory");
    return value;
}

inline void OutByte(uint16_t port, uint8_t value) { asm volatile("outb %0, %w1" : : "a"(value), "Nd"(port)); }

inline uint8_t InByte(uint16_t port) {
    uint8_t value;
    asm volatile("inb %w1, %0" : "=a"(value) : "Nd"(port));
    return value;
}

inline uint16_t CodeSegment() {
    uint16_t segment;
    asm("movw %%cs, %0" : "=r"(segment));
    return segment;
}

// ---- Video BIOS (INT 10h) ---------------------------------------------------

// INT 10h with AX, BX, CX, DX; answers DX in the high half and AX in the low
// half. Some BIOSes change BP, SI or DI in their video services, so those are
// saved or given up too.
__attribute__((noinline)) inline uint32_t VideoBios(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
    uint32_t a = ax, b = bx, c = cx, d = dx;
    asm volatile(
        "pushl %%ebp\n\t"
        "int $0x10\n\t"
        "popl %%ebp"
        : "+a"(a), "+b"(b), "+c"(c), "+d"(d)
        :
        : "esi", "edi", "cc", "memory");
    return (d << 16) | (a & 0xFFFF);
}

// ---- Keyboard BIOS (INT 16h) ------------------------------------------------

// 01h: the zero flag is clear when a keystroke is queued (AX shows it); the
// keystroke stays queued.
inline bool KeystrokeQueued() {
    uint32_t ax = 0x0100;
    bool queued;
    asm volatile("int $0x16\n\tsetnz %1" : "+a"(ax), "=q"(queued) : : "cc", "memory");
    return queued;
}

// 00h: waits for a keystroke and takes it from the queue: scan code high,
// character low.
inline uint16_t TakeKeystroke() {
    uint32_t ax = 0x0000;
    asm volatile("int $0x16" : "+a"(ax) : : "cc", "memory");
    return uint16_t(ax);
}

// 05h: puts a keystroke at the end of the queue as if typed; false (AL = 1)
// when the queue is full.
inline bool StoreKeystroke(uint16_t keystroke) {
    uint32_t ax = 0x0500, cx = keystroke;
    asm volatile("int $0x16" : "+a"(ax), "+c"(cx) : : "cc", "memory");
    return (ax & 0xFF) == 0;
}

// ---- DOS (INT 21h) ------------------------------------------------------------

// 2Ch: CH hour, CL minute, DH second, DL hundredths.
inline ClockTime TimeOfDay() {
    uint32_t ax = 0x2C00, cx, dx;
    asm volatile("int $0x21" : "+a"(ax), "=c"(cx), "=d"(dx) : : "cc", "memory");
    return ClockTime{uint8_t(cx >> 8), uint8_t(cx), uint8_t(dx >> 8), uint8_t(dx)};
}

// 35h: the vector, answered in ES:BX; ES is the compiler's, so it goes back
// at once.
inline FarAddress GetVector(uint8_t number) {
    uint32_t ax = 0x3500u | number, offset, segment;
    asm volatile(
        "pushw %%es\n\t"
        "int $0x21\n\t"
        "movw %%es, %w2\n\t"
        "popw %%es"
        : "+a"(ax), "=b"(offset), "=r"(segment)
        :
        : "cc", "memory");
    return FarAddress{uint16_t(offset), uint16_t(segment)};
}

// 25h: takes the handler in DS:DX.
inline void PutVector(uint8_t number, FarAddress handler) {
    uint32_t ax = 0x2500u | number;
    asm volatile(
        "pushw %%ds\n\t"
        "movw %w2, %%ds\n\t"
        "int $0x21\n\t"
        "popw %%ds"
        : "+a"(ax)
        : "d"(uint32_t(handler.offset)), "b"(uint32_t(handler.segment))
        : "cc", "memory");
}

// 3Ch: creates (or truncates) the file named by a zero-terminated string in
// DS:DX, with no attributes; false (carry set) on an error.
inline bool CreateFile(const char* name, uint16_t* handle) {
    uint32_t ax = 0x3C00, cx = 0, dx = uint32_t(uintptr_t(name));
    bool failed;
    asm volatile("int $0x21\n\tsetc %0" : "=qm"(failed), "+a"(ax), "+c"(cx), "+d"(dx) : : "cc", "memory");
    *handle = uint16_t(ax);
    return !failed;
}

// 40h: writes count bytes from segment:offset (DS:DX for DOS) to the file;
// the number written, or -1 (carry set) on an error.
inline int32_t WriteHandle(uint16_t handle, uint16_t segment, uint16_t offset, uint16_t count) {
    uint32_t ax = 0x4000, bx = handle, cx = count, dx = offset;
    bool failed;
    asm volatile(
        "pushw %%ds\n\t"
        "movw %w5, %%ds\n\t"
        "int $0x21\n\t"
        "popw %%ds\n\t"
        "setc %0"
        : "=qm"(failed), "+a"(ax), "+b"(bx), "+c"(cx), "+d"(dx)
        : "r"(uint32_t(segment))
        : "cc", "memory");
    return failed ? -1 : int32_t(ax & 0xFFFF);
}

// 3Eh: closes the file; false (carry set) on an error.
inline bool CloseHandle(uint16_t handle) {
    uint32_t ax = 0x3E00, bx = handle;
    bool failed;
    asm volatile("int $0x21\n\tsetc %0" : "=qm"(failed), "+a"(ax), "+b"(bx) : : "cc", "memory");
    return !failed;
}

// 31h: ends the process with the exit code and keeps `paragraphs` 16-byte
// paragraphs of memory, counted from the PSP, resident.
[[noreturn]] inline void StayResident(uint8_t code, uint16_t paragraphs) {
    asm volatile("int $0x21" : : "a"(uint32_t(0x3100u | code)), "d"(uint32_t(paragraphs)) : "memory");
    __builtin_unreachable();
}

// 4Ch: ends the process with the exit code.
[[noreturn]] inline void ExitProcess(uint8_t code) {
    asm volatile("int $0x21" : : "a"(uint32_t(0x4C00u | code)) : "memory");
    __builtin_unreachable();
}

}  // namespace real_mode

#endif
