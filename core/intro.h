// The program core: start-up, the frame loop, the exit and the break key.
#ifndef ZYK_CORE_INTRO_H
#define ZYK_CORE_INTRO_H

#include "platform/pc.h"

// The whole run, from the zeroed start to EndProcess; never returns.
[[noreturn]] void RunIntro();

void InitConsole();
void InitScene();
void TestBreak();

extern FarAddress SavedBreakVector;
extern const uint8_t ExitLine[12];

#endif
