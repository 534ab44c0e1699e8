// The intro run headless on the emulated PC, frame by frame, for captures:
// keystrokes and Ctrl+Break at chosen frames, and after the run has ended
// the screen it left for as many frames more as asked.
#ifndef ZYK_PLATFORM_CAPTURE_RECORDED_RUN_H
#define ZYK_PLATFORM_CAPTURE_RECORDED_RUN_H

#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/capture/picture_size.h"
#include "platform/emulated/refresh_rate.h"
#include "platform/pc.h"

namespace host {

struct ScriptedInput {
    int64_t frame;  // after this frame's retrace; 0 types it ahead
    bool is_break;  // Ctrl+Break, else a Space keystroke
};

struct RunScript {
    ClockTime clock = {12, 0, 0, 0};
    RefreshRate refresh = kVgaRefresh;  // changes when frames are due, never what they show
    std::vector<ScriptedInput> inputs;
};

struct RunSummary {
    uint64_t frames = 0;  // retraces the run took
    uint8_t exit_code = 0;
    std::string top_line;      // the text screen's first line, when it ends in text mode
    std::string tint;          // "red" .. "white": the ramp's colour
    int message = 0;           // 1..4, which advertisement line scrolls
    std::string message_text;  // its words, without the trailing spaces
};

// Calls `on_frame` with each frame number from 1 up to `last_frame`, right
// after that frame's retrace, while the machine shows it (CaptureScreen()
// reads it). If the run ends sooner, the screen as it left it follows for
// `end_frames` more frame numbers. A run still going at the last frame and
// the last input gets an Esc keystroke. `on_frame` returns false to stop
// early; the run is then ended at once.
RunSummary RecordRun(const RunScript& script, int64_t last_frame, int64_t end_frames,
                     const std::function<bool(int64_t frame)>& on_frame);

// How many frame numbers RecordRun will give: the run ends after the first
// frame at which a keystroke or Ctrl+Break is waiting.
int64_t RecordedFrames(const RunScript& script, int64_t last_frame, int64_t end_frames);

// The sizes of the screens those frames show (as CaptureScreen() gives
// them): mode 13h's, and the text screen's when a keystroke ends the run
// within them (a Ctrl+Break leaves mode 13h on).
std::vector<PictureSize> ScreensOfRun(const RunScript& script, int64_t last_frame);

}  // namespace host

#endif
