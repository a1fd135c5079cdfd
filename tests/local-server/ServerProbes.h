#pragma once

#include <chrono>
#include <string>
#include <thread>

#include "support/LoopbackSocket.h"
#include "support/JsonReply.h"
#include "support/RawHttpPost.h"

namespace server_test {

using Clock = std::chrono::steady_clock;

inline double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Whether the server has closed this connection (waits 10 ms for it).
inline bool isClosed(testing_support::LoopbackSocket& socket) {
    std::string dropped;
    return socket.read(dropped, 0.01) == testing_support::LoopbackSocket::Read::Closed;
}

// Whether the server answers a clock request from this address.
inline bool answersTime(int port, const std::string& from = "127.0.0.1") {
    return testing_support::LoopbackSocket::request(port, "GET", "/time", "", from).rfind("HTTP/1.1 200", 0) == 0;
}

// Whether a client that tries again, as a client told "closed" does, is answered within a second:
// the server may not yet have taken the connections ahead of it when the first try comes.
inline bool answersTimeSoon(int port, const std::string& from = "127.0.0.1") {
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(1);
    for (;;) {
        if (answersTime(port, from)) return true;
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

struct Account {
    std::string id, secret;
};

// A new account of this name (and these fields); empty when the server refused it.
inline Account registerAccount(int port, const std::string& name, const std::string& extra = "") {
    const std::string reply = testing_support::rawPost(port, "saveuser", "id=-1&name=" + name + extra);
    return {testing_support::replyString(reply, "result"), testing_support::replyString(reply, "secret")};
}

} // namespace server_test
