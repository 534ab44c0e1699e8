/*
 * Splits the real-time clock's seconds into local hours, minutes and seconds and cuts its
 * nanoseconds to hundredths: 987654321 gives 98.
 */
#include "platform/os/local_clock.h"

#include <stdint.h>

#include <ctime>

namespace host {

ClockTime LocalTimeOfDay() {
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    std::tm local;
    localtime_r(&now.tv_sec, &local);
    return ClockTime{uint8_t(local.tm_hour), uint8_t(local.tm_min), uint8_t(local.tm_sec),
                     uint8_t(now.tv_nsec / 10000000)};
}

}  // namespace host
