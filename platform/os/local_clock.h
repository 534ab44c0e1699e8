// The host's local time of day as the DOS clock gives it, for a run whose
// tint and message should differ from the last.
#ifndef ZYK_PLATFORM_OS_LOCAL_CLOCK_H
#define ZYK_PLATFORM_OS_LOCAL_CLOCK_H

#include "platform/pc.h"

namespace host {

ClockTime LocalTimeOfDay();

}  // namespace host

#endif
