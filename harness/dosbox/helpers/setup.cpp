// SETUP.COM: prepares the machine before the intro starts.
//   SETUP M hh   sets video mode hh (INT 10h 00h)
//   SETUP A hh   gives the character under the cursor attribute hh
//                (INT 10h 08h, then 09h with the same character, count 1)
//   SETUP W hh   waits hh timer ticks
//   SETUP F hh   fills the free memory of its own segment, past its image and
//                stack, with hh: DOS loads the next program in the same
//                place, so whatever it does not clear itself reads as hh
// Numbers are hexadecimal. Exit code 0, or 2 on a bad argument.
#include "harness/dosbox/helpers/dos_lib.h"

extern "C" uint8_t __zeroed_end[];  // com.ld: the end of image, data and stack

extern "C" uint8_t ComMain() {
    dos::CommandTail tail;
    char what[4], number[8];
    uint16_t value;
    if (!tail.Next(what, sizeof what) || !tail.Next(number, sizeof number) || !dos::ParseHex(number, &value)) return 2;
    switch (what[0]) {
    case 'M':
    case 'm': dos::VideoBios(uint16_t(value & 0xFF)); return 0;
    case 'A':
    case 'a': {
        const uint8_t character = uint8_t(dos::VideoBios(0x0800));
        dos::VideoBios(uint16_t(0x0900 | character), uint16_t(value & 0xFF), 1);
        return 0;
    }
    case 'W':
    case 'w': {
        const uint16_t start = dos::TimerTicks();
        while (uint16_t(dos::TimerTicks() - start) < value) {}
        return 0;
    }
    case 'F':
    case 'f': {
        uint32_t to = uint32_t(uintptr_t(__zeroed_end)), count = 0xFF00 - to;
        asm volatile("rep stosb" : "+D"(to), "+c"(count) : "a"(uint32_t(value & 0xFF)) : "memory");
        return 0;
    }
    default: return 2;
    }
}
