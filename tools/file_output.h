// Writing a build tool's output file as a whole: the target is either what it
// was or the complete new contents, never a part.
#ifndef ZYK_TOOLS_FILE_OUTPUT_H
#define ZYK_TOOLS_FILE_OUTPUT_H

#include <string>

namespace tools {

// "-" is standard output. A path that exists and is not a regular file (a
// device, FIFO or terminal) is written in place. Otherwise, through any
// symlinks, the bytes go to a uniquely named temporary file in the target's
// folder, which is renamed over the target and keeps its permission bits;
// the temporary file is removed on a failure and on SIGINT, SIGTERM and
// SIGHUP. On failure `error` says why.
bool WriteWholeFile(const std::string& path, const std::string& bytes, std::string* error);

}  // namespace tools

#endif
