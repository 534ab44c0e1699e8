// A zip's members made to depend only on what they hold: every access and
// change time set to the member's modification time, the owner and group
// ids to 0 and the permissions to rw-r--r--. Nothing moves: every field
// keeps its size, and the members' data and checksums are untouched.
#ifndef ZYK_TOOLS_NORMALISE_ZIP_H
#define ZYK_TOOLS_NORMALISE_ZIP_H

#include <string>

namespace tools {

// Normalises the zip in `bytes` in place; false, with what is wrong with it
// in `fault`, for bytes that are not a zip it can read (they may then be
// partly normalised).
bool NormaliseZip(std::string* bytes, std::string* fault);

}  // namespace tools

#endif
