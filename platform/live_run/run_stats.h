// How a run of zyk kept time, for the benchmarks: the file that ZYK_STATS
// names gets "key value" lines, the same keys from every display:
//   display         window or terminal
//   seconds         the run's length, from the first frame to the end
//   frames          the intro's frames (the emulated PC's retraces)
//   pictures        pictures shown (presented in the window, written to the terminal)
//   skipped         frames whose picture was left out to keep the pace
//   late_frames     pictures shown more than a frame after their retrace was due
//   longest_gap_ms  the longest time between two pictures
//   picture_rate    pictures a second, from the one a second in to the last
//   frame_rate      the intro's frames a second over those pictures
//   advance         the frames most pictures moved on from the one before (from a second in)
//   judder          the share of those pictures that moved on by another number of frames
//   refresh         the emulated VGA's refresh at the end, in hertz
//   refresh_exact   the same as a fraction in lowest terms
//   display_refresh the display's refresh as it states it, a fraction ("-" where it does not)
//   display_judder  the share of the pictures (from a second in) not presented
//                   the usual number of the display's refreshes after the last:
//                   that is its refreshes a frame, rounded (one in step, two
//                   for every other refresh); each picture's refresh is its
//                   present time's, counted from the first ("-" where the
//                   display states no refresh)
//   bytes           bytes written to the terminal (0 for the window)
//   drawing         how the pictures were drawn
//   size            the window's pixels or the terminal's cells, WxH
#ifndef ZYK_PLATFORM_LIVE_RUN_RUN_STATS_H
#define ZYK_PLATFORM_LIVE_RUN_RUN_STATS_H

#include <stdint.h>

#include <chrono>
#include <map>
#include <string>

#include "platform/emulated/refresh_rate.h"

namespace host {

struct RunStats {
    std::string display;
    double seconds = 0;
    uint64_t frames = 0;
    uint64_t pictures = 0;
    uint64_t skipped = 0;
    uint64_t late_frames = 0;
    double longest_gap_ms = 0;
    double picture_rate = 0;
    double frame_rate = 0;
    uint64_t advance = 0;
    double judder = 0;
    std::string refresh;
    std::string refresh_exact;
    std::string display_refresh;
    std::string display_judder;
    uint64_t bytes = 0;
    std::string drawing;
    int width = 0, height = 0;
};

// The lines above, in that order.
std::string FormatRunStats(const RunStats& stats);

// Writes them to the file ZYK_STATS names; nothing when it is unset or empty.
void WriteRunStats(const RunStats& stats);

// Adds a line to the file ZYK_PACE_LOG names, when set, each time a live run
// takes a pace, so that a test or benchmark sees it while the run goes on:
// "SECONDS PACE K DISPLAY": the steady clock's time (CLOCK_MONOTONIC, which
// every process on the machine reads alike), the pace and the display's
// refresh as fractions ("-": not stated), and the display's refreshes a
// frame (0: by the clock alone).
void LogPace(RefreshRate pace, int refreshes_per_frame, RefreshRate display);

// Keeps the time of each picture shown, for the picture counts of RunStats.
class PictureTiming {
public:
    using Clock = std::chrono::steady_clock;

    // The picture of frame `frame` has been shown (presented) at `when`;
    // `late` when more than a frame after its retrace.
    void Presented(bool late, uint64_t frame, Clock::time_point when = Clock::now());
    // The pictures from the next on are presented on a display refreshing at
    // `display` ({0, 1}: not stated) in a run paced at `pace`.
    void Paced(RefreshRate display, RefreshRate pace);

    // The display, frame count, run length and drawing with the pictures'
    // counts and times.
    RunStats Stats(const char* display, uint64_t frames, double seconds, const std::string& drawing, int width,
                   int height) const;

private:
    void CountRefreshes(Clock::time_point when);

    static constexpr uint64_t kSettledPicture = 71;  // one second in: start-up costs are over
    Clock::time_point settled_, last_;
    uint64_t pictures_ = 0, settled_pictures_ = 0, late_ = 0;
    uint64_t settled_frame_ = 0, last_frame_ = 0;
    std::map<uint64_t, uint64_t> advances_;  // frames moved on -> pictures, from a second in
    double longest_gap_ms_ = 0;
    // Against the display: its refresh, the refreshes a picture should take,
    // and the first picture's time and the last's refresh since.
    RefreshRate display_ = {0, 1};
    int64_t usual_refreshes_ = 1;
    bool counting_ = false;
    Clock::time_point first_on_display_;
    int64_t last_refresh_ = 0;
    uint64_t on_display_ = 0, off_beat_ = 0;  // from a second in
};

}  // namespace host

#endif
