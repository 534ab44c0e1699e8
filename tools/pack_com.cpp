// pack_com: makes a packed .COM from the unpacker (platform/dos/unpack.S,
// linked as a .COM of its own) and a program's linked image: the unpacker,
// the header it reads and the packed stream, in the format unpack.S
// describes.
//
// The stream is parsed optimally for its size: working back from the end,
// each position takes the cheapest of every literal run and every copy that
// can start there, so the choice is exact for this format.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/command_line/command_line.h"
#include "platform/os/output_file.h"
#include "platform/os/read_input.h"
#include "platform/os/pipe_signal.h"

namespace {

const char kUsage[] =
    "usage: pack_com UNPACKER.COM IMAGE OUTPUT.COM\n"
    "Writes OUTPUT.COM: the unpacker, then IMAGE (a program linked at 100h)\n"
    "packed, which the unpacker unpacks to 100h and runs.\n"
    "\n"
    "  --help     this text\n"
    "  --version  the version number\n";

// The stream's limits, as unpack.S decodes it.
constexpr size_t kLongestLiterals = 128;
constexpr size_t kShortestCopy = 2;
constexpr size_t kLongestCopy = 65;
constexpr size_t kFarthestNearCopy = 256;  // one byte of back-pointer
constexpr size_t kFarthestCopy = 65535;    // two bytes
constexpr uint8_t kCopyToken = 0x80;
constexpr uint8_t kFarCopyToken = 0xC0;

// A .COM's one segment, from the PSP to below the stack DOS puts at its top.
constexpr size_t kLoadOffset = 0x100;
constexpr size_t kSegmentEnd = 0xFF00;
constexpr size_t kHeaderBytes = 4;

struct Step {
    size_t cost = SIZE_MAX;  // bytes of stream from here to the end
    size_t length = 0;
    size_t distance = 0;  // 0 for a literal run
};

// For each length from kShortestCopy up, the nearest distance at which the
// image repeats that many bytes from `at` (0: none), found through chains
// of earlier positions that start with the same two bytes.
class CopyFinder {
public:
    explicit CopyFinder(const std::string& image) : image_(image), previous_(image.size(), SIZE_MAX) {
        std::vector<size_t> latest(65536, SIZE_MAX);
        for (size_t at = 0; at + 1 < image.size(); ++at) {
            const size_t key = uint8_t(image[at]) << 8 | uint8_t(image[at + 1]);
            previous_[at] = latest[key];
            latest[key] = at;
        }
    }

    // nearest[length] for length up to the longest copy possible at `at`.
    void Find(size_t at, std::vector<size_t>* nearest) const {
        const size_t most = std::min(kLongestCopy, image_.size() - at);
        nearest->assign(most + 1, 0);
        size_t found = kShortestCopy - 1;
        for (size_t from = previous_[at]; from != SIZE_MAX && at - from <= kFarthestCopy && found < most;
             from = previous_[from]) {
            size_t length = 0;
            while (length < most && image_[from + length] == image_[at + length]) ++length;
            for (; found < length; ++found) (*nearest)[found + 1] = at - from;
        }
    }

private:
    const std::string& image_;
    std::vector<size_t> previous_;  // the previous position with the same two bytes
};

size_t CopyCost(size_t distance) { return distance <= kFarthestNearCopy ? 2 : 3; }

std::vector<Step> CheapestSteps(const std::string& image) {
    const size_t n = image.size();
    std::vector<Step> steps(n + 1);
    steps[n].cost = 0;
    CopyFinder finder(image);
    std::vector<size_t> nearest;
    for (size_t at = n; at-- > 0;) {
        Step& best = steps[at];
        for (size_t length = 1; length <= kLongestLiterals && at + length <= n; ++length) {
            const size_t cost = 1 + length + steps[at + length].cost;
            if (cost < best.cost) best = {cost, length, 0};
        }
        finder.Find(at, &nearest);
        for (size_t length = kShortestCopy; length < nearest.size(); ++length) {
            if (nearest[length] == 0) continue;
            const size_t cost = CopyCost(nearest[length]) + steps[at + length].cost;
            if (cost < best.cost) best = {cost, length, nearest[length]};
        }
    }
    return steps;
}

std::string Pack(const std::string& image) {
    const std::vector<Step> steps = CheapestSteps(image);
    std::string stream;
    for (size_t at = 0; at < image.size(); at += steps[at].length) {
        const Step& step = steps[at];
        if (step.distance == 0) {
            stream += char(step.length - 1);
            stream.append(image, at, step.length);
            continue;
        }
        const uint16_t back = uint16_t(0x10000 - step.distance);
        const bool near = step.distance <= kFarthestNearCopy;
        stream += char((near ? kCopyToken : kFarCopyToken) | (step.length - kShortestCopy));
        stream += char(back & 0xFF);
        if (!near) stream += char(back >> 8);
    }
    return stream;
}

void AppendWord(std::string* bytes, size_t value) {
    *bytes += char(value & 0xFF);
    *bytes += char(value >> 8);
}

// A whole input file, refused when it is larger than a .COM's segment.
bool ReadInput(const std::string& path, std::string* bytes, std::string* error) {
    static const host::InputKind kImage = {"a program image", kSegmentEnd, "a .COM's segment"};
    return host::ReadInput(path, kImage, bytes, error);
}

// The packed .COM, or an empty string and why it cannot be made. The
// unpacker moves itself and the stream to the image's end before it
// unpacks, so that end must lie beyond the packed file, and the moved copy
// must fit below the stack.
std::string PackedCom(const std::string& unpacker, const std::string& image, std::string* error) {
    if (image.empty()) {
        *error = "the image is empty";
        return "";
    }
    std::string com = unpacker;
    AppendWord(&com, image.size());
    const std::string stream = Pack(image);
    AppendWord(&com, stream.size());
    com += stream;
    if (com.size() > image.size()) {
        *error = "the image does not pack smaller: " + std::to_string(com.size()) + " bytes packed, " +
                 std::to_string(image.size()) + " unpacked";
        return "";
    }
    if (kLoadOffset + image.size() + com.size() > kSegmentEnd) {
        *error = "the image and its packed copy do not fit one segment";
        return "";
    }
    return com;
}

}  // namespace

int main(int argc, char** argv) {
    host::TakeBrokenPipesAsErrors();
    if (const int answered = command_line::AnswerHelpOrVersion(argc, argv, "pack_com", kUsage); answered >= 0)
        return answered;
    for (int k = 1; k < argc; ++k)
        if (argv[k][0] == '-') return command_line::UsageError("pack_com", command_line::UnknownOption(argv[k]));
    if (argc != 4) return command_line::UsageError("pack_com", "takes an unpacker, an image and an output");
    std::string unpacker, image, error;
    if (!ReadInput(argv[1], &unpacker, &error) || !ReadInput(argv[2], &image, &error)) {
        std::fprintf(stderr, "pack_com: %s\n", error.c_str());
        return 1;
    }
    const std::string com = PackedCom(unpacker, image, &error);
    if (com.empty()) {
        std::fprintf(stderr, "pack_com: %s: %s\n", argv[2], error.c_str());
        return 1;
    }
    if (!host::WriteWholeFile(argv[3], com, &error)) {
        std::fprintf(stderr, "pack_com: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
