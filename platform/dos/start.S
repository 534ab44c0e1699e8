// Start-up code of every .COM built here (the intro and the test helpers),
// entered on a 386 or better: after cpu_check.S, or after the unpacker
// (unpack.S), which checks first too.
//
// DOS loads a .COM at offset 100h with CS = DS = ES = SS = its PSP and
// gives it all free memory, but does not clear anything past the image. So:
// clear the zeroed region (.bss and the program state, laid out NOLOAD by
// com.ld), put the stack at the top of it and call ComMain. A return from
// ComMain ends the process with its value as the exit code.
//
// The compiled code is .code16gcc: 32-bit operands and addresses with
// prefixes, near pointers being offsets in DS (= SS = ES), so ESP must hold a
// clean 16-bit offset and the direction flag must be clear.
    .code16
    .section .start, "ax", @progbits
    cld
    movw $__zeroed_start, %di
    movw $__zeroed_end, %cx
    subw %di, %cx
    shrw $2, %cx                // four bytes a store: com.ld aligns both ends
    xorl %eax, %eax
    rep stosl
    movl $__stack_top, %esp
    calll ComMain
    movb $0x4C, %ah
    int $0x21

// The INT 1Bh handler the intro installs. The keyboard BIOS calls it with
// its own DS (often 40h), so the flag is reached through CS, which in a .COM
// is the program's data segment. No register changes.
    .text
    .globl OnBreakKey
OnBreakKey:
    movb $1, %cs:BreakRequested
    iret

    .section .note.GNU-stack, "", @progbits
