#include "platform/capture/recorded_run.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "effects/chosen_message.h"
#include "platform/emulated/emulated_pc.h"
#include "platform/emulated/program_run.h"
#include "platform/emulated/screen_picture.h"

namespace host {
namespace {

const char* const kTintNames[8] = {"", "blue", "green", "cyan", "red", "magenta", "yellow", "white"};

// The run's tint as the DAC shows it in graphics mode: the channels of the
// entry that holds the brightest level, the top of the ramp (the VGA's
// default entries the ramp leaves are dimmer).
std::string TintOf(const uint8_t (&dac)[256][3]) {
    const uint8_t* top = dac[0];
    for (const uint8_t* entry : dac)
        if (std::max({entry[0], entry[1], entry[2]}) > std::max({top[0], top[1], top[2]})) top = entry;
    return kTintNames[(top[0] ? 4 : 0) | (top[1] ? 2 : 0) | (top[2] ? 1 : 0)];
}

void DescribeMessage(RunSummary* summary) {
    uint8_t number = 0;
    const uint8_t* message = ChosenMessage(&number);
    if (!message) return;
    summary->message = number;
    summary->message_text.assign(reinterpret_cast<const char*>(message + 1), message[0]);
    summary->message_text.erase(summary->message_text.find_last_not_of(' ') + 1);
}

std::string TopLine() {
    std::string top;
    if (!IsTextMode(Pc().mode)) return top;
    for (int column = 0; column < kTextColumns; ++column) top += char(TextCharacterAt(0, column));
    top.erase(top.find_last_not_of(' ') + 1);
    return top;
}

// The frame after whose retrace the run ends: the first with an input waiting.
int64_t EndingFrame(const RunScript& script) {
    int64_t ends = INT64_MAX;
    for (const ScriptedInput& input : script.inputs) ends = std::min(ends, std::max<int64_t>(input.frame, 1));
    return ends;
}

}  // namespace

RunSummary RecordRun(const RunScript& script, int64_t last_frame, int64_t end_frames,
                     const std::function<bool(int64_t frame)>& on_frame) {
    ProgramRun run(script.clock);
    SetRefresh(script.refresh);
    Machine& pc = Pc();
    bool stopped = false;    // on_frame asked to stop
    bool cut_short = false;  // the Esc was ours, not the script's
    auto deliver = [&](int64_t at) {
        for (const ScriptedInput& input : script.inputs) {
            if (input.frame != at) continue;
            if (input.is_break)
                PressCtrlBreak();
            else
                PushKeystroke(' ', 0x39);
        }
    };
    int64_t last_input = 0;
    for (const ScriptedInput& input : script.inputs) last_input = std::max(last_input, input.frame);
    deliver(0);
    std::string tint;  // as the last retrace in graphics mode showed it
    RunHooks hooks;
    hooks.on_event = [&](Event event) {
        if (event != Event::kRetrace) return;
        if (!IsTextMode(pc.mode)) tint = TintOf(pc.dac);
        const int64_t at = int64_t(pc.retraces);
        if (!stopped && at <= last_frame && !on_frame(at)) {
            stopped = cut_short = true;
            PushKeystroke(0x1B, 0x01);
        }
        if (stopped) return;
        deliver(at);
        if (at >= std::max(last_frame, last_input) && !pc.queue_count) {
            cut_short = true;
            PushKeystroke(0x1B, 0x01);
        }
    };
    run.Hook(std::move(hooks));
    RunSummary summary;
    summary.exit_code = run.Run();
    summary.frames = pc.retraces;
    summary.top_line = TopLine();
    summary.tint = tint;
    DescribeMessage(&summary);
    if (!cut_short && int64_t(summary.frames) <= last_frame) {
        // The run ended by itself: the screen it left, unchanged from here on.
        for (int64_t k = 1; k <= end_frames; ++k)
            if (!on_frame(int64_t(summary.frames) + k)) break;
    }
    return summary;
}

int64_t RecordedFrames(const RunScript& script, int64_t last_frame, int64_t end_frames) {
    const int64_t ends = EndingFrame(script);
    return ends <= last_frame ? ends + end_frames : last_frame;
}

std::vector<PictureSize> ScreensOfRun(const RunScript& script, int64_t last_frame) {
    std::vector<PictureSize> screens = {{kScreenWidth, kScreenHeight}};
    const int64_t ends = EndingFrame(script);
    if (ends > last_frame) return screens;
    // A Ctrl+Break among the inputs that end it leaves mode 13h on; one typed
    // ahead, before the program's handler is in, is only a keystroke.
    const bool broken = std::any_of(script.inputs.begin(), script.inputs.end(),
                                    [&](const ScriptedInput& input) { return input.is_break && input.frame == ends; });
    if (!broken) screens.push_back({kTextScreenWidth, kTextScreenHeight});
    return screens;
}

}  // namespace host
