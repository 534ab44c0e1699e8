// The screenshot key's pictures (Ctrl+F5, as in DOSBox): the screen as it
// is seen, in the current folder as zyk0001.png, zyk0002.png and so on.
#ifndef ZYK_PLATFORM_CAPTURE_SCREENSHOT_H
#define ZYK_PLATFORM_CAPTURE_SCREENSHOT_H

#include <string>

#include "platform/emulated/screen_picture.h"

namespace host {

// Writes `picture` into `folder` under the first name zykNNNN.png not yet
// taken, never replacing a file, even one made meanwhile by another
// process. Gives the path written, or false with a one-line reason.
bool SaveScreenshot(const IndexedPicture& picture, const std::string& folder, std::string* path, std::string* error);
bool SaveScreenshot(const RgbPicture& picture, const std::string& folder, std::string* path, std::string* error);

// Saves the picture in the current folder and says where, or why not, on
// the terminal that started zyk (never on standard output), as the exit
// line is shown.
void SaveScreenshotAndSay(const IndexedPicture& picture);
void SaveScreenshotAndSay(const RgbPicture& picture);

}  // namespace host

#endif
