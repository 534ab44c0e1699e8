// Reading what the release targets made, for the release tests: files, zip
// members, commands' outcomes.
#ifndef ZYK_TESTS_RELEASE_RELEASE_FILES_H
#define ZYK_TESTS_RELEASE_RELEASE_FILES_H

#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "harness/child_process.h"

namespace release {

// For what builds or checks a whole package: a deadline far beyond its
// usual few seconds, for a busy machine.
inline test::RunOptions Patiently() {
    test::RunOptions options;
    options.timeout_s = 500;
    return options;
}

using test::Quote;

inline bool IsRegularFile(const std::string& path) {
    struct stat status;
    return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

inline std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The members' names in the zip's own order.
inline std::vector<std::string> ZipMembers(const std::string& zip) {
    return Lines(test::RunShell("unzip -Z1 " + Quote(zip)).out);
}

inline std::string ZipMember(const std::string& zip, const std::string& member) {
    return test::RunShell("unzip -p " + Quote(zip) + " " + Quote(member)).out;
}

// 9,064: the way the release texts write a size.
inline std::string WithThousands(unsigned long value) {
    std::string digits = std::to_string(value);
    for (int at = int(digits.size()) - 3; at > 0; at -= 3) digits.insert(size_t(at), ",");
    return digits;
}

}  // namespace release

#endif
