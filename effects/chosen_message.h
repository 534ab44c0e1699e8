// Which message a run scrolls, for the host's account of the run (what
// zyk-capture reports); the intro itself never asks.
#ifndef ZYK_EFFECTS_CHOSEN_MESSAGE_H
#define ZYK_EFFECTS_CHOSEN_MESSAGE_H

#include <stdint.h>

// The message ChooseMessage picked, length-prefixed, with its number (1..4)
// in `number`; nullptr, and `number` untouched, before it has picked.
const uint8_t* ChosenMessage(uint8_t* number);

#endif
