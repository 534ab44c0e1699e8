// StoreDotLattice on the real PC: the emblem's 4096 dots in three
// instructions each, so that a frame fits into one refresh on a slow 386.
//
// For cell (r, c) the byte stored is shades[row_shade[r] + column_shade[c]]
// [cells[64 r + c]]. With BH = row_shade[r] and BL = the cell value, BX is
// exactly the offset of that byte from shades + 256 * column_shade[c], and
// the frame-buffer offset is DI = row_offset[r] plus column_offset[c]. The
// two per-column terms are the same for every row of a frame, so they are
// written into the displacements of an unrolled row body once per frame
// (self-modifying code: the row loop's jump comes between the writes and
// the code they change, which is all a 386 or 486 needs).
//
// The unrolled code is not carried in the program: the first call writes
// it into zeroed memory (lattice_code) from templates, in this order: 64
// column patches, the row loop's head, 64 dots, its tail. The templates are
// column 0's; column c differs only in fields that grow linearly with c.
//
// Called from .code16gcc code with -mregparm=3 as the C function
// StoreDotLattice: EAX points to the DotLattice (six 32-bit pointers, at the
// offsets of dot_lattice_layout.h). EBX, ESI, EDI and EBP are the caller's;
// DS = ES = SS is the program's segment; FS is ours.

#include "platform/dos/dot_lattice_layout.h"

    .code16

    .text
    .globl StoreDotLattice
StoreDotLattice:
    pushl %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    movw %ax, %bp
    cmpb $0, lattice_code       // still zero: the first call
    jne 1f
    call WriteLatticeCode
1:
    movw DOT_LATTICE_COLUMN_SHADE(%bp), %si
    movw DOT_LATTICE_COLUMN_OFFSET(%bp), %bx
    movw DOT_LATTICE_SHADES(%bp), %dx
    jmp lattice_code

// The templates, in the order WriteLatticeCode copies them.
//
// Column 0's patch: its dot's two displacements, the shade page, then the
// column offset. The {disp8} keep the column fields where they are 0.
patch_template:
    movw %dx, %ax
    {disp8} addb 0(%si), %ah
.Lpatch_shade_column = . - 1
    movw %ax, lattice_dots + (.Ldot_shade_at - dot_template)
.Lpatch_shade_at = . - 2
    {disp8} movw 0(%bx), %ax
.Lpatch_store_column = . - 1
    movw %ax, lattice_dots + (.Ldot_store_at - dot_template)
.Lpatch_store_at = . - 2
patch_end:

row_head_template:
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
row_head_end:

// Column 0's dot: the cell value, its shade, the store. The 1234h are
// placeholders that force 16-bit displacements; the patches overwrite them.
dot_template:
    {disp8} movb 0(%si), %bl
.Ldot_column = . - 1
    movb 0x1234(%bx), %al
.Ldot_shade_at = . - 2
    movb %al, %fs:0x1234(%di)
.Ldot_store_at = . - 2
dot_end:

// The jump is relative, so it is aimed at where next_row lands in the
// written code: 64 dots and the rest of the head before the tail.
row_tail_template:
    addw $64, %si
    decw %cx
    jnz row_tail_template - 64 * (dot_end - dot_template) - (row_head_end - next_row)
    popl %edi
    popl %esi
    popl %ebx
    popl %ebp
    retl
row_tail_end:

// DL = c, DH = 2c, BX = 12c (the offset of column c's dot); each template's
// copy leaves SI at the next template.
WriteLatticeCode:
    movw $lattice_code, %di
    xorw %dx, %dx
    xorw %bx, %bx
1:
    movw $patch_template, %si
    movw $patch_end - patch_template, %cx
    rep movsb
    addb %dl, .Lpatch_shade_column - patch_end(%di)
    addw %bx, .Lpatch_shade_at - patch_end(%di)
    addb %dh, .Lpatch_store_column - patch_end(%di)
    addw %bx, .Lpatch_store_at - patch_end(%di)
    addw $dot_end - dot_template, %bx
    addw $0x0201, %dx
    cmpb $64, %dl
    jne 1b
    movb $row_head_end - row_head_template, %cl
    rep movsb
    xorb %dl, %dl
2:
    movw $dot_template, %si
    movb $dot_end - dot_template, %cl
    rep movsb
    addb %dl, .Ldot_column - dot_end(%di)
    incb %dl
    cmpb $64, %dl
    jne 2b
    movb $row_tail_end - row_tail_template, %cl
    rep movsb
    ret

    .data
row_shade:
    .word 0

// Zeroed at start, like all .bss.
    .section .bss.lattice_code, "aw", @nobits
lattice_code:
    .skip 64 * (patch_end - patch_template) + (row_head_end - row_head_template)
lattice_dots:
    .skip 64 * (dot_end - dot_template) + (row_tail_end - row_tail_template)

    .section .note.GNU-stack, "", @progbits
