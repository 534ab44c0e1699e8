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

    .data
saved_esp:
    .long 0
saved_ss:
    .word 0

    .section .note.GNU-stack, "", @progbits
