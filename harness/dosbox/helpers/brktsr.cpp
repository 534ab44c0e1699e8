// BRKTSR.COM ticks [hhhh ...]: stays resident on the timer (INT 1Ch) and,
// after `ticks` timer ticks (hexadecimal), does what the keyboard BIOS does
// on Ctrl+Break: empties the BIOS keyboard queue, calls INT 1Bh and queues
// the keystroke 0000h. Then it queues the keystrokes given after the count
// (scan code high, character low) and does nothing more.
// It leaves a record in the BIOS's intra-application area: 40:F0h 'B' once
// the break is done, 40:F1h the number of register slots the INT 1Bh handler
// changed (0 for a handler that changes nothing).
// Exit code (when it cannot stay resident): 2 on a bad argument.
#include "harness/dosbox/helpers/dos_lib.h"

extern "C" {
// Used by brktsr_entry.S.
FarAddress PreviousTimer;
uint8_t HandlerStack[512];
void TimerEntry();
void TimerTick();
uint32_t CallBreakInterrupt();
// The end of everything that must stay resident (com.ld).
extern uint8_t __zeroed_end[];
}

namespace {

constexpr uint8_t kTimerVector = 0x1C;
constexpr uint8_t kMaxKeystrokes = 8;

uint16_t ticks_left;
uint16_t keystrokes[kMaxKeystrokes];
uint8_t keystroke_count;
bool done;

}  // namespace

void TimerTick() {
    if (done || --ticks_left != 0) return;
    done = true;
    dos::EmptyKeyQueue();
    const uint32_t changes = CallBreakInterrupt();
    dos::QueueKeystroke(0x0000);
    for (uint8_t k = 0; k < keystroke_count; ++k) dos::QueueKeystroke(keystrokes[k]);
    dos::FarStoreByte(dos::kBiosData, 0xF1, uint8_t(changes));
    dos::FarStoreByte(dos::kBiosData, 0xF0, 'B');
}

extern "C" uint8_t ComMain() {
    dos::CommandTail tail;
    char word[8];
    if (!tail.Next(word, sizeof word) || !dos::ParseHex(word, &ticks_left) || ticks_left == 0) return 2;
    while (tail.Next(word, sizeof word)) {
        if (keystroke_count == kMaxKeystrokes || !dos::ParseHex(word, &keystrokes[keystroke_count])) return 2;
        ++keystroke_count;
    }
    PreviousTimer = dos::GetVector(kTimerVector);
    dos::PutVector(kTimerVector, FarAddress{uint16_t(uintptr_t(&TimerEntry)), dos::CodeSegment()});
    // End, keeping the image, its data and its stack (counted from the PSP at
    // offset 0).
    dos::StayResident(0, uint16_t((uint32_t(uintptr_t(__zeroed_end)) + 15) / 16));
}
