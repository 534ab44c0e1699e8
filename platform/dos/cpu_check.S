// The first instructions of every .COM built here, in instructions an 8086
// runs: the rest is built with g++ -m16 and uses 32-bit registers and
// instructions, which an 8086, 80186 or 286 would run as garbage. Without a
// 386 or better the program says so through DOS and ends with exit code 1,
// having changed nothing else. On a 386 it runs on into whatever the link
// puts next (com.ld: the .start section, start.S's or the unpacker's).
// DOSBox is always a 386 or better; tests/dos/cpu_check_test.cpp runs these
// instructions as an 8086 and a 286 would.
#undef i386                     // the preprocessor's own name for this CPU, 1
    .code16
    .section .start.cpu_check, "ax", @progbits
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
    jns cpu_new_enough          // bit 15 clear: a 386 or better; set: an 8086 or 80186
cpu_too_old:
    movw $cpu_too_old_text, %dx // DS:DX, DS being the PSP's segment as DOS left it
    movb $0x09, %ah             // DOS 09h: writes the text up to "$" to standard output
    int $0x21
    movw $0x4C01, %ax           // DOS 4Ch: ends the process with exit code 1
    int $0x21
cpu_new_enough:
    .arch i386

    .section .rodata.cpu_too_old_text, "a", @progbits
cpu_too_old_text:
    .ascii "ZYK needs a 386 or better.\r\n$"

    .section .note.GNU-stack, "", @progbits
