// make_text_font: turns an 8x16 PC console font (PSF, as Debian's
// console-setup packages them, gzipped or not) into the C++ source of
// platform/emulated/text_font.cpp: the 256 glyphs of code page 437 that the
// emulated VGA draws its text screen with.
//
// Each byte of the code page is looked up by its Unicode character in the
// font's Unicode table; a character the font lacks stays blank, except that
// the printable ASCII characters must all be there.
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/os/output_file.h"
#include "platform/command_line/command_line.h"

namespace {

const char kUsage[] =
    "usage: make_text_font [--font FONT.psf.gz] [OUTPUT.cpp]\n"
    "Turns an 8x16 console font (PSF 1 or 2 with a Unicode table, gzipped or\n"
    "not) into the C++ source of platform/emulated/text_font.cpp, printed or\n"
    "written to OUTPUT.cpp (through a temporary file renamed into place).\n"
    "\n"
    "  --font FILE  the font (default " ZYK_TEXT_FONT_DEFAULT
    ")\n"
    "  --help       this text\n"
    "  --version    the version number\n"
    "\n"
    "Regenerate the committed table from the repository root with\n"
    "  make_text_font platform/emulated/text_font.cpp\n";

constexpr int kRows = 16;

// Code page 437, the PC's character set, by the Unicode characters that its
// fonts draw.
// The symbols that the PC's fonts draw for the control bytes 01h to 1Fh.
constexpr uint16_t kControlGlyphs[32] = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 00h
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 08h
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 10h
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 18h
};

// The Unicode characters of bytes 80h to FFh.
constexpr uint16_t kUpperHalf[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80h
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88h
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90h
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98h
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0h
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8h
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0h
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8h
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0h
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8h
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0h
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8h
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0h
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8h
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0h
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8h
};

// The Unicode character a PC font draws for a byte; 0 for 00h, which shows
// nothing.
uint32_t Cp437ToUnicode(uint8_t character) {
    if (character < 0x20) return kControlGlyphs[character];
    if (character < 0x7F) return character;
    if (character == 0x7F) return 0x2302;  // the house
    return kUpperHalf[character - 0x80];
}

struct Font {
    std::vector<uint8_t> glyphs;              // kRows bytes each, bit 7 the leftmost pixel
    std::map<uint32_t, size_t> by_character;  // Unicode character to glyph number
};

bool ReadWhole(const std::string& path, std::vector<uint8_t>* bytes, std::string* error) {
    gzFile file = gzopen(path.c_str(), "rb");
    if (!file) {
        *error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    uint8_t chunk[65536];
    int got;
    while ((got = gzread(file, chunk, sizeof chunk)) > 0) bytes->insert(bytes->end(), chunk, chunk + got);
    const bool ok = got == 0;
    gzclose(file);
    if (!ok) *error = "cannot read " + path;
    return ok;
}

uint32_t Little32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// The next UTF-8 character of a PSF 2 Unicode entry at `at`.
uint32_t NextUtf8(const std::vector<uint8_t>& b, size_t* at) {
    const uint8_t lead = b[(*at)++];
    int more = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
    uint32_t code = more == 3 ? lead & 0x07 : more == 2 ? lead & 0x0F : more == 1 ? lead & 0x1F : lead;
    while (more-- > 0 && *at < b.size()) code = code << 6 | (b[(*at)++] & 0x3F);
    return code;
}

// Only glyphs 8 pixels wide and 16 high, with a Unicode table: the PC's
// character cell, and the way to find each character of the code page.
bool ParseFont(const std::vector<uint8_t>& b, Font* font, std::string* error) {
    size_t count = 0, table = 0;
    bool utf8 = false;
    if (b.size() >= 4 && b[0] == 0x36 && b[1] == 0x04) {
        if (b[3] != kRows || !(b[2] & 0x02)) return *error = "not a 16-line PSF 1 font with a Unicode table", false;
        count = b[2] & 0x01 ? 512 : 256;
        table = 4 + count * kRows;
        font->glyphs.assign(b.begin() + 4, b.begin() + long(std::min(table, b.size())));
    } else if (b.size() >= 32 && Little32(b, 0) == 0x864AB572u) {
        const uint32_t header = Little32(b, 8), flags = Little32(b, 12), length = Little32(b, 16);
        const uint32_t bytes_per_glyph = Little32(b, 20), height = Little32(b, 24), width = Little32(b, 28);
        if (width != 8 || height != kRows || bytes_per_glyph != kRows || !(flags & 1))
            return *error = "not an 8x16 PSF 2 font with a Unicode table", false;
        count = length;
        table = header + count * kRows;
        utf8 = true;
        if (header <= b.size()) font->glyphs.assign(b.begin() + header, b.begin() + long(std::min(table, b.size())));
    } else {
        return *error = "not a PSF font", false;
    }
    if (table > b.size()) return *error = "the font ends inside its glyphs", false;
    size_t glyph = 0, at = table;
    while (at < b.size() && glyph < count) {
        if (utf8) {
            if (b[at] == 0xFF) {
                ++glyph;
                ++at;
            } else if (b[at] == 0xFE) {  // a sequence of several characters: not one of ours
                while (at < b.size() && b[at] != 0xFF) ++at;
            } else {
                font->by_character.emplace(NextUtf8(b, &at), glyph);
            }
            continue;
        }
        if (at + 1 >= b.size()) break;
        const uint32_t code = uint32_t(b[at]) | uint32_t(b[at + 1]) << 8;
        at += 2;
        if (code == 0xFFFF) {
            ++glyph;
        } else if (code == 0xFFFE) {
            while (at + 1 < b.size() && !(b[at] == 0xFF && b[at + 1] == 0xFF)) at += 2;
        } else {
            font->by_character.emplace(code, glyph);
        }
    }
    return true;
}

std::string CharacterName(int c) {
    char name[32];
    if (c >= 0x21 && c < 0x7F && c != '\\')
        std::snprintf(name, sizeof name, "%02Xh '%c'", c, c);
    else
        std::snprintf(name, sizeof name, "%02Xh U+%04X", c, unsigned(Cp437ToUnicode(uint8_t(c))));
    return name;
}

bool Source(const Font& font, const std::string& font_name, std::string* text, std::string* error) {
    std::ostringstream out;
    out << "// Generated by tools/make_text_font from " << font_name
        << "; do not edit by hand.\n"
           "// The emulated VGA's 8x16 text font: the 256 characters of code page 437,\n"
           "// one glyph a line, top row first, bit 7 the leftmost pixel. The glyphs\n"
           "// are those of the font named above, from Debian's console-setup-linux\n"
           "// package; their licence is in platform/emulated/text_font_licence.txt.\n"
           "// To regenerate, from the repository root:\n"
           "//   cmake --build build --target make_text_font\n"
           "//   build/make_text_font platform/emulated/text_font.cpp\n"
           "#include \"platform/emulated/emulated_pc.h\"\n"
           "\n"
           "// clang-format off\n"
           "const uint8_t host::TextFont[256 * 16] = {\n";
    std::string missing;
    for (int c = 0; c < 256; ++c) {
        const uint32_t code = Cp437ToUnicode(uint8_t(c));
        const auto found = code ? font.by_character.find(code) : font.by_character.end();
        const bool has = found != font.by_character.end() && (found->second + 1) * kRows <= font.glyphs.size();
        if (!has && c >= 0x20 && c < 0x7F) missing += (missing.empty() ? "" : ", ") + CharacterName(c);
        out << "   ";
        for (int r = 0; r < kRows; ++r) {
            char byte[8];
            std::snprintf(byte, sizeof byte, " 0x%02X,", has ? font.glyphs[found->second * kRows + size_t(r)] : 0);
            out << byte;
        }
        out << "  // " << CharacterName(c) << (has || !code ? "" : " (not in the font)") << "\n";
    }
    out << "};\n"
           "// clang-format on\n";
    if (!missing.empty()) {
        *error = "the font lacks printable characters: " + missing;
        return false;
    }
    *text = out.str();
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (const int answered = command_line::AnswerHelpOrVersion(argc, argv, "make_text_font", kUsage); answered >= 0)
        return answered;
    std::string font_path = ZYK_TEXT_FONT_DEFAULT, output;
    for (int k = 1; k < argc; ++k) {
        const std::string argument = argv[k];
        if (argument == "--font" && k + 1 < argc) {
            font_path = argv[++k];
        } else if (argument.empty() || argument[0] == '-' || !output.empty()) {
            return command_line::UsageError("make_text_font", "bad argument " + command_line::Quoted(argument));
        } else {
            output = argument;
        }
    }
    std::vector<uint8_t> bytes;
    Font font;
    std::string error, text;
    const size_t slash = font_path.rfind('/');
    const std::string font_name = slash == std::string::npos ? font_path : font_path.substr(slash + 1);
    if (!ReadWhole(font_path, &bytes, &error) || !ParseFont(bytes, &font, &error) ||
        !Source(font, font_name, &text, &error)) {
        std::fprintf(stderr, "make_text_font: %s: %s\n", font_path.c_str(), error.c_str());
        return 1;
    }
    if (output.empty()) {
        std::fputs(text.c_str(), stdout);
        return command_line::PrintedToStdout("make_text_font");
    }
    if (host::WriteWholeFile(output, text, &error)) return 0;
    std::fprintf(stderr, "make_text_font: %s\n", error.c_str());
    return 1;
}
