// The packed .COM: tools/pack_com's stream, unpacked by the real unpacker
// (platform/dos/unpack.S) in an x86 emulator (unicorn) as a 386, must be the
// image it was made from, byte for byte, when the unpacker enters it at
// 100h. First ZYK.COM itself, then made-up images that take every kind of
// token to its limits; and what pack_com must refuse.
#include <gtest/gtest.h>
#include <unicorn/unicorn.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "harness/child_process.h"

namespace {

constexpr uint64_t kSegment = 0x1000;  // where this "DOS" loads the .COM: its PSP
constexpr uint64_t kBase = kSegment * 16;
constexpr uint64_t kLoad = 0x100;
constexpr uint16_t kStartStack = 0xFFFE;
constexpr uint64_t kMostInstructions = 5000000;

struct Unpacked {
    bool entered = false;  // the image's first instruction was reached
    std::string memory;    // 100h up to the end of the segment, as it was then
    uint16_t sp = 0;
    bool segments_kept = false;
    std::string first_call;  // an interrupt raised before, as "INT 21h"
};

void OnLoadAddress(uc_engine* uc, uint64_t, uint32_t, void* data) {
    int& arrivals = *static_cast<int*>(data);
    if (++arrivals == 2) uc_emu_stop(uc);  // the first is the program's own start
}

void OnInterrupt(uc_engine* uc, uint32_t number, void* data) {
    char call[16];
    std::snprintf(call, sizeof call, "INT %02Xh", unsigned(number));
    *static_cast<std::string*>(data) = call;
    uc_emu_stop(uc);
}

// Runs a .COM from 1000:0100 as DOS starts one, until it comes back to 100h.
Unpacked RunToImage(const std::string& com) {
    Unpacked run;
    uc_engine* uc = nullptr;
    EXPECT_EQ(uc_open(UC_ARCH_X86, UC_MODE_16, &uc), UC_ERR_OK);
    if (!uc) return run;
    uc_mem_map(uc, 0, 1024 * 1024, UC_PROT_ALL);
    uc_mem_write(uc, kBase + kLoad, com.data(), com.size());
    for (int reg : {UC_X86_REG_CS, UC_X86_REG_DS, UC_X86_REG_ES, UC_X86_REG_SS}) {
        const uint32_t segment = kSegment;
        uc_reg_write(uc, reg, &segment);
    }
    const uint32_t sp = kStartStack, flags = 0x0202;
    uc_reg_write(uc, UC_X86_REG_SP, &sp);
    uc_reg_write(uc, UC_X86_REG_EFLAGS, &flags);
    int arrivals = 0;
    uc_hook load, interrupt;
    uc_hook_add(uc, &load, UC_HOOK_CODE, reinterpret_cast<void*>(OnLoadAddress), &arrivals, kBase + kLoad,
                kBase + kLoad);
    uc_hook_add(uc, &interrupt, UC_HOOK_INTR, reinterpret_cast<void*>(OnInterrupt), &run.first_call, 1, 0);
    const uc_err error = uc_emu_start(uc, kBase + kLoad, kBase + 0x10000, 0, kMostInstructions);
    EXPECT_EQ(error, UC_ERR_OK) << uc_strerror(error);
    run.entered = arrivals == 2;
    run.memory.resize(0x10000 - kLoad);
    uc_mem_read(uc, kBase + kLoad, run.memory.data(), run.memory.size());
    uint32_t value = 0;
    uc_reg_read(uc, UC_X86_REG_SP, &value);
    run.sp = uint16_t(value);
    run.segments_kept = true;
    for (int reg : {UC_X86_REG_CS, UC_X86_REG_DS, UC_X86_REG_ES, UC_X86_REG_SS}) {
        uc_reg_read(uc, reg, &value);
        run.segments_kept &= value == kSegment;
    }
    uc_close(uc);
    return run;
}

// The image at 100h, with the first byte that differs when it is not.
void ExpectImageAtLoadAddress(const Unpacked& run, const std::string& image) {
    EXPECT_EQ(run.first_call, "") << "the unpacker calls nothing";
    ASSERT_TRUE(run.entered) << "the unpacker did not reach 100h within " << kMostInstructions << " instructions";
    EXPECT_EQ(run.sp, kStartStack) << "the stack as DOS gave it";
    EXPECT_TRUE(run.segments_kept);
    ASSERT_GE(run.memory.size(), image.size());
    size_t differs = 0;
    while (differs < image.size() && run.memory[differs] == image[differs]) ++differs;
    EXPECT_EQ(differs, image.size()) << "first difference at " << std::hex << kLoad + differs;
}

TEST(Unpack, ZykComUnpacksToItsLinkedImage) {
    const std::string com = test::ReadFile(ZYK_DOS_COM), image = test::ReadFile(ZYK_DOS_IMAGE);
    ASSERT_FALSE(image.empty()) << ZYK_DOS_IMAGE;
    ExpectImageAtLoadAddress(RunToImage(com), image);
}

std::string RandomBytes(size_t count, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(count, '\0');
    for (char& byte : bytes) byte = char(random());
    return bytes;
}

// Runs of zeros of every copy length and a little past the longest, apart.
std::string ZeroRunsOfEveryLength() {
    std::string bytes;
    for (size_t run = 1; run <= 140; ++run) bytes += RandomBytes(3, unsigned(run)) + std::string(run, '\0');
    return bytes;
}

// A block repeated at each distance around the near back-pointer's limit,
// and at the farthest distances an image can have.
std::string RepeatsAtDistance(const std::vector<size_t>& distances) {
    std::string bytes;
    for (const size_t distance : distances) {
        const std::string block = RandomBytes(distance, unsigned(distance));
        bytes += block + block + block.substr(0, 70);
    }
    return bytes;
}

// 64 rows of 64 bytes, as the emblem's cells: copies one row back, broken
// by one changed byte a row.
std::string RowsOfAPicture() {
    std::string row = RandomBytes(64, 9), bytes;
    for (size_t r = 0; r < 64; ++r) {
        row[r] = char(row[r] ^ 0x55);
        bytes += row;
    }
    return bytes;
}

struct PackCase {
    const char* name;
    std::string image;
};

std::vector<PackCase> PackCases() {
    return {
        {"literal runs up to the longest and past it, then long copies of one byte",
         RandomBytes(1000, 1) + std::string(6000, '\0')},
        {"copies of every length", ZeroRunsOfEveryLength()},
        {"near and far back-pointers at their edges", RepeatsAtDistance({1, 2, 255, 256, 257, 258, 4000})},
        {"the farthest back-pointers", RepeatsAtDistance({20000}) + std::string(2000, 'Z')},
        {"rows of a picture, each a little unlike the last", RowsOfAPicture()},
    };
}

class PackedImage : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = test::TempDir("pack-com");
        ASSERT_FALSE(dir_.empty());
    }
    void TearDown() override { test::RunShell("rm -rf " + test::Quote(dir_)); }

    // pack_com's outcome for an image; the packed .COM in *com.
    test::Outcome Pack(const std::string& image, std::string* com) {
        const std::string in = dir_ + "/IMAGE", out = dir_ + "/OUT.COM";
        FILE* file = std::fopen(in.c_str(), "wb");
        EXPECT_NE(file, nullptr);
        if (!file) return {};
        std::fwrite(image.data(), 1, image.size(), file);
        std::fclose(file);
        std::remove(out.c_str());
        const test::Outcome packed = test::Run({ZYK_PACK_COM, ZYK_DOS_UNPACKER, in, out});
        *com = test::ReadFile(out);
        struct stat info;
        made_output_ = stat(out.c_str(), &info) == 0;
        return packed;
    }

    std::string dir_;
    bool made_output_ = false;
};

TEST_F(PackedImage, ComesBackWholeWithEveryKindOfToken) {
    for (const PackCase& c : PackCases()) {
        SCOPED_TRACE(c.name);
        std::string com;
        const test::Outcome packed = Pack(c.image, &com);
        ASSERT_EQ(packed.code, 0) << packed.err;
        EXPECT_LT(com.size(), c.image.size());
        ExpectImageAtLoadAddress(RunToImage(com), c.image);
    }
}

TEST_F(PackedImage, WhatCannotUnpackInPlaceIsRefused) {
    const struct {
        const char* name;
        std::string image;
    } cases[] = {
        {"an empty image", ""},
        {"an image that does not pack smaller", RandomBytes(3000, 2)},
        {"an image that leaves no room above it", std::string(0xFE00, '\0')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string com;
        const test::Outcome packed = Pack(c.image, &com);
        EXPECT_EQ(packed.code, 1) << packed.err;
        EXPECT_NE(packed.err, "");
        EXPECT_FALSE(made_output_);
    }
}

}  // namespace
