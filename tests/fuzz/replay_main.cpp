// A fuzz target without libFuzzer: runs it once on each file named, or on
// every file in each folder named, as a test does. A path that does not
// exist is an error, so that a corpus moved away cannot pass unseen.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/replayed_input.h"

namespace fuzz {
namespace {

std::string replayed;

// The files a path names, in name order.
bool InputsAt(const std::string& path, std::vector<std::string>* files) {
    struct stat info;
    if (stat(path.c_str(), &info) != 0) return false;
    if (!S_ISDIR(info.st_mode)) {
        files->push_back(path);
        return true;
    }
    DIR* dir = opendir(path.c_str());
    if (!dir) return false;
    std::vector<std::string> found;
    while (dirent* entry = readdir(dir))
        if (entry->d_name[0] != '.') found.push_back(path + "/" + entry->d_name);
    closedir(dir);
    std::sort(found.begin(), found.end());
    files->insert(files->end(), found.begin(), found.end());
    return true;
}

bool Replay(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    replayed = file;
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    return true;
}

}  // namespace

const char* ReplayedInput() { return replayed.empty() ? nullptr : replayed.c_str(); }

}  // namespace fuzz

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE|FOLDER...\n", argv[0]);
        return 2;
    }
    std::vector<std::string> files;
    for (int k = 1; k < argc; ++k) {
        if (!fuzz::InputsAt(argv[k], &files)) {
            std::fprintf(stderr, "%s: no such file or folder: %s\n", argv[0], argv[k]);
            return 1;
        }
    }
    for (const std::string& file : files) {
        if (!fuzz::Replay(file)) {
            std::fprintf(stderr, "%s: cannot read %s\n", argv[0], file.c_str());
            return 1;
        }
    }
    std::printf("%zu inputs replayed\n", files.size());
    return 0;
}
