// list_boards: the bulletin boards that the intro's messages advertise, as
// the release's ZYK.NFO lists them, read from the messages themselves so
// that the two can never disagree.
#include <cstdio>
#include <string>
#include <vector>

#include "effects/effects.h"
#include "platform/os/output_file.h"
#include "platform/os/pipe_signal.h"
#include "platform/command_line/command_line.h"

namespace {

const char kUsage[] =
    "usage: list_boards OUTPUT\n"
    "Writes the bulletin boards that the intro's scroller messages name, each\n"
    "with its numbers, one a line in the order the messages first name them,\n"
    "as ZYK.NFO lists them.\n"
    "\n"
    "  --help     this text\n"
    "  --version  the version number\n";

struct Board {
    std::string name, numbers;
};

// The first byte is the length and the text follows it, so a message runs to at most 255
// characters and needs no terminating zero.
std::string Text(const uint8_t* prefixed) {
    return std::string(reinterpret_cast<const char*>(prefixed + 1), prefixed[0]);
}

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Every "Name BBS (numbers)" in the message, added to `boards` unless named
// before.
void AddBoards(const std::string& message, std::vector<Board>* boards) {
    // The marker begins with the space, so a match's position is also the end of the name before
    // it.
    const std::string marker = " BBS (";
    for (size_t at = message.find(marker); at != std::string::npos; at = message.find(marker, at + 1)) {
        // Walks back over letters alone, so the name kept is the single word before the marker:
        // "call Nebula BBS (123)" gives "Nebula BBS" with numbers "123".
        size_t start = at;
        while (start > 0 && IsLetter(message[start - 1])) --start;
        const size_t open = at + marker.size(), close = message.find(')', open);
        // Skips a match with no letter right before it, or with no closing parenthesis after it.
        if (start == at || close == std::string::npos) continue;
        const Board board = {message.substr(start, at - start) + " BBS", message.substr(open, close - open)};
        bool known = false;
        // Names alone are compared, case included, so a board named again with other numbers keeps
        // its first ones.
        for (const Board& seen : *boards) known = known || seen.name == board.name;
        if (!known) boards->push_back(board);
    }
}

// "    Nebula BBS ...... O2O-5550172": the NFO's dotted leaders.
std::string Lines(const std::vector<Board>& boards) {
    // Counted from 0. A 10-character name makes a line of 15 with its indent and space, 8 dots
    // bring it to 23, and one more space puts the numbers at 24. Names of 18 characters or more
    // get no dots and push their numbers right.
    constexpr size_t kNumbersColumn = 24;
    std::string lines;
    for (const Board& board : boards) {
        std::string line = "    " + board.name + " ";
        while (line.size() < kNumbersColumn - 1) line += '.';
        lines += line + " " + board.numbers + "\n";
    }
    return lines;
}

}  // namespace

int main(int argc, char** argv) {
    host::TakeBrokenPipesAsErrors();
    if (const int answered = command_line::AnswerHelpOrVersion(argc, argv, "list_boards", kUsage); answered >= 0)
        return answered;
    // A lone "-" passes as a file name; anything longer that starts with a dash is refused.
    if (argc != 2 || (argv[1][0] == '-' && argv[1][1]))
        return command_line::UsageError("list_boards", "takes one output file");
    std::vector<Board> boards;
    // One list serves all the messages, so a board repeated in a later message is still listed
    // once.
    for (const uint8_t* message : ScrollMessages) AddBoards(Text(message), &boards);
    if (boards.empty()) {
        std::fprintf(stderr, "list_boards: the messages name no board\n");
        return 1;
    }
    std::string error;
    if (!host::WriteWholeFile(argv[1], Lines(boards), &error)) {
        std::fprintf(stderr, "list_boards: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
