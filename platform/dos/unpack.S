// The unpacker of ZYK.COM, entered from cpu_check.S on a 386 or better.
// tools/pack_com.cpp packs the linked image of the intro (start.S's code at
// 100h and on) and appends it to this program's own image, behind a header:
//
//   __image_end:     unpacked size (16 bits), packed size (16 bits)
//   __image_end + 4: the packed stream
//
// The stream is tokens, each a byte t and what follows it:
//   t = 0xxxxxxx: x + 1 bytes follow, copied as they are;
//   t = 10xxxxxx: x + 2 bytes copied from the output one byte back-pointer
//                 back, the pointer the next byte (1 to 256 back);
//   t = 11xxxxxx: the same, the back-pointer the next two bytes.
// A back-pointer is the distance's negative, so that adding it to the output
// pointer gives the copy's source. The copy runs forwards one byte at a
// time, so a source overlapping the output repeats what it has just written.
//
// The image unpacks to 100h, over this code, so the decoder and the stream
// move first to just above the image's end, and run from there; start.S
// clears that memory afterwards with the rest of the zeroed region.
    .code16
    .section .start, "ax", @progbits
    movw __image_end, %bp
    addw $0x100, %bp             // BP: where the image ends, and the copy goes
    movw $decoder, %si
    movw $__image_end + 4, %cx
    addw __image_end + 2, %cx
    subw %si, %cx                // from the decoder to the stream's end
    movw %bp, %di
    cld
    pushw %di                    // the ret below enters the moved decoder
    rep movsb
    movw %di, %si
    subw __image_end + 2, %si    // the moved stream's start
    movw $0x100, %di
    ret

// Position-independent: it runs where the move left it. BP is where the
// output ends; it returns into the image's first instruction.
decoder:
    xorw %cx, %cx
    lodsb
    movb %al, %cl
    shlb $1, %al                 // CF: a copy from the output
    jc copy_back
    incw %cx
    rep movsb
    jmp next_token
copy_back:
    andb $0x3F, %cl
    incw %cx
    incw %cx
    shlb $1, %al                 // CF: a two-byte back-pointer
    movb $0xFF, %ah
    lodsb
    jnc 1f
    movb (%si), %ah
    incw %si
1:
    pushw %si
    movw %di, %si
    addw %ax, %si
    rep movsb
    popw %si
next_token:
    cmpw %bp, %di
    jb decoder
    pushw $0x100
    ret

    .section .note.GNU-stack, "", @progbits
