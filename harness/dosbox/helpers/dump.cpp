// DUMP.COM: writes what the intro left behind into the current folder.
//   SCREEN.BIN  the text screen, B800:0000, 4000 bytes (character, attribute)
//   PLANE.BIN   the graphics plane, A000:0000, 64,000 bytes
//   DAC.BIN     the 256 DAC entries read through 3C7h/3C9h, red green blue
//   FONT.BIN    the ROM font at F000:FA6E, 1024 bytes (glyphs 0..127)
//   BIOS.BIN    the BIOS data area, 0040:0000, 256 bytes
//   STATE.BIN   8 bytes: video mode and columns (INT 10h 0Fh), BIOS cursor
//               row and column of page 0 (INT 10h 03h), the CRTC's cursor
//               location high and low (registers 0Eh, 0Fh), keystrokes in
//               the BIOS queue, 1 if INT 16h 01h reports one waiting
// Exit code 0, or 1 when a file cannot be written.
#include "harness/dosbox/helpers/dos_lib.h"

namespace {

uint8_t dac[256 * 3];

uint8_t ReadCrtc(uint8_t index) {
    dos::OutByte(0x3D4, index);
    return dos::InByte(0x3D5);
}

}  // namespace

extern "C" uint8_t ComMain() {
    const uint32_t mode = dos::VideoBios(0x0F00);
    const uint32_t cursor = dos::VideoBios(0x0300);
    const uint8_t state[8] = {uint8_t(mode),
                              uint8_t(mode >> 8),
                              uint8_t(cursor >> 24),
                              uint8_t(cursor >> 16),
                              ReadCrtc(0x0E),
                              ReadCrtc(0x0F),
                              uint8_t(dos::QueuedKeystrokes()),
                              uint8_t(dos::KeystrokeQueued() ? 1 : 0)};
    dos::OutByte(0x3C7, 0);
    for (uint16_t k = 0; k < sizeof dac; ++k) dac[k] = dos::InByte(0x3C9);
    bool ok = dos::WriteNearFile("STATE.BIN", state, sizeof state);
    ok = dos::WriteFile("SCREEN.BIN", 0xB800, 0x0000, 4000) && ok;
    ok = dos::WriteFile("PLANE.BIN", 0xA000, 0x0000, 64000) && ok;
    ok = dos::WriteFile("FONT.BIN", 0xF000, 0xFA6E, 1024) && ok;
    ok = dos::WriteNearFile("DAC.BIN", dac, sizeof dac) && ok;
    ok = dos::WriteFile("BIOS.BIN", dos::kBiosData, 0x0000, 256) && ok;
    return ok ? 0 : 1;
}
