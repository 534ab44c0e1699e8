// VECTOR.COM name: writes interrupt vector 1Bh, as INT 21h 35h reports it,
// to the file: 4 bytes, offset then segment, each low byte first.
// Exit code 0, 1 when the file cannot be written, 2 without a name.
#include "harness/dosbox/helpers/dos_lib.h"

extern "C" uint8_t ComMain() {
    dos::CommandTail tail;
    char name[16];
    if (!tail.Next(name, sizeof name)) return 2;
    const FarAddress vector = dos::GetVector(0x1B);
    const uint8_t bytes[4] = {uint8_t(vector.offset), uint8_t(vector.offset >> 8), uint8_t(vector.segment),
                              uint8_t(vector.segment >> 8)};
    return dos::WriteNearFile(name, bytes, sizeof bytes) ? 0 : 1;
}
