// The program core: start-up, the frame loop, the exit and the break key.
// Its entry, RunIntro, is declared with the machine it runs on (pc.h).
#ifndef ZYK_CORE_INTRO_H
#define ZYK_CORE_INTRO_H

#include "platform/pc.h"

void InitConsole();
void InitScene();
void TestBreak();

extern FarAddress SavedBreakVector;
extern const uint8_t ExitLine[12];

#endif
