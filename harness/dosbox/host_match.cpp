/*
 * Searches in two stages for the emulated run whose picture equals DOSBox's. ClocksForTint tries
 * the clock values of a day in order, with runs broken off at once, and keeps the first that gives
 * the dump's tint for each message. MatchOnEmulatedPc replays those clocks and compares the plane
 * at each retrace. Every run goes through HostRun and leaves its result in the shared host::Pc(),
 * which must be read before the next run.
 */
#include "harness/dosbox/host_match.h"

#include <cstring>
#include <utility>

#include "effects/chosen_message.h"
#include "effects/effects.h"
#include "platform/emulated/emulated_pc.h"
#include "platform/emulated/program_run.h"

namespace dosbox {
namespace {

constexpr uint32_t kDay = 24u * 60 * 60 * 100;

struct Choice {
    uint8_t tint[3];  // 0 or 1 for red, green, blue
    int message;      // 0..3, -1 if none matched
};

// What the run chooses at the given clock, as the emulated PC makes it.
Choice HostChoice(ClockTime clock) {
    // Pressing at the first retrace keeps each run short, as the search may need millions.
    HostRun(clock, nullptr, [](uint64_t) { return true; });
    Choice choice{};
    // The ramp's top entry is the tint at full level.
    for (int k = 0; k < 3; ++k) choice.tint[k] = uint8_t(host::Pc().dac[RampTop][k] / DacTopLevel);
    uint8_t number = 0;
    choice.message = ChosenMessage(&number) ? number - 1 : -1;
    return choice;
}

}  // namespace

// For example, 3723045 becomes 10, 20, 30, 45. Nothing wraps at a day, so keep time below kDay.
ClockTime FromCentiseconds(uint32_t time) {
    return ClockTime{uint8_t(time / 360000), uint8_t(time / 6000 % 60), uint8_t(time / 100 % 60), uint8_t(time % 100)};
}

uint8_t HostRun(ClockTime clock, const Bytes* font, std::function<bool(uint64_t)> press_break) {
    host::RunHooks hooks;
    hooks.on_event = [press_break](host::Event event) {
        if (event == host::Event::kRetrace && press_break(host::Pc().retraces)) host::PressCtrlBreak();
    };
    host::ProgramRun run(clock, std::move(hooks));
    // The emulated PC gets a bare pointer, so the caller's bytes must outlive the run.
    if (font) host::Pc().font = font->data();
    return run.Run();
}

TintClocks ClocksForTint(const Bytes& dac) {
    uint8_t tint[3];
    // Whole division gives 0 for any level below DacTopLevel.
    for (int k = 0; k < 3; ++k) tint[k] = uint8_t(dac[3 * RampTop + k] / DacTopLevel);
    TintClocks clocks;
    int left = 4;
    // If a message never occurs with this tint, the loop covers all 8,640,000 values.
    for (uint32_t time = 0; time < kDay && left > 0; ++time) {
        const Choice choice = HostChoice(FromCentiseconds(time));
        if (choice.message < 0 || clocks.found[choice.message] || std::memcmp(choice.tint, tint, 3) != 0) continue;
        clocks.clock[choice.message] = FromCentiseconds(time);
        clocks.found[choice.message] = true;
        --left;
    }
    return clocks;
}

HostMatch MatchOnEmulatedPc(const Dump& dump, uint64_t most_frames) {
    const TintClocks clocks = ClocksForTint(dump.dac);
    HostMatch match;
    for (int m = 0; m < 4; ++m) {
        if (!clocks.found[m]) continue;
        uint64_t found = 0;
        HostRun(clocks.clock[m], &dump.font, [&](uint64_t frame) {
            // The limit is tested first, so frame most_frames itself is not compared.
            if (frame >= most_frames) return true;
            if (std::memcmp(host::Pc().plane + 8 * 320, dump.plane.data() + 8 * 320, 64000 - 8 * 320) != 0)
                return false;
            found = frame;
            return true;
        });
        if (!found) continue;
        // Later matches only raise the count; the first one supplies the result.
        if (match.matches++ == 0) {
            match.message = m;
            match.frame = found;
            match.clock = clocks.clock[m];
        }
    }
    // Leave the emulated PC as the matching run left it.
    if (match.message >= 0) {
        // Runs for later messages have overwritten the emulated PC since the match, hence the
        // replay.
        const uint64_t frame = match.frame;
        HostRun(match.clock, &dump.font, [frame](uint64_t at) { return at == frame; });
    }
    return match;
}

}  // namespace dosbox
