// The VGA's refresh rate as an exact fraction, 25.175 MHz / (800 x 449)
// frames a second, and the times of frames at that rate.
#ifndef ZYK_PLATFORM_CAPTURE_FRAME_RATE_H
#define ZYK_PLATFORM_CAPTURE_FRAME_RATE_H

#include <stdint.h>

namespace host {

constexpr int64_t kFramesPerSecondNumerator = 125875;
constexpr int64_t kFramesPerSecondDenominator = 1796;
constexpr const char* kFrameRateText = "125875/1796";

// The whole number of frames nearest to `seconds`.
inline int64_t FramesInSeconds(double seconds) {
    return int64_t(seconds * kFramesPerSecondNumerator / kFramesPerSecondDenominator + 0.5);
}

// How long `frames` frames last, in seconds.
inline double SecondsOfFrames(int64_t frames) {
    return double(frames) * kFramesPerSecondDenominator / kFramesPerSecondNumerator;
}

// When a frame `frames` frames after the first starts, in hundredths of a
// second, rounded to the nearest: delays taken as differences of these never
// drift from the true time by more than half a hundredth.
inline int64_t CentisecondsAtFrame(int64_t frames) {
    const int64_t numerator = 100 * kFramesPerSecondDenominator * frames;
    return (2 * numerator + kFramesPerSecondNumerator) / (2 * kFramesPerSecondNumerator);
}

}  // namespace host

#endif
