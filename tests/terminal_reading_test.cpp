// The tests' one read loop, on a pseudo-terminal and a pipe: what it reads,
// where it ends, and that a signal is no end.
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

#include "tests/support/terminal_reading.h"

namespace {

using test::ReadOutcome;

// A pseudo-terminal's master gives what was written, then nothing yet, then
// (EIO) the end once the terminal is closed; a pipe's end is its end of file.
TEST(TerminalReading, ReadsThenWaitsThenEndsWhereTheWriterHasClosed) {
    int master = -1, slave = -1;
    ASSERT_TRUE(test::OpenRawTerminal(&master, &slave)) << "no pseudo-terminal";
    int pipe_ends[2];
    ASSERT_EQ(pipe(pipe_ends), 0);
    struct Case {
        const char* name;
        int reader, writer;
    };
    const Case kCases[] = {{"pseudo-terminal", master, slave}, {"pipe", pipe_ends[0], pipe_ends[1]}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        std::string text;
        ASSERT_EQ(write(c.writer, "abc", 3), 3);
        EXPECT_EQ(test::ReadSome(c.reader, 10000, &text), ReadOutcome::kGot);
        EXPECT_EQ(text, "abc");
        EXPECT_EQ(test::ReadSome(c.reader, 0, &text), ReadOutcome::kNothingYet);
        ASSERT_EQ(write(c.writer, "defgh", 5), 5);
        EXPECT_EQ(test::ReadSome(c.reader, 10000, &text, 2), ReadOutcome::kGot);
        EXPECT_EQ(text, "abcde") << "at most the bytes asked for";
        close(c.writer);
        EXPECT_EQ(test::ReadUntil(c.reader, 60), "fgh") << "read to the end";
        EXPECT_EQ(test::ReadSome(c.reader, 10000, &text), ReadOutcome::kClosed);
        close(c.reader);
    }
}

std::atomic<int> signals_taken{0};
void TakeSignal(int) { ++signals_taken; }

// Signals that interrupt the wait or the read are tried again, not taken
// for the end (or for nothing at all, by a reader that waits for text).
TEST(TerminalReading, ASignalIsNoEnd) {
    struct sigaction action = {};
    action.sa_handler = TakeSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: each signal interrupts the poll or read it lands in
    struct sigaction before;
    ASSERT_EQ(sigaction(SIGUSR1, &action, &before), 0);
    for (const bool waits_for_text : {false, true}) {
        SCOPED_TRACE(waits_for_text ? "until it has the text" : "to the end");
        int ends[2];
        ASSERT_EQ(pipe(ends), 0);
        signals_taken = 0;
        std::atomic<bool> reading{false};
        std::string text;
        std::thread reader([&] {
            reading = true;
            text = test::ReadUntil(ends[0], 60, [waits_for_text](const std::string& so_far) {
                return waits_for_text && so_far.find("done") != std::string::npos;
            });
        });
        for (int k = 0; k < 6000 && !reading; ++k) usleep(1000);
        ASSERT_TRUE(reading) << "the reader thread did not start";
        // Signals until three have been taken, at most 6 s of them.
        for (int k = 0; k < 6000 && signals_taken < 3; ++k) {
            pthread_kill(reader.native_handle(), SIGUSR1);
            usleep(1000);
        }
        EXPECT_GE(signals_taken, 3);
        ASSERT_EQ(write(ends[1], "done", 4), 4);
        if (!waits_for_text) close(ends[1]);
        reader.join();
        if (waits_for_text) close(ends[1]);
        close(ends[0]);
        EXPECT_EQ(text, "done");
    }
    sigaction(SIGUSR1, &before, nullptr);
}

// A reader in the background keeps what came; finished, it also takes what
// is still there, and ends though the writer keeps its end open.
TEST(TerminalReading, InTheBackgroundItFinishesWithWhatIsThere) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    {
        test::BackgroundReader reader(ends[0]);
        ASSERT_EQ(write(ends[1], "first ", 6), 6);
        for (int k = 0; k < 6000 && reader.SoFar().empty(); ++k) usleep(1000);
        EXPECT_EQ(reader.SoFar(), "first ");
        ASSERT_EQ(write(ends[1], "last", 4), 4);
        EXPECT_EQ(reader.Finish(), "first last");
        EXPECT_EQ(reader.Finish(), "first last") << "again, the same";
    }
    close(ends[1]);
    close(ends[0]);
}

}  // namespace
