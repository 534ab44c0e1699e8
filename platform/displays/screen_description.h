// What the emulated screen shows, in words, for those who cannot see the
// picture (a screen reader reads the page's canvas by it): the picture
// itself holds no text that anything could read.
#ifndef ZYK_PLATFORM_DISPLAYS_SCREEN_DESCRIPTION_H
#define ZYK_PLATFORM_DISPLAYS_SCREEN_DESCRIPTION_H

#include <string>

namespace host {

// The text screen's lines, or in graphics mode the emblem and the advert
// the run chose to scroll; `broken_off` when a Ctrl+Break ended the run
// and left its last picture.
std::string ScreenDescription(bool broken_off);

}  // namespace host

#endif
