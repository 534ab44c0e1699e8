// zip_normalise: clears from a zip what `cmake -E tar --format=zip` takes from
// the build machine rather than from the files' contents, so that the same
// files always make the same zip.
//
// libarchive stores, for every member, the access and change times of the
// file on disk beside the modification time (the extended-timestamp field,
// 5455h), its owner's user and group ids (the Unix field, 7875h) and its
// permission bits (the external attributes). --mtime fixes only the first;
// normalise_zip.h does the rest.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/os/output_file.h"
#include "platform/os/read_input.h"
#include "platform/os/pipe_signal.h"
#include "platform/command_line/command_line.h"
#include "tools/normalise_zip.h"

namespace {

const char kUsage[] =
    "usage: zip_normalise INPUT.zip OUTPUT.zip\n"
    "Copies a zip with every member's access and change times set to its\n"
    "modification time, its owner and group ids to 0 and its permissions to\n"
    "rw-r--r--, so that the zip depends only on what the members hold.\n"
    "\n"
    "  --help     this text\n"
    "  --version  the version number\n";

// The input, whole: a file, or a pipe read to its end, but nothing larger
// than a zip we make could be (a few hundred KB), so that /dev/zero or a
// mistaken disk image is refused instead of read until memory runs out.
constexpr size_t kMostInput = 64 << 20;

bool ReadInput(const std::string& path, std::string* bytes, std::string* error) {
    static const host::InputKind kZip = {"a zip", kMostInput, "64 MiB: no zip of ours is"};
    return host::ReadInput(path, kZip, bytes, error);
}

}  // namespace

int main(int argc, char** argv) {
    host::TakeBrokenPipesAsErrors();
    if (const int answered = command_line::AnswerHelpOrVersion(argc, argv, "zip_normalise", kUsage); answered >= 0)
        return answered;
    if (argc != 3) return command_line::UsageError("zip_normalise", "takes an input and an output");
    const std::string input = argv[1], output = argv[2];
    std::string zip, error;
    if (!ReadInput(input, &zip, &error)) {
        std::fprintf(stderr, "zip_normalise: %s\n", error.c_str());
        return 1;
    }
    if (!tools::NormaliseZip(&zip, &error)) {
        std::fprintf(stderr, "zip_normalise: %s: %s\n", input.c_str(), error.c_str());
        return 1;
    }
    if (!host::WriteWholeFile(output, zip, &error)) {
        std::fprintf(stderr, "zip_normalise: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
