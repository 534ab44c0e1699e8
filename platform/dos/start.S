// Start-up code of every .COM built here (the intro and the test helpers).
//
// First the CPU check, in instructions an 8086 runs: the rest is built with
// g++ -m16 and uses 32-bit registers and instructions, which an 8086, 80186
// or 286 would run as garbage. Without a 386 or better the program says so
// through DOS and ends with exit code 1, having changed nothing else.
// DOSBox is always a 386 or better; tests/dos/cpu_check_test.cpp runs these
// instructions as an 8086 and a 286 would.
//
// Then: DOS loads a .COM at offset 100h with CS = DS = ES = SS = its PSP and
// gives it all free memory, but does not clear anything past the image. So:
// clear the zeroed region (.bss and the program state, laid out NOLOAD by
// com.ld), put the stack at the top of it and call ComMain. A return from
// ComMain ends the process with its value as the exit code.
//
// The compiled code is .code16gcc: 32-bit operands and addresses with
// prefixes, near pointers being offsets in DS (= SS = ES), so ESP must hold a
// clean 16-bit offset and the direction flag must be clear.
#undef i386                     // the preprocessor's own name for this CPU, 1
    .code16
    .section .start, "ax", @progbits
    .globl _start
_start:
    .arch i8086                 // the assembler refuses anything newer here
    pushf                       // the caller's FLAGS, put back after the test
    pushf                       // FLAGS into AX, to change bits 12 to 15:
    popw %ax
    andb $0x0F, %ah             // bit 15 cleared,
    orb $0x70, %ah              // bits 12 to 14 (IOPL and NT) set,
    pushw %ax                   // and back into FLAGS
    popf
    pushf                       // what FLAGS now holds, into AX
    popw %ax
    popf                        // the caller's FLAGS again
    andb $0xF0, %ah             // bits 12 to 15 alone, into the sign and zero flags:
    jz cpu_too_old              // none set: a 286 in real mode, which cannot set them
    js cpu_too_old              // bit 15 set: an 8086 or 80186, which cannot clear it
    .arch i386

    cld
    movw $__zeroed_start, %di
    movw $__zeroed_end, %cx
    subw %di, %cx
    xorw %ax, %ax
    rep stosb
    movl $__stack_top, %esp
    calll ComMain
    movb $0x4C, %ah
    int $0x21

    .arch i8086
cpu_too_old:
    movw $cpu_too_old_text, %dx // DS:DX, DS being the PSP's segment as DOS left it
    movb $0x09, %ah             // DOS 09h: writes the text up to "$" to standard output
    int $0x21
    movw $0x4C01, %ax           // DOS 4Ch: ends the process with exit code 1
    int $0x21
    .arch i386

    .section .rodata.cpu_too_old_text, "a", @progbits
cpu_too_old_text:
    .ascii "ZYK needs a 386 or better.\r\n$"

// The INT 1Bh handler the intro installs. The keyboard BIOS calls it with
// its own DS (often 40h), so the flag is reached through CS, which in a .COM
// is the program's data segment. No register changes.
    .text
    .globl OnBreakKey
OnBreakKey:
    movb $1, %cs:BreakRequested
    iret

    .section .note.GNU-stack, "", @progbits
