// StoreDotLattice on the real PC: the emblem's 4096 dots in three
// instructions each, so that a frame fits into one refresh on a slow 386.
//
// For cell (r, c) the byte stored is shades[row_shade[r] + column_shade[c]]
// [cells[64 r + c]]. With BH = row_shade[r] and BL = the cell value, BX is
// exactly the offset of that byte from shades + 256 * column_shade[c], and
// the frame-buffer offset is DI = row_offset[r] plus column_offset[c]. The
// two per-column terms are the same for every row of a frame, so they are
// written into the displacements of the unrolled row body once per frame
// (self-modifying code: the row loop's jump comes between the writes and
// the code they change, which is all a 386 or 486 needs).
//
// Called from .code16gcc code with -mregparm=3 as the C function
// StoreDotLattice: EAX points to the DotLattice (six 32-bit pointers, at the
// offsets of dot_lattice_layout.h). EBX, ESI, EDI and EBP are the caller's;
// DS = ES = SS is the program's segment; FS is ours.

#include "platform/dos/dot_lattice_layout.h"

    .code16
    .altmacro

// One column's two displacements: the shade page, then the column offset.
    .macro PATCH_COLUMN c
    movw %dx, %ax
    addb \c(%si), %ah
    movw %ax, shade_\c + 2
    movw 2 * \c(%bx), %ax
    movw %ax, store_\c + 3
    .endm

// One dot: the cell value, its shade, the store. The 1234h are placeholders
// that force 16-bit displacements; PATCH_COLUMN overwrites them.
    .macro DOT c
    movb \c(%si), %bl
shade_\c:
    movb 0x1234(%bx), %al
store_\c:
    movb %al, %fs:0x1234(%di)
    .endm

    .text
    .globl StoreDotLattice
StoreDotLattice:
    pushl %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    movw %ax, %bp

    movw DOT_LATTICE_COLUMN_SHADE(%bp), %si
    movw DOT_LATTICE_COLUMN_OFFSET(%bp), %bx
    movw DOT_LATTICE_SHADES(%bp), %dx
    .set c, 0
    .rept 64
    PATCH_COLUMN %c
    .set c, c + 1
    .endr

    movw DOT_LATTICE_ROW_SHADE(%bp), %ax
    movw %ax, row_shade
    movw DOT_LATTICE_CELLS(%bp), %si
    movw DOT_LATTICE_ROW_OFFSET(%bp), %bp
    movw $0xA000, %ax
    movw %ax, %fs
    movw $64, %cx
    jmp next_row            // after the patches, before the patched code

next_row:
    movw row_shade, %bx
    movb (%bx), %bh
    incw row_shade
    movw (%bp), %di
    addw $2, %bp
    .set c, 0
    .rept 64
    DOT %c
    .set c, c + 1
    .endr
    addw $64, %si
    decw %cx
    jnz next_row

    popl %edi
    popl %esi
    popl %ebx
    popl %ebp
    retl

    .data
row_shade:
    .word 0

    .section .note.GNU-stack, "", @progbits
