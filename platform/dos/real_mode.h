// Real-mode accessors for code compiled with g++ -m16: BIOS and DOS calls,
// I/O ports and far memory through FS. Shared by the DOS platform and the
// DOS test helpers (tests/dos/).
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

// INT 21h 35h: the vector, answered in ES:BX; ES is the compiler's, so it
// goes back at once.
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

// INT 21h 25h: takes the handler in DS:DX.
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

[[noreturn]] inline void ExitProcess(uint8_t code) {
    asm volatile("int $0x21" : : "a"(uint32_t(0x4C00u | code)) : "memory");
    __builtin_unreachable();
}

}  // namespace real_mode

#endif
