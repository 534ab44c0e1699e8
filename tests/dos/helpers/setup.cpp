// SETUP.COM: prepares the machine before the intro starts.
//   SETUP M hh   sets video mode hh (INT 10h 00h)
//   SETUP A hh   gives the character under the cursor attribute hh
//                (INT 10h 08h, then 09h with the same character, count 1)
//   SETUP W hh   waits hh timer ticks
// Numbers are hexadecimal. Exit code 0, or 2 on a bad argument.
#include "tests/dos/helpers/dos_lib.h"

extern "C" uint8_t ComMain() {
    dos::CommandTail tail;
    char what[4], number[8];
    uint16_t value;
    if (!tail.Next(what, sizeof what) || !tail.Next(number, sizeof number) || !dos::ParseHex(number, &value))
        return 2;
    switch (what[0]) {
    case 'M':
    case 'm':
        dos::VideoBios(uint16_t(value & 0xFF));
        return 0;
    case 'A':
    case 'a': {
        const uint8_t character = uint8_t(dos::VideoBios(0x0800));
        dos::VideoBios(uint16_t(0x0900 | character), uint16_t(value & 0xFF), 1);
        return 0;
    }
    case 'W':
    case 'w': {
        const uint16_t start = dos::TimerTicks();
        while (uint16_t(dos::TimerTicks() - start) < value) {
        }
        return 0;
    }
    default:
        return 2;
    }
}
