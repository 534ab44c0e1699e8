/* A DOS .COM: one segment, the image loaded at offset 100h after the PSP.
   Everything that starts as zero (.bss, COMMON, the program state section
   "zykstate") and the stack follow the image NOLOAD, so they take no file
   space; the start-up code clears them. */
OUTPUT_FORMAT(binary)
OUTPUT_ARCH(i386)
ENTRY(_start)

SECTIONS
{
    . = 0x100;
    /* The CPU check first where there is one (cpu_check.S), then the
       .start section (start.S, or the unpacker's unpack.S). */
    .text : {
        _start = .;
        KEEP(*(.start.cpu_check))
        KEEP(*(.start))
        *(.text .text.*)
    }
    .rodata : {
        *(.rodata .rodata.*)
        *(.data.rel.ro .data.rel.ro.*)
    }
    .data : {
        *(.data .data.*)
    }
    /* Static constructors would need calling; the program has none. */
    .init_array : {
        *(.init_array .init_array.* .ctors .ctors.* .preinit_array)
    }
    /* Position-independent code would need these; it is not built here. */
    .got : {
        *(.got) *(.got.plt) *(.igot.plt) *(.iplt) *(.plt)
    }
    __image_end = .;

    .bss (NOLOAD) : ALIGN(4) {
        __zeroed_start = .;
        *(.bss .bss.*)
        *(COMMON)
        *(zykstate)
        . = ALIGN(4);
        . += DEFINED(__stack_size) ? __stack_size : 0x800;
        . = ALIGN(4);
        __stack_top = .;
        __zeroed_end = .;
    }

    /DISCARD/ : {
        *(.comment)
        *(.note .note.*)
        *(.eh_frame .eh_frame_hdr)
        *(.group)
        *(.rel.*) *(.rela.*)
    }
}

ASSERT(SIZEOF(.got) == 0, "a .COM built here has no global offset table")
ASSERT(SIZEOF(.init_array) == 0, "a .COM built here cannot run static constructors")
ASSERT(__stack_top <= 0xFF00, "the program does not fit its 64 KiB segment")
