// The palettes a VGA mode set loads, built from the structure of the VGA's
// colour scheme rather than kept as tables.
#include "platform/emulated/emulated_pc.h"

namespace host {
namespace {

void Set(uint8_t dac[256][3], int index, uint8_t red, uint8_t green, uint8_t blue) {
    dac[index][0] = red;
    dac[index][1] = green;
    dac[index][2] = blue;
}

// The 16 colours of the text attribute, as the CGA's 2/3 + 1/3 intensity
// scheme gives them, with dark yellow made brown.
void TextColour(uint8_t colour, uint8_t rgb[3]) {
    const uint8_t bright = (colour & 8) ? 21 : 0;
    rgb[0] = uint8_t(((colour & 4) ? 42 : 0) + bright);
    rgb[1] = uint8_t(((colour & 2) ? 42 : 0) + bright);
    rgb[2] = uint8_t(((colour & 1) ? 42 : 0) + bright);
    if (colour == 6) rgb[1] = 21;
}

// One wheel of 24 hues: blue, magenta, red, yellow, green, cyan and back,
// each leg in four steps from `low` to `high` through `steps`.
void HueWheel(uint8_t dac[256][3], int first, const uint8_t steps[5]) {
    const uint8_t low = steps[0], high = steps[4];
    int index = first;
    for (int k = 0; k < 4; ++k) Set(dac, index++, steps[k], low, high);      // blue to magenta
    for (int k = 0; k < 4; ++k) Set(dac, index++, high, low, steps[4 - k]);  // magenta to red
    for (int k = 0; k < 4; ++k) Set(dac, index++, high, steps[k], low);      // red to yellow
    for (int k = 0; k < 4; ++k) Set(dac, index++, steps[4 - k], high, low);  // yellow to green
    for (int k = 0; k < 4; ++k) Set(dac, index++, low, high, steps[k]);      // green to cyan
    for (int k = 0; k < 4; ++k) Set(dac, index++, low, steps[4 - k], high);  // cyan to blue
}

}  // namespace

void LoadGraphicsPalette(uint8_t dac[256][3]) {
    for (int colour = 0; colour < 16; ++colour) TextColour(uint8_t(colour), dac[colour]);
    static const uint8_t kGreys[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
    for (int k = 0; k < 16; ++k) Set(dac, 16 + k, kGreys[k], kGreys[k], kGreys[k]);
    // Three brightnesses, each in three saturations.
    static const uint8_t kWheels[9][5] = {
        {0, 16, 31, 47, 63},  {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63}, {0, 7, 14, 21, 28},   {14, 17, 21, 24, 28},
        {20, 22, 24, 26, 28}, {0, 4, 8, 12, 16},    {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16},
    };
    for (int w = 0; w < 9; ++w) HueWheel(dac, 32 + 24 * w, kWheels[w]);
    for (int index = 248; index < 256; ++index) Set(dac, index, 0, 0, 0);
}

// The EGA's 64 colours in entries 0..63: bits 0-2 add 2/3 of blue, green and
// red, bits 3-5 add 1/3. The text attribute's colours pick 16 of them. As on
// a VGA, the entries above are left as they were.
void LoadTextPalette(uint8_t dac[256][3]) {
    for (int index = 0; index < 64; ++index) {
        Set(dac, index, uint8_t(((index & 4) ? 42 : 0) + ((index & 32) ? 21 : 0)),
            uint8_t(((index & 2) ? 42 : 0) + ((index & 16) ? 21 : 0)),
            uint8_t(((index & 1) ? 42 : 0) + ((index & 8) ? 21 : 0)));
    }
}

uint8_t TextColourEntry(uint8_t colour) {
    colour &= 15;
    if (colour == 6) return 0x14;
    if (colour < 8) return colour;
    return uint8_t(0x38 + (colour - 8));
}

}  // namespace host
