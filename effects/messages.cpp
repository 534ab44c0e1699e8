// The four advertisement lines. Each names the same four boards; only the
// word before the last board, the lead and the closing words differ.
#include "effects/effects.h"

namespace {

template <unsigned N>
struct LengthPrefixedText {
    uint8_t bytes[N];
};

// A string literal as a length-prefixed text: the length byte, then the
// characters, no terminator.
template <unsigned N>
constexpr LengthPrefixedText<N> Prefixed(const char (&s)[N]) {
    static_assert(N - 1 <= 254, "a message must leave room for the index to pass its end");
    LengthPrefixedText<N> text{};
    text.bytes[0] = uint8_t(N - 1);
    for (unsigned k = 0; k + 1 < N; ++k) text.bytes[k + 1] = uint8_t(s[k]);
    return text;
}

#define BOARDS_BEFORE_LAST                                                               \
    "Nebula BBS (O2O-5550172), Sinewave BBS (O31-8842913), Hexfire BBS (O4O-2277301 or " \
    "O4O-2277302)"
#define LAST_BOARD "Dotmatrix BBS (O6O-9134456)"
#define SPACES14 "              "
#define SPACES15 SPACES14 " "

constexpr auto kMessage0 = Prefixed("Get ZYK's musix at " BOARDS_BEFORE_LAST " or " LAST_BOARD SPACES15);
constexpr auto kMessage1 = Prefixed("ZYK's musix are available at " BOARDS_BEFORE_LAST " and " LAST_BOARD SPACES14);
constexpr auto kMessage2 = Prefixed("Call " BOARDS_BEFORE_LAST " or " LAST_BOARD " and get ZYK's musix !!!" SPACES15);
constexpr auto kMessage3 = Prefixed("You haven't had enough of ZYK's tunes ??? then get your ass on " BOARDS_BEFORE_LAST
                                    " or " LAST_BOARD " and get some more !!!" SPACES15);

}  // namespace

const uint8_t* const ScrollMessages[4] = {kMessage0.bytes, kMessage1.bytes, kMessage2.bytes, kMessage3.bytes};
