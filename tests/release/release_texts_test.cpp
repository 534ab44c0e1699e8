// FILE_ID.DIZ and ZYK.NFO as they are in the release zip, against the rules a
// file area and an info file keep: a table of rules, each checked on the
// real file.
#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "effects/effects.h"
#include "tests/release/release_files.h"

namespace {

using release::Lines;

// Puts FILE_ID.DIZ and ZYK.NFO through one rule at a time. Each row of the table pairs a zip
// member with a factory for a check; the single test body takes the member out of the zip, builds
// the check and expects an empty answer, so a failure prints the complaint itself. Checks on line
// ends, bytes and widths see the raw text, while those that look for phrases see it through
// Joined. Phrases such as this one must therefore be written with single spaces, or they would not
// be found.
const std::string kRequirement = "a 386 or better and a VGA; no maths coprocessor needed";

// The text with its lines joined by single spaces, so that a phrase wrapped
// over lines is still found.
std::string Joined(const std::string& text) {
    std::string joined;
    for (char c : text) {
        const bool blank = c == '\r' || c == '\n' || c == ' ';
        // A blank counts only after something that is not blank, so "a\r\n  b\r\n" becomes "a b ".
        // The one space left at the end matters to searches that want a space after a name.
        if (blank && (joined.empty() || joined.back() == ' ')) continue;
        joined += blank ? ' ' : c;
    }
    return joined;
}

// Measured on the built program when the test runs: 4,096 bytes give "4,096 bytes", so a text with
// an outdated size fails.
std::string ComSize() { return release::WithThousands(test::ReadFile(ZYK_DOS_COM).size()) + " bytes"; }

// Each check gives what is wrong, or nothing.
using Check = std::function<std::string(const std::string& text)>;

// Looks both ways, since a lone LF and a lone CR are different mistakes. The length test comes
// first because size() - 2 would wrap around for a shorter text; an empty text is refused there.
Check EveryLineEndsWithCrLf() {
    return [](const std::string& text) -> std::string {
        if (text.size() < 2 || text.compare(text.size() - 2, 2, "\r\n") != 0) return "does not end with CR LF";
        for (size_t k = 0; k < text.size(); ++k) {
            if (text[k] == '\n' && (k == 0 || text[k - 1] != '\r'))
                return "a LF without CR at byte " + std::to_string(k);
            if (text[k] == '\r' && (k + 1 == text.size() || text[k + 1] != '\n'))
                return "a CR without LF at byte " + std::to_string(k);
        }
        return "";
    };
}

// Printable ASCII, or with high_bytes also code page 437's upper half.
Check OnlyText(bool high_bytes) {
    return [high_bytes](const std::string& text) -> std::string {
        for (size_t k = 0; k < text.size(); ++k) {
            // Unsigned, because plain char may be signed and a byte from 80h up would then be
            // negative and fail the comparisons below.
            const unsigned char c = text[k];
            // A tab (09h) and DEL (7Fh) are refused in both modes.
            if (c == '\r' || c == '\n' || (c >= 0x20 && c < 0x7F) || (high_bytes && c >= 0x80)) continue;
            return "byte " + std::to_string(k) + " is " + std::to_string(c);
        }
        return "";
    };
}

Check AtMostLines(size_t most) {
    return [most](const std::string& text) -> std::string {
        // A line end at the very end adds no line: "a\r\nb\r\n" counts as two.
        const size_t lines = Lines(text).size();
        return lines <= most ? "" : std::to_string(lines) + " lines";
    };
}

Check AtMostColumns(size_t most) {
    return [most](const std::string& text) -> std::string {
        int number = 0;
        for (std::string line : Lines(text)) {
            ++number;
            // Lines splits at LF only, so the CR is still there and would make a line of 45
            // characters count as 46.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            // One byte is one column, in ASCII and in code page 437 alike.
            if (line.size() > most) return "line " + std::to_string(number) + " has " + std::to_string(line.size());
            if (!line.empty() && line.back() == ' ') return "line " + std::to_string(number) + " ends in a blank";
        }
        return "";
    };
}

Check FirstLineNames(const std::vector<std::string>& words) {
    // The words are captured by value, as the check outlives the factory's argument.
    return [words](const std::string& text) -> std::string {
        const std::vector<std::string> lines = Lines(text);
        const std::string first = lines.empty() ? "" : lines[0];
        for (const std::string& word : words)
            if (first.find(word) == std::string::npos) return "the first line lacks \"" + word + "\"";
        return "";
    };
}

// Finds phrases by exact, case-sensitive search and reports the first one missing.
Check Mentions(const std::vector<std::string>& phrases) {
    return [phrases](const std::string& text) -> std::string {
        const std::string joined = Joined(text);
        for (const std::string& phrase : phrases)
            if (joined.find(phrase) == std::string::npos) return "lacks \"" + phrase + "\"";
        return "";
    };
}

// Every board that a scroller message names ("Name BBS (numbers)"), name
// and each number, as the messages have them.
Check NamesTheBoardsOfTheMessages() {
    return [](const std::string& text) -> std::string {
        const std::string joined = Joined(text);
        // The first group is the single word before BBS with BBS itself, the second whatever
        // stands in the brackets. The number pattern takes the letter O beside digits, and the
        // text must repeat it unchanged.
        const std::regex board("([A-Za-z]+ BBS) \\(([^)]*)\\)"), number("[0-9O]+-[0-9]+");
        int boards = 0;
        for (const uint8_t* prefixed : ScrollMessages) {
            // A message starts with its length in one byte: 3, 'Z', 'Y', 'K' gives "ZYK".
            const std::string message(reinterpret_cast<const char*>(prefixed + 1), prefixed[0]);
            for (std::sregex_iterator it(message.begin(), message.end(), board), end; it != end; ++it, ++boards) {
                if (joined.find((*it)[1].str() + " ") == std::string::npos) return "lacks " + (*it)[1].str();
                // A named string, because the iterator below points into it and a temporary would
                // be gone by the first step.
                const std::string numbers = (*it)[2].str();
                // The default-made end serves for this sequence too. The space put before a number
                // keeps 1-22 from being found inside 51-22.
                for (std::sregex_iterator n(numbers.begin(), numbers.end(), number); n != end; ++n)
                    if (joined.find(" " + n->str()) == std::string::npos)
                        return "lacks " + n->str() + " of " + (*it)[1].str();
            }
        }
        // With no board matched, nothing was compared, so that counts as a failure and not as a
        // pass.
        return boards ? "" : "the messages name no board";
    };
}

// One row of the table, and one test. The name becomes part of the test's name, so it must be
// unique and hold only letters and digits.
struct Rule {
    const char* name;
    const char* member;
    // A factory and not a finished check, so that ComSize reads the program while its test runs
    // and not at program start.
    std::function<Check()> check;
};

const Rule kRules[] = {
    {"DizEndsLinesWithCrLf", "FILE_ID.DIZ", EveryLineEndsWithCrLf},
    {"DizIsPrintableAscii", "FILE_ID.DIZ", [] { return OnlyText(false); }},
    {"DizHasAtMostTenLines", "FILE_ID.DIZ", [] { return AtMostLines(10); }},
    {"DizLinesHaveAtMost45Characters", "FILE_ID.DIZ", [] { return AtMostColumns(45); }},
    {"DizFirstLineNamesIntroAndVersion", "FILE_ID.DIZ",
     [] {
         return FirstLineNames({"ZYK", ZYK_SCENE_VERSION_TEXT});
     }},
    {"DizSaysWhatItNeeds", "FILE_ID.DIZ",
     [] {
         return Mentions({"DOS", "VGA", "386", kRequirement});
     }},
    {"DizGivesTheRealSize", "FILE_ID.DIZ", [] { return Mentions({ComSize()}); }},
    {"NfoEndsLinesWithCrLf", "ZYK.NFO", EveryLineEndsWithCrLf},
    {"NfoIsAsciiOrCodePage437", "ZYK.NFO", [] { return OnlyText(true); }},
    {"NfoHasAtMost80Columns", "ZYK.NFO", [] { return AtMostColumns(80); }},
    {"NfoNamesItsVersion", "ZYK.NFO",
     [] {
         return Mentions({"ZYK", ZYK_SCENE_VERSION_TEXT});
     }},
    {"NfoSaysHowToRunIt", "ZYK.NFO",
     [] {
         return Mentions({"DOSBox", "dosbox ZYK.COM", "type ZYK", "EXIT"});
     }},
    {"NfoListsTheBoardsTheMessagesName", "ZYK.NFO", NamesTheBoardsOfTheMessages},
    {"NfoSaysWhatItNeeds", "ZYK.NFO", [] { return Mentions({kRequirement}); }},
    {"NfoGivesTheKeys", "ZYK.NFO",
     [] {
         return Mentions({"any key", "\"made by ZYK\"", "Ctrl+Break"});
     }},
    {"NfoGivesTheExitCodes", "ZYK.NFO",
     [] {
         return Mentions({"0 ....", "255 ....", "1 ....", "\"ZYK needs a 386 or better.\""});
     }},
    {"NfoGivesTheRealSize", "ZYK.NFO", [] { return Mentions({ComSize()}); }},
    {"NfoSaysWhereTheSourceLives", "ZYK.NFO", [] { return Mentions({ZYK_SOURCE_URL_TEXT}); }},
};

// googletest finds this by the argument's namespace; without it a failing rule would be printed as
// raw bytes.
void PrintTo(const Rule& rule, std::ostream* out) { *out << rule.member << ": " << rule.name; }

class ReleaseText : public testing::TestWithParam<Rule> {};

TEST_P(ReleaseText, KeepsItsRule) {
    const Rule& rule = GetParam();
    // The member is extracted afresh for each rule, so the tests can run alone or in any order.
    const std::string text = release::ZipMember(ZYK_RELEASE_ZIP, rule.member);
    // Stops here because the line, column and character checks would all accept an empty text.
    ASSERT_FALSE(text.empty()) << rule.member << " is missing";
    EXPECT_EQ(rule.check()(text), "") << rule.member;
}

INSTANTIATE_TEST_SUITE_P(Rules, ReleaseText, testing::ValuesIn(kRules),
                         [](const testing::TestParamInfo<Rule>& info) { return std::string(info.param.name); });

}  // namespace
