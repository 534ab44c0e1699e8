/*
 * Words come from the emulated PC's state at the moment of the call: text mode reads the character
 * cells, any other mode never looks at the pixels and builds a fixed sentence around the chosen
 * message.
 */
#include "platform/displays/screen_description.h"

#include <stdint.h>

#include "effects/chosen_message.h"
#include "platform/emulated/emulated_pc.h"

namespace host {
namespace {

// A row of the text screen as plain text, without its trailing blanks;
// what is no printable ASCII reads as a blank.
std::string TextRow(int row) {
    std::string text;
    for (int column = 0; column < kTextColumns; ++column) {
        const uint8_t c = TextCharacterAt(row, column);
        text += c >= 32 && c < 127 ? char(c) : ' ';
    }
    // On an all-blank row the search gives npos, and npos + 1 wraps to 0, so the whole row is
    // erased.
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

std::string TextScreen() {
    std::string lines;
    for (int row = 0; row < kTextRows; ++row) {
        const std::string text = TextRow(row);
        if (text.empty()) continue;
        // Rows "A", blank, "B" give "A / B": the first adds the opening quote, the return the
        // closing one.
        lines += (lines.empty() ? "\"" : " / ") + text;
    }
    return lines.empty() ? "The text screen, empty." : "The text screen: " + lines + "\".";
}

std::string Scene() {
    std::string scene = "The ZYK emblem wobbling above an advert that scrolls along the bottom";
    uint8_t number = 0;
    if (const uint8_t* message = ChosenMessage(&number)) {
        // Byte 0 is the length, so no terminator is needed.
        std::string text(reinterpret_cast<const char*>(message + 1), message[0]);
        text.erase(text.find_last_not_of(' ') + 1);
        scene += ": \"" + text + "\"";
    }
    return scene;
}

}  // namespace

std::string ScreenDescription(bool broken_off) {
    // Tested first, so `broken_off` changes nothing in text mode.
    if (IsTextMode(Pc().mode)) return TextScreen();
    if (broken_off) return "Broken off with Ctrl+Break, \"^C\" on its last picture: " + Scene() + ".";
    return Scene() + ".";
}

}  // namespace host
