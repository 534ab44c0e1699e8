// The page's pace: what ?refresh=, the page's buttons and the display's
// measured rate choose, by the rule of every live display.
#ifndef ZYK_PLATFORM_DISPLAYS_WEB_WEB_PACE_H
#define ZYK_PLATFORM_DISPLAYS_WEB_WEB_PACE_H

namespace host {

// Gives the emulated VGA the page's pace (after PowerOn, which forgets it).
void FollowPagePace();

}  // namespace host

#endif
