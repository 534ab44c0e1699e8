/*
 * Tries numbered names from 1 upward until WriteNewPng creates one; no number is kept between
 * calls, so a deleted picture's number is used again. The indexed and RGB overloads share two
 * templates, SaveAndSay turning SaveNumbered's result into a terminal message.
 */
#include "platform/capture/screenshot.h"

#include <limits.h>
#include <unistd.h>

#include <cstdio>

#include "platform/capture/png_writer.h"
#include "platform/live_run/console_transcript.h"

namespace host {
namespace {

constexpr int kLastNumber = 9999;

// "." gives the bare name, which SaveAndSay relies on when it puts the working directory in front.
std::string NumberedName(const std::string& folder, int number) {
    char name[16];
    std::snprintf(name, sizeof name, "zyk%04d.png", number);
    return folder == "." ? std::string(name) : folder + "/" + name;
}

template <typename Picture>
bool SaveNumbered(const Picture& picture, const std::string& folder, std::string* path, std::string* error) {
    if (picture.width <= 0 || picture.height <= 0) {
        *error = "nothing on the screen yet";
        return false;
    }
    for (int number = 1; number <= kLastNumber; ++number) {
        const std::string name = NumberedName(folder, number);
        bool taken;
        if (WriteNewPng(picture, name, error, &taken)) {
            *path = name;
            return true;
        }
        // Only a taken name moves on to the next number; any other failure ends the search with
        // WriteNewPng's reason in `error`.
        if (!taken) return false;
    }
    *error = "every name from " + NumberedName(folder, 1) + " to " + NumberedName(folder, kLastNumber) + " is taken";
    return false;
}

template <typename Picture>
void SaveAndSay(const Picture& picture) {
    std::string path, error;
    if (!SaveNumbered(picture, ".", &path, &error)) {
        SayOnTerminalOrStderr("zyk: no screenshot: " + error + "\r\n");
        return;
    }
    char folder[PATH_MAX];
    // folder[1] is the terminator only for the root, giving "/zyk0001.png" with one slash; if
    // getcwd fails, the bare name is shown.
    if (getcwd(folder, sizeof folder)) path = std::string(folder) + (folder[1] ? "/" : "") + path;
    ShowOnTerminal("zyk: screenshot " + path + "\r\n");
}

}  // namespace

bool SaveScreenshot(const IndexedPicture& picture, const std::string& folder, std::string* path, std::string* error) {
    return SaveNumbered(picture, folder, path, error);
}
bool SaveScreenshot(const RgbPicture& picture, const std::string& folder, std::string* path, std::string* error) {
    return SaveNumbered(picture, folder, path, error);
}
void SaveScreenshotAndSay(const IndexedPicture& picture) { SaveAndSay(picture); }
void SaveScreenshotAndSay(const RgbPicture& picture) { SaveAndSay(picture); }

}  // namespace host
