// KEYS.COM hhhh ...: queues keystrokes (hex, scan code high, character low)
// in the BIOS keyboard queue through INT 16h 05h, as if typed ahead.
// Exit code 0 when all are queued, 1 when the queue was full, 2 on a bad
// argument.
#include "harness/dosbox/helpers/dos_lib.h"

extern "C" uint8_t ComMain() {
    dos::CommandTail tail;
    char word[8];
    while (tail.Next(word, sizeof word)) {
        uint16_t keystroke;
        if (!dos::ParseHex(word, &keystroke)) return 2;
        if (!dos::StoreKeystroke(keystroke)) return 1;  // the queue is full
    }
    return 0;
}
