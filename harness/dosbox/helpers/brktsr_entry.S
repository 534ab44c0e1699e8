// BRKTSR's INT 1Ch handler: saves everything, switches to the TSR's own
// segment and stack (the C++ code assumes CS = DS = ES = SS), runs
// TimerTick, then goes on to the previous handler with every register as it
// came in.
    .code16
    .text
    .globl TimerEntry
TimerEntry:
    pushw %ds
    pushw %es
    pushw %fs
    pushw %gs
    pushal
    movw %ss, %cs:saved_ss
    movl %esp, %cs:saved_esp
    movw %cs, %ax
    movw %ax, %ds
    movw %ax, %es
    movw %ax, %ss
    movl $HandlerStack+512, %esp
    cld
    calll TimerTick
    movw %cs:saved_ss, %ss
    movl %cs:saved_esp, %esp
    popal
    popw %gs
    popw %fs
    popw %es
    popw %ds
    ljmp *%cs:PreviousTimer

// CallBreakInterrupt: INT 1Bh as the keyboard BIOS calls it, with DS = 40h,
// every other register holding a pattern. Answers how many of the 2-byte
// slots of the saved registers and flags (all but ESP) differ afterwards:
// 0 when the handler changed nothing. C++: uint32_t CallBreakInterrupt().
    .globl CallBreakInterrupt
CallBreakInterrupt:
    pushal
    pushw %ds
    pushw %es
    pushw %fs
    pushw %gs
    movl $0x11112222, %eax
    movl $0x33334444, %ebx
    movl $0x55556666, %ecx
    movl $0x77778888, %edx
    movl $0x9999AAAA, %esi
    movl $0xBBBBCCCC, %edi
    movl $0xDDDDEEEE, %ebp
    pushw $0x0040
    popw %ds
    // Snapshot A, then the interrupt, then snapshot B, 42 bytes each:
    // flags, GS, FS, ES, DS, then EDI ESI EBP ESP EBX EDX ECX EAX.
    pushal
    pushw %ds
    pushw %es
    pushw %fs
    pushw %gs
    pushfw
    int $0x1b
    pushal
    pushw %ds
    pushw %es
    pushw %fs
    pushw %gs
    pushfw
    movw %sp, %bp
    xorw %si, %si
    xorw %cx, %cx
1:  cmpw $22, %si                  // ESP at 10 + 12, differs by design
    je 2f
    cmpw $24, %si
    je 2f
    movw (%bp,%si), %ax
    cmpw 42(%bp,%si), %ax
    je 2f
    incw %cx
2:  addw $2, %si
    cmpw $42, %si
    jb 1b
    movw %cx, %cs:break_changes
    addw $84, %sp
    popw %gs
    popw %fs
    popw %es
    popw %ds
    popal
    movzwl %cs:break_changes, %eax
    retl

    .data
break_changes:
    .word 0
saved_esp:
    .long 0
saved_ss:
    .word 0

    .section .note.GNU-stack, "", @progbits
