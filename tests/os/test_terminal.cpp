/*
 * Drives the dedicated console through real descriptors: a pipe or a pseudo-terminal takes the
 * place of standard input, and a pipe collects standard output. The fixtures install the input and
 * open the console, the tests write bytes to the far end, and NextLine polls until a line comes
 * out. Descriptors 0 and 1 and sys_dedicated belong to the whole process, so the records put them
 * back when they end, and two such tests cannot run at once in one process.
 */
#include "os/terminal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// Standard output redirected into a pipe for the life of the record.
class CapturedOutput {
public:
    // The flush sends text buffered earlier to the real output instead of the capture. Once
    // ends[1] is closed, descriptor 1 is the one write end left in this process, which Finish
    // relies on. Nothing reads the pipe before Finish, so output larger than the pipe's buffer
    // would block the writer.
    CapturedOutput() {
        std::fflush(stdout);
        saved_ = dup(1);
        int ends[2];
        EXPECT_EQ(pipe(ends), 0);
        read_end_ = ends[0];
        dup2(ends[1], 1);
        close(ends[1]);
    }
    ~CapturedOutput() { Finish(); }
    // Restores standard output and returns what was written.
    std::string Finish() {
        // A second call, such as the destructor's after an explicit Finish, skips the restoring
        // and returns the text already gathered.
        if (saved_ >= 0) {
            std::fflush(stdout);
            // Replacing descriptor 1 closes the last write end, so the read loop below meets the
            // end of the pipe instead of waiting forever.
            dup2(saved_, 1);
            close(saved_);
            saved_ = -1;
            char chunk[4096];
            for (ssize_t got; (got = read(read_end_, chunk, sizeof chunk)) > 0;) text_.append(chunk, got);
            close(read_end_);
        }
        return text_;
    }

private:
    int saved_ = -1;
    int read_end_ = -1;
    std::string text_;
};

// Standard input replaced by `fd` for the life of the record; the console is the dedicated one.
class ReplacedInput {
public:
    // Takes ownership of fd: it lives on as descriptor 0 and the original number is closed.
    explicit ReplacedInput(int fd) {
        saved_ = dup(0);
        dup2(fd, 0);
        close(fd);
        sys_dedicated = true;
        Sys_ConsoleResetInput();
    }
    ~ReplacedInput() {
        // The console closes while descriptor 0 is still the replaced input, so terminal settings
        // are put back on the right device.
        Sys_ConsoleClose();
        dup2(saved_, 0);
        close(saved_);
        sys_dedicated = false;
        Sys_ConsoleResetInput();
    }

private:
    int saved_ = -1;
};

void Send(int fd, const std::string& text) {
    ASSERT_EQ(write(fd, text.data(), text.size()), ssize_t(text.size()));
}

// The next line, waiting a little for bytes that are still on their way; "" when none came.
std::string NextLine(bool return_on_enter = false) {
    const auto deadline = Clock::now() + std::chrono::seconds(2);
    while (Clock::now() < deadline) {
        if (const char* line = Sys_ConsoleInput(return_on_enter)) return line;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return "";
}

// The test holds the write end of the console's input. While it stays open the console merely sees
// no bytes; CloseWriter turns that into end of input.
class ConsolePipe : public testing::Test {
protected:
    void SetUp() override {
        int ends[2];
        ASSERT_EQ(pipe(ends), 0);
        writer = ends[1];
        input.emplace(ends[0]);
        ASSERT_TRUE(Sys_ConsoleOpen());
    }
    void TearDown() override {
        if (writer >= 0) close(writer);
        input.reset();
    }
    void CloseWriter() {
        close(writer);
        // Marks the descriptor as closed, so TearDown does not close the number a second time.
        writer = -1;
    }

    int writer = -1;
    std::optional<ReplacedInput> input;
};

TEST_F(ConsolePipe, WholeLinesWithoutEcho) {
    CapturedOutput output;
    EXPECT_EQ(Sys_ConsoleInput(), nullptr);
    Send(writer, "status\n");
    EXPECT_EQ(NextLine(), "status");
    EXPECT_EQ(Sys_ConsoleInput(), nullptr);
    // The text is in two literals because \x7f followed by e would be read as one longer hex
    // escape. The delete character takes back the d before it.
    Send(writer,
         "a\r\nb\nc\r\n\nd\x7f"
         "e\tf\xc3\xa9");
    EXPECT_EQ(NextLine(), "a");
    EXPECT_EQ(NextLine(), "b");
    EXPECT_EQ(NextLine(), "c");
    EXPECT_EQ(Sys_ConsoleInput(), nullptr);  // the empty line and the unfinished "ef"
    EXPECT_FALSE(Sys_ConsoleInputEnded());
    EXPECT_FALSE(Sys_ConsoleIsTerminal());
    EXPECT_EQ(output.Finish(), "");
}

TEST_F(ConsolePipe, EndOfInputLeavesTheConsoleQuiet) {
    Send(writer, "map start\nquit");
    // The bytes already sent stay readable after the close, and end of input follows them.
    CloseWriter();
    EXPECT_EQ(NextLine(), "map start");
    EXPECT_EQ(NextLine(), "quit");  // the last line needs no line end
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Sys_ConsoleInput(), nullptr);
    EXPECT_TRUE(Sys_ConsoleInputEnded());
    const auto start = Clock::now();
    Sys_ConsoleWaitForEnter(5);  // not a terminal: no wait
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(500));
}

TEST_F(ConsolePipe, LongLinesKeep255Characters) {
    // The 45 characters past 255 are dropped up to the line end; they do not come back as a line
    // of their own before "ok".
    Send(writer, std::string(300, 'x') + "\nok\n");
    EXPECT_EQ(NextLine(), std::string(255, 'x'));
    EXPECT_EQ(NextLine(), "ok");
}

TEST_F(ConsolePipe, NothingWhenNotDedicated) {
    Send(writer, "status\n");
    // With the flag off the input is left unread, so the same line is still there when the flag
    // returns.
    sys_dedicated = false;
    EXPECT_EQ(Sys_ConsoleInput(), nullptr);
    sys_dedicated = true;
    EXPECT_EQ(NextLine(), "status");
}

// A pseudo-terminal stands in for the operator's terminal.
class ConsoleTerminal : public testing::Test {
protected:
    void SetUp() override {
        // O_NOCTTY keeps the pseudo-terminal from becoming the controlling terminal of the test
        // process.
        master = posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(master, 0);
        ASSERT_EQ(grantpt(master), 0);
        ASSERT_EQ(unlockpt(master), 0);
        const int terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
        ASSERT_GE(terminal, 0);
        // Taken before the console opens, as the settings that Sys_ConsoleClose has to bring back.
        ASSERT_EQ(tcgetattr(terminal, &before), 0);
        input.emplace(terminal);
        ASSERT_TRUE(Sys_ConsoleOpen());
    }
    void TearDown() override {
        // Goes before the master is closed, so the console restores its settings on a terminal
        // that still has its other end.
        input.reset();
        if (master >= 0) close(master);
    }

    int master = -1;
    termios before = {};
    std::optional<ReplacedInput> input;
};

TEST_F(ConsoleTerminal, EchoesKeysAndEditsTheLine) {
    termios now = {};
    ASSERT_EQ(tcgetattr(0, &now), 0);
    // Without ICANON keys arrive one by one, and without ECHO the terminal prints none itself,
    // leaving the echo to the console.
    EXPECT_EQ(now.c_lflag & (ICANON | ECHO), 0u);
    EXPECT_TRUE(Sys_ConsoleIsTerminal());

    // The results are kept and compared after the capture ends, so a failure message is not
    // swallowed by the pipe.
    std::string line, empty_enter;
    {
        CapturedOutput output;
        Send(master, "\bstat\x7ftus\r");
        line = NextLine();
        Send(master, "\n");
        // Gives the line end time to arrive, so the null result below means an empty line was read
        // and ignored, not that nothing had come.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const char* nothing = Sys_ConsoleInput();
        Send(master, "\n");
        empty_enter = NextLine(true);
        // A backspace on an empty line still echoes its erase sequence. "stat" less its last
        // letter and then "tus" make "status", and the three line ends come from the three Enters.
        EXPECT_EQ(output.Finish(), "\b \bstat\b \btus\r\n\r\n\r\n");
        EXPECT_EQ(nothing, nullptr);
    }
    EXPECT_EQ(line, "status");
    EXPECT_EQ(empty_enter, "\r");

    Sys_ConsoleClose();
    ASSERT_EQ(tcgetattr(0, &now), 0);
    EXPECT_EQ(now.c_lflag, before.c_lflag);
    Sys_ConsoleClose();  // a second close changes nothing
}

TEST_F(ConsoleTerminal, WaitForEnterSleepsUntilEnterOrTheTimeOut) {
    CapturedOutput output;
    auto start = Clock::now();
    Sys_ConsoleWaitForEnter(0.3);
    auto waited = Clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(290));
    EXPECT_LT(waited, std::chrono::seconds(2));

    // Enter comes after 100 ms, so returning well before the ten-second limit shows that the key
    // ended the wait.
    std::thread typist([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        Send(master, "\r");
    });
    start = Clock::now();
    Sys_ConsoleWaitForEnter(10);
    waited = Clock::now() - start;
    typist.join();
    EXPECT_LT(waited, std::chrono::seconds(5));
    output.Finish();
}

TEST(ConsoleOutput, WritesOnlyWhenDedicatedAndCutsLongText) {
    const std::string long_text(3000, 'p');
    CapturedOutput output;
    sys_dedicated = false;
    Sys_ConsolePrint("hidden %d\n", 1);
    Sys_ConsoleWrite("hidden\n");
    sys_dedicated = true;
    Sys_ConsolePrint("Host_Init\n");
    Sys_ConsoleWrite("100% plain\n");
    Sys_ConsolePrint("%s", long_text.c_str());
    sys_dedicated = false;
    // Of the 3000 characters, 1023 come through Sys_ConsolePrint, while Sys_ConsoleWrite passes
    // the percent sign on as plain text.
    EXPECT_EQ(output.Finish(), "Host_Init\n100% plain\n" + std::string(1023, 'p'));
}

}  // namespace
