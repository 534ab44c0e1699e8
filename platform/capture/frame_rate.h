// The times of a recording's frames: one frame per retrace of the emulated
// VGA, at its refresh (the VGA's own 125875/1796 Hz unless the recording
// asks for another), every frame of the run shown once.
#ifndef ZYK_PLATFORM_CAPTURE_FRAME_RATE_H
#define ZYK_PLATFORM_CAPTURE_FRAME_RATE_H

#include <stdint.h>

#include "platform/emulated/refresh_rate.h"

namespace host {

// The whole number of frames nearest to `seconds`.
inline int64_t FramesInSeconds(double seconds, RefreshRate rate = kVgaRefresh) {
    return int64_t(seconds * double(rate.numerator) / double(rate.denominator) + 0.5);
}

// How long `frames` frames last, in seconds.
inline double SecondsOfFrames(int64_t frames, RefreshRate rate = kVgaRefresh) {
    return double(frames) * double(rate.denominator) / double(rate.numerator);
}

// When a frame `frames` frames after the first starts, in hundredths of a
// second, rounded to the nearest: delays taken as differences of these never
// drift from the true time by more than half a hundredth.
inline int64_t CentisecondsAtFrame(int64_t frames, RefreshRate rate = kVgaRefresh) {
    const int64_t numerator = 100 * int64_t(rate.denominator) * frames;
    return (2 * numerator + rate.numerator) / (2 * int64_t(rate.numerator));
}

}  // namespace host

#endif
