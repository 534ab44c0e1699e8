// Small helpers for running the intro on the emulated PC inside a test.
#ifndef ZYK_TESTS_SUPPORT_TEST_RUNS_H
#define ZYK_TESTS_SUPPORT_TEST_RUNS_H

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/intro.h"
#include "effects/effects.h"
#include "platform/emulated/emulated_pc.h"
#include "platform/emulated/program_run.h"

namespace test {

constexpr ClockTime kNoon = {12, 0, 0, 0};

// Runs the intro from power-on. `after_retrace` is called with the frame
// number right after each frame's retrace; it should end the run sooner or
// later (a keystroke or a break).
inline uint8_t Run(ClockTime clock, std::function<void(uint64_t frame)> after_retrace,
                   std::function<void()> before_run = nullptr) {
    host::ProgramRun run(clock);
    if (before_run) before_run();
    host::RunHooks hooks;
    hooks.on_event = [after_retrace](host::Event event) {
        if (event == host::Event::kRetrace) after_retrace(host::Pc().retraces);
    };
    run.Hook(std::move(hooks));
    return run.Run();
}

// A run that ends with a keystroke after frame `frames`.
inline uint8_t RunFrames(ClockTime clock, uint64_t frames) {
    return Run(clock, [frames](uint64_t frame) {
        if (frame == frames) host::PushKeystroke(0x1B, 0x01);
    });
}

inline std::string TextRow(int row) {
    std::string line;
    for (int column = 0; column < host::kTextColumns; ++column) line += char(host::TextCharacterAt(row, column));
    return line;
}

// Every framebuffer store of one frame, in order.
using Stores = std::vector<std::pair<uint16_t, uint8_t>>;

// Records each frame's stores; frame t's stores are those made after the
// retrace of frame t - 1.
inline std::vector<Stores> RecordStores(ClockTime clock, uint64_t frames) {
    std::vector<Stores> recorded(1);
    host::RunHooks hooks;
    hooks.on_store = [&recorded](uint16_t offset, uint8_t value) { recorded.back().push_back({offset, value}); };
    hooks.on_event = [&recorded, frames](host::Event event) {
        if (event != host::Event::kRetrace) return;
        if (host::Pc().retraces == frames)
            host::PushKeystroke(0x1B, 0x01);
        else
            recorded.emplace_back();
    };
    host::ProgramRun run(clock, std::move(hooks));
    run.Run();
    recorded.insert(recorded.begin(), Stores{});  // frame numbers from 1
    return recorded;
}

}  // namespace test

#endif
