// ZYK.COM's entry, called by start.S: the whole run, which ends in
// EndProcess and never comes back here.
#include "platform/pc.h"

extern "C" uint8_t ComMain() { RunIntro(); }
