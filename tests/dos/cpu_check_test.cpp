// ZYK.COM's first instructions on the CPUs DOSBox cannot be: an 8086 (or
// 80186) and a 286 in real mode. ZYK.COM runs from its first byte in an x86
// emulator (unicorn), whose PUSHF is made to answer as those CPUs' does:
// bits 12 to 15 always set on an 8086, always clear on a 286. The DOS calls
// are answered here. On a 386 (the emulator as it is) the intro must run on
// to its first BIOS call.
#include <gtest/gtest.h>
#include <unicorn/unicorn.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

enum class Cpu { k8086, k286, k386 };

constexpr uint64_t kSegment = 0x1000;  // where this "DOS" loads the .COM: its PSP
constexpr uint64_t kBase = kSegment * 16;
constexpr uint16_t kStartStack = 0xFFFE;

struct StartUp {
    Cpu cpu = Cpu::k386;
    bool patch_pushed_flags = false;  // the instruction before was a PUSHF
    std::string printed;              // through INT 21h 09h
    int exit_code = -1;               // through INT 21h 4Ch
    std::string first_other_call;     // any other interrupt, as "INT 10h AH=0Fh"
    std::vector<uint64_t> writes_outside_stack;
};

uint16_t Register16(uc_engine* uc, int reg) {
    uint32_t value = 0;
    uc_reg_read(uc, reg, &value);
    return uint16_t(value);
}

void OnInstruction(uc_engine* uc, uint64_t address, uint32_t, void* data) {
    StartUp& run = *static_cast<StartUp*>(data);
    if (run.patch_pushed_flags) {
        run.patch_pushed_flags = false;
        const uint64_t top = kBase + Register16(uc, UC_X86_REG_SP);
        uint16_t flags;
        uc_mem_read(uc, top, &flags, 2);
        if (run.cpu == Cpu::k8086) flags |= 0xF000;
        if (run.cpu == Cpu::k286) flags &= 0x0FFF;
        uc_mem_write(uc, top, &flags, 2);
    }
    uint8_t opcode;
    uc_mem_read(uc, address, &opcode, 1);
    run.patch_pushed_flags = opcode == 0x9C;
}

void OnInterrupt(uc_engine* uc, uint32_t number, void* data) {
    StartUp& run = *static_cast<StartUp*>(data);
    const uint16_t ax = Register16(uc, UC_X86_REG_AX);
    if (number == 0x21 && ax >> 8 == 0x09) {
        uint64_t at = kBase + Register16(uc, UC_X86_REG_DX);
        char c;
        while (run.printed.size() < 200 && uc_mem_read(uc, at++, &c, 1) == UC_ERR_OK && c != '$') run.printed += c;
        return;
    }
    if (number == 0x21 && ax >> 8 == 0x4C) {
        run.exit_code = ax & 0xFF;
    } else {
        char call[32];
        std::snprintf(call, sizeof call, "INT %02Xh AH=%02Xh", unsigned(number), unsigned(ax >> 8));
        run.first_other_call = call;
    }
    uc_emu_stop(uc);
}

void OnWrite(uc_engine*, uc_mem_type, uint64_t address, int, int64_t, void* data) {
    StartUp& run = *static_cast<StartUp*>(data);
    // Before the intro's own code runs, the only memory written is the stack
    // DOS gave it.
    if (run.first_other_call.empty() && (address < kBase + kStartStack - 16 || address >= kBase + kStartStack))
        run.writes_outside_stack.push_back(address);
}

// Runs ZYK.COM from CS:IP = 1000:0100 until it ends or calls anything but
// DOS's text output.
StartUp RunZykCom(Cpu cpu) {
    StartUp run;
    run.cpu = cpu;
    std::ifstream file(ZYK_DOS_COM, std::ios::binary);
    const std::vector<uint8_t> com((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_GT(com.size(), 256u) << ZYK_DOS_COM;
    uc_engine* uc = nullptr;
    EXPECT_EQ(uc_open(UC_ARCH_X86, UC_MODE_16, &uc), UC_ERR_OK);
    if (!uc) return run;
    uc_mem_map(uc, 0, 1024 * 1024, UC_PROT_ALL);
    uc_mem_write(uc, kBase + 0x100, com.data(), com.size());
    const uint16_t zero = 0;
    uc_mem_write(uc, kBase + kStartStack, &zero, 2);  // DOS pushes a 0 for a RET to the PSP
    for (int reg : {UC_X86_REG_CS, UC_X86_REG_DS, UC_X86_REG_ES, UC_X86_REG_SS}) {
        const uint32_t segment = kSegment;
        uc_reg_write(uc, reg, &segment);
    }
    const uint32_t sp = kStartStack, flags = 0x0202;  // interrupts on
    uc_reg_write(uc, UC_X86_REG_SP, &sp);
    uc_reg_write(uc, UC_X86_REG_EFLAGS, &flags);
    uc_hook code, interrupt, write;
    uc_hook_add(uc, &code, UC_HOOK_CODE, reinterpret_cast<void*>(OnInstruction), &run, 1, 0);
    uc_hook_add(uc, &interrupt, UC_HOOK_INTR, reinterpret_cast<void*>(OnInterrupt), &run, 1, 0);
    uc_hook_add(uc, &write, UC_HOOK_MEM_WRITE, reinterpret_cast<void*>(OnWrite), &run, 1, 0);
    // The check is a few instructions; the 386 path clears memory with one
    // REP STOSB before its first call.
    const uc_err error = uc_emu_start(uc, kBase + 0x100, kBase + 0x10000, 0, 100000);
    EXPECT_EQ(error, UC_ERR_OK) << uc_strerror(error);
    uc_close(uc);
    return run;
}

TEST(CpuCheck, An8086OrA286GetsTheMessageAndCodeOne) {
    for (const Cpu cpu : {Cpu::k8086, Cpu::k286}) {
        SCOPED_TRACE(cpu == Cpu::k8086 ? "8086" : "286");
        const StartUp run = RunZykCom(cpu);
        EXPECT_EQ(run.printed, "ZYK needs a 386 or better.\r\n");
        EXPECT_EQ(run.exit_code, 1);
        EXPECT_EQ(run.first_other_call, "") << "no mode set, no vector replaced";
        EXPECT_TRUE(run.writes_outside_stack.empty()) << run.writes_outside_stack.size() << " writes";
    }
}

TEST(CpuCheck, A386RunsTheIntro) {
    const StartUp run = RunZykCom(Cpu::k386);
    EXPECT_EQ(run.printed, "");
    EXPECT_EQ(run.exit_code, -1);
    // InitConsole's first call: read the video mode.
    EXPECT_EQ(run.first_other_call, "INT 10h AH=0Fh");
}

}  // namespace
