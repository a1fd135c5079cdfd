/*
 * Tests the console's building blocks without a server: the static helpers that send, read and
 * parse text, and the table of commands. Local socket pairs stand in for a client connection, with
 * the test writing to one end and reading the other in a single thread. Packet sockets make the
 * separate sends visible, while stream sockets are used where just the resulting text matters. The
 * last test follows command objects through copying, replacement and assignment to show who owns
 * what.
 */
#include "ember/director/Console.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

using ember::Console;

// A connected pair that keeps message boundaries, so each send is seen alone.
struct SocketPair {
    // By convention fds[0] is written and fds[1] is read. The value -1 marks an end that is not
    // open.
    int fds[2] = {-1, -1};
    explicit SocketPair(int type = SOCK_SEQPACKET) { EXPECT_EQ(socketpair(AF_UNIX, type, 0, fds), 0); }
    ~SocketPair() {
        for (int fd : fds)
            if (fd >= 0) close(fd);
    }
    void closeWriter() {
        close(fds[0]);
        // Keeps the destructor from closing the same number twice, which could hit a descriptor
        // opened in the meantime.
        fds[0] = -1;
    }
    std::vector<size_t> readMessageSizes() {
        std::vector<size_t> sizes;
        char buffer[4096];
        for (;;) {
            // Without MSG_DONTWAIT the loop would block once the queue is empty. The sends under
            // test have returned by then, so an empty queue means everything was read.
            ssize_t n = recv(fds[1], buffer, sizeof(buffer), MSG_DONTWAIT);
            if (n <= 0) break;
            sizes.push_back(static_cast<size_t>(n));
        }
        return sizes;
    }
    // Joins whatever is queued into one string, for tests where the boundaries between sends do
    // not matter.
    std::string readAll() {
        std::string text;
        char buffer[4096];
        for (;;) {
            ssize_t n = recv(fds[1], buffer, sizeof(buffer), MSG_DONTWAIT);
            if (n <= 0) break;
            text.append(buffer, static_cast<size_t>(n));
        }
        return text;
    }
};

TEST(Console, SendToClientSplitsIntoPiecesOf512) {
    SocketPair pair;
    std::string reply(1300, 'r');
    // The return value is the sum over the pieces: 512 + 512 + 276 = 1300.
    EXPECT_EQ(Console::sendToClient(pair.fds[0], reply.data(), reply.size(), 0), 1300);
    EXPECT_EQ(pair.readMessageSizes(), (std::vector<size_t>{512, 512, 276}));
}

TEST(Console, SendToClientRefusesPromptAndEmpty) {
    SocketPair pair;
    testing::internal::CaptureStderr();
    // Refusal means a return value of 0 and nothing on the socket; the message goes to stderr, so
    // the capture has to start before this call.
    EXPECT_EQ(Console::sendToClient(pair.fds[0], "> ", 2, 0), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "bad parameter error: a buffer is the prompt string.\n");
    EXPECT_EQ(Console::sendToClient(pair.fds[0], "abc", 0, 0), 0);
    // Same leading bytes but longer than the prompt is an ordinary reply.
    EXPECT_EQ(Console::sendToClient(pair.fds[0], "> x", 3, 0), 3);
    // A single message of 3 bytes shows that neither refused call sent anything.
    EXPECT_EQ(pair.readMessageSizes(), (std::vector<size_t>{3}));
}

TEST(Console, SendToClientSumsFailedPieces) {
    SocketPair pair;
    pair.closeWriter();
    // 1024 bytes make exactly two pieces of 512, each adding -1 to the result.
    std::string reply(1024, 'r');
    // Both pieces fail on a closed descriptor; the failures are summed, not stopped at.
    EXPECT_EQ(Console::sendToClient(-1, reply.data(), reply.size(), MSG_NOSIGNAL), -2);
}

TEST(Console, SendHelpAlignsWithTabs) {
    struct Case {
        size_t nameLength;
        const char* tabs;
    };
    // Each line starts with a tab, so with tab stops every 8 columns the name begins at column 8.
    // The tabs then bring the help to column 32: a 7-letter name ends at 15 and needs three, an
    // 8-letter name ends at 16 and needs two, and a 24-letter name is already there.
    const Case cases[] = {{7, "\t\t\t"}, {8, "\t\t"}, {23, "\t"}, {24, ""}};
    for (const Case& c : cases) {
        SocketPair pair(SOCK_STREAM);
        std::string name(c.nameLength, 'n');
        Console::Command command(name, "does things");
        Console::Command hidden("hidden", "");
        std::unordered_map<std::string, Console::Command*> table{{name, &command}, {"hidden", &hidden}};
        Console::sendHelp(pair.fds[0], table, "Title:\n");
        // The table also holds "hidden", which must leave no line in the output. With a single
        // visible command the order of the unordered map cannot affect the result.
        EXPECT_EQ(pair.readAll(), "Title:\n\t" + name + c.tabs + "does things\n") << c.nameLength;
    }
}

TEST(Console, ReadLine) {
    struct Case {
        std::string input;
        size_t maximum;
        ssize_t result;
        bool more;
        std::string stored;
    };
    // A line that fills the maximum without a line end reports that more is to come. A line end
    // stops the reading; it is stored in the buffer but not counted, so "ab\n" returns 2 and a
    // lone line end returns 0.
    const Case cases[] = {
        {"abcd", 4, 4, true, "abcd"},
        {"ab\n", 16, 2, false, "ab\n"},
        {"\n", 16, 0, false, "\n"},
    };
    for (const Case& c : cases) {
        SocketPair pair(SOCK_STREAM);
        ASSERT_EQ(send(pair.fds[0], c.input.data(), c.input.size(), 0), static_cast<ssize_t>(c.input.size()));
        char buffer[32] = {};
        // Starts as the opposite of the expected value, so a flag that is never written fails the
        // test.
        bool more = !c.more;
        EXPECT_EQ(Console::readLine(pair.fds[1], buffer, c.maximum, &more), c.result) << c.input;
        EXPECT_EQ(more, c.more) << c.input;
        EXPECT_EQ(std::string(buffer, c.stored.size()), c.stored);
    }
}

TEST(Console, ReadLineReportsClosedPeerAndErrors) {
    SocketPair pair(SOCK_STREAM);
    send(pair.fds[0], "ab", 2, 0);
    pair.closeWriter();
    char buffer[8];
    bool more = true;
    // A peer that closes in the middle of a line yields 0, not the 2 bytes already received. An
    // empty line also returns 0 with no more to come, so these two results alone cannot tell the
    // cases apart.
    EXPECT_EQ(Console::readLine(pair.fds[1], buffer, sizeof(buffer), &more), 0);
    EXPECT_FALSE(more);
    EXPECT_EQ(Console::readLine(-1, buffer, sizeof(buffer), &more), -1);
}

TEST(Console, PrintToClientFormats) {
    SocketPair pair(SOCK_STREAM);
    // Returns the number of bytes sent, 7 for "fps=60" and its line end.
    EXPECT_EQ(Console::printToClient(pair.fds[0], "%s=%d\n", "fps", 60), 7);
    EXPECT_EQ(pair.readAll(), "fps=60\n");
}

TEST(Console, SplitAndIsFloat) {
    // Empty pieces between separators are kept, but a separator at the end does not add one, and
    // an empty text gives no pieces.
    EXPECT_EQ(Console::split("a|b||c|", '|'), (std::vector<std::string>{"a", "b", "", "c"}));
    EXPECT_EQ(Console::split("", '|'), std::vector<std::string>{});
    struct Case {
        const char* text;
        bool isFloat;
    };
    // The whole text has to be a number, so spaces on either side or trailing letters are refused.
    const Case cases[] = {{"1.5", true},   {"-2", true}, {"1e3", true},  {" 1", false},
                          {"1.5x", false}, {"", false},  {"abc", false}, {"1 ", false}};
    for (const Case& c : cases) EXPECT_EQ(Console::isFloat(c.text), c.isFloat) << '"' << c.text << '"';
}

TEST(Console, CommandTableOwnsCopies) {
    Console* console = new Console();
    EXPECT_EQ(console->getCommandSeparator(), '|');
    int calls = 0;
    Console::Command command("test", "first", [&](int, const std::string&) { ++calls; });
    command.addSubCommand(Console::Command("on", "turn on"));
    console->addCommand(command);
    // Goes to the table's own copy, which then has two sub-commands while the local command keeps
    // one.
    console->addSubCommand("test", Console::Command("off", "turn off"));
    // Adding to an unknown command is ignored and does not create it, as the null lookup below
    // shows.
    console->addSubCommand("missing", Console::Command("x", "ignored"));
    const Console::Command* stored = console->getCommand("test");
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->getSubCommands().size(), 2u);
    EXPECT_EQ(command.getSubCommands().size(), 1u);
    EXPECT_EQ(console->getCommand("missing"), nullptr);
    // The handler was copied along with the command, but it captured calls by reference, so the
    // local counter moves.
    stored->getCallback()(0, "");
    EXPECT_EQ(calls, 1);

    // Replacing under the same name drops the old command and its sub-commands.
    console->addCommand(Console::Command("test", "second"));
    // Looks the command up again, because the stored pointer referred to the command just
    // replaced.
    EXPECT_EQ(console->getCommand("test")->getHelp(), "second");
    EXPECT_TRUE(console->getCommand("test")->getSubCommands().empty());

    Console::Command assigned("other", "");
    assigned.addSubCommand(Console::Command("stale", ""));
    // Assignment replaces the sub-commands instead of merging them, so "stale" has to vanish.
    assigned = command;
    EXPECT_EQ(assigned.getName(), "test");
    EXPECT_EQ(assigned.getSubCommand("stale"), nullptr);
    ASSERT_NE(assigned.getSubCommand("on"), nullptr);
    // Different addresses show that the sub-command was copied and is not shared, so either
    // command can change or go away without touching the other.
    EXPECT_NE(assigned.getSubCommand("on"), command.getSubCommand("on"));
    console->release();
}

} // namespace
