#include "ember/core/Log.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "ember/director/Console.h"

namespace {

using ember::Console;

std::string captureLog(const std::function<void()>& body) {
    testing::internal::CaptureStderr();
    body();
    return testing::internal::GetCapturedStderr();
}

class LogLength : public testing::TestWithParam<size_t> {};

// Around the first buffer's edge (16384 bytes, 3 kept back) and far past it.
TEST_P(LogLength, WritesWholeTextAndOneNewline) {
    std::string text(GetParam(), 'x');
    if (!text.empty()) {
        text.front() = 'a';
        text.back() = 'z';
    }
    std::string out = captureLog([&] { ember::log("%s", text.c_str()); });
    EXPECT_EQ(out, text + "\n");
}

INSTANTIATE_TEST_SUITE_P(Log, LogLength, testing::Values(0, 5, 16379, 16380, 16381, 16382, 16383, 16384, 100000));

TEST(Log, EmptyFormatWritesLoneNewline) {
    EXPECT_EQ(captureLog([] { ember::log("%s", ""); }), "\n");
}

TEST(Log, FormatsArguments) {
    EXPECT_EQ(captureLog([] { ember::log("%d-%s-%.2f", 7, "ab", 1.5); }), "7-ab-1.50\n");
}

// Bytes a terminal would obey or cannot show are written as \xNN; letters of any script print.
TEST(Log, WritesWhatWouldNotPrintEscaped) {
    const struct {
        std::string text, written;
    } cases[] = {
        {"plain, tabbed\there", "plain, tabbed\there"},
        {"two\nlines", "two\nlines"},
        {"colour \x1b[31mred", "colour \\x1B[31mred"},
        {"bell\a cr\r del\x7f", "bell\\x07 cr\\x0D del\\x7F"},
        {"caf\xc3\xa9 \xea\xb2\x8c\xec\x9e\x84 \xf0\x9f\x8e\xae", "caf\xc3\xa9 \xea\xb2\x8c\xec\x9e\x84 \xf0\x9f\x8e\xae"},
        // The C1 control CSI, a lone continuation byte, a letter cut short, an overlong '/'.
        {"\xc2\x9b" "2J \x80 \xe4\xb8 \xc0\xaf", "\\xC2\\x9B2J \\x80 \\xE4\\xB8 \\xC0\\xAF"},
        {"ends in its own newline\r\n", "ends in its own newline"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(captureLog([&] { ember::log("%s", c.text.c_str()); }), c.written + "\n") << c.written;
}

TEST(Log, QuotedTextIsEscapedAndCutShort) {
    EXPECT_EQ(ember::quoted("short"), "short");
    EXPECT_EQ(ember::quoted("a\nb\x1b"), "a\\x0Ab\\x1B");
    EXPECT_EQ(ember::quoted(std::string(200, 'x'), 10), std::string(10, 'x') + "...");
    // A cut falls before a letter it would split; escapes count as the one byte they stand for.
    EXPECT_EQ(ember::quoted("abc\xc3\xa9", 4), "abc...");
    EXPECT_EQ(ember::quoted(std::string("\x01\x02\x03", 3), 2), "\\x01\\x02...");
    EXPECT_EQ(ember::quoted(std::string("\0z", 2)), "\\x00z");
}

TEST(Log, GivesUpOnPersistentEncodingError) {
    // A wide character the C locale cannot encode makes every attempt fail.
    const wchar_t bad[] = {static_cast<wchar_t>(0xE9), 0};
    std::string out = captureLog([&] { ember::log("%ls", bad); });
    EXPECT_EQ(out, "");
}

// Another test may have made the director, whose console then takes the lines.
class LogForwarding : public testing::Test {
protected:
    void SetUp() override {
        console = Console::getLiveConsole();
        if (!console) {
            owned = new Console();
            console = owned;
        }
        ASSERT_EQ(Console::getLiveConsole(), console);
        wasForwarding = console->isForwardingDebugMessages();
        queuedBefore = console->getDebugStrings().size();
    }
    void TearDown() override {
        console->setForwardDebugMessages(wasForwarding);
        if (owned) owned->release();
    }
    std::vector<std::string> queuedSince() const {
        std::vector<std::string> all = console->getDebugStrings();
        return std::vector<std::string>(all.begin() + static_cast<long>(queuedBefore), all.end());
    }

    Console* console = nullptr;
    Console* owned = nullptr;
    bool wasForwarding = false;
    size_t queuedBefore = 0;
};

TEST_F(LogForwarding, QueuesLinesFromAnyThread) {
    console->setForwardDebugMessages(true);
    std::string out = captureLog([] {
        std::thread worker([] { ember::log("from %s", "worker"); });
        worker.join();
        ember::log("from main");
    });
    EXPECT_EQ(out, "from worker\nfrom main\n");
    EXPECT_EQ(queuedSince(), (std::vector<std::string>{"from worker\n", "from main\n"}));
}

TEST_F(LogForwarding, QueuesNothingWithoutForwarding) {
    console->setForwardDebugMessages(false);
    captureLog([] { ember::log("quiet"); });
    EXPECT_TRUE(queuedSince().empty());
}

// Debug lines are off until a program asks for them; on, they are lines like any other.
TEST_F(LogForwarding, DebugLinesOnlyWhileTheDebugLevelIsOn) {
    console->setForwardDebugMessages(true);
    ASSERT_FALSE(ember::isDebugLogEnabled()) << "off by default";
    EXPECT_EQ(captureLog([] { ember::logDebug("table row %d", 1); }), "");
    EXPECT_TRUE(queuedSince().empty());

    ember::setDebugLogEnabled(true);
    const std::string out = captureLog([] {
        ember::logDebug("table row %d", 2);
        ember::log("kept");
    });
    ember::setDebugLogEnabled(false);
    EXPECT_EQ(out, "table row 2\nkept\n");
    EXPECT_EQ(queuedSince(), (std::vector<std::string>{"table row 2\n", "kept\n"}));
    EXPECT_EQ(captureLog([] { ember::logDebug("off again"); }), "");
}

std::vector<std::string>& watched() {
    static std::vector<std::string> lines;
    return lines;
}

// What waits on the log sees the debug lines too, written or not.
TEST(Log, TheWatcherSeesEveryLineOfBothLevels) {
    watched().clear();
    ember::setLogWatcher([](const char* line) { watched().emplace_back(line); });
    const std::string out = captureLog([] {
        ember::logDebug("row %d", 1);
        ember::log("kept");
    });
    ember::setLogWatcher(nullptr);
    EXPECT_EQ(out, "kept\n");
    EXPECT_EQ(watched(), (std::vector<std::string>{"row 1\n", "kept\n"}));
    captureLog([] { ember::logDebug("unwatched"); });
    EXPECT_EQ(watched().size(), 2u);
}

TEST(Log, OnlyConsolesAliveReceiveLines) {
    ASSERT_EQ(Console::getLiveConsole(), nullptr) << "a test before this one left its director running";
    Console* console = new Console();
    EXPECT_EQ(Console::getLiveConsole(), console);
    console->release();
    EXPECT_EQ(Console::getLiveConsole(), nullptr);
    // Logging from another thread with no console alive creates none.
    std::string out = captureLog([] {
        std::thread worker([] { ember::log("after"); });
        worker.join();
    });
    EXPECT_EQ(out, "after\n");
    EXPECT_EQ(Console::getLiveConsole(), nullptr);
}

} // namespace
