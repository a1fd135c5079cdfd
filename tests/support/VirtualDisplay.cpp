/*
 * Runs Xvfb as a child process for the lifetime of the object and learns its display number
 * through a pipe.
 */
#include "support/VirtualDisplay.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

namespace testing_support {

bool VirtualDisplay::isInstalled() { return access("/usr/bin/Xvfb", X_OK) == 0; }

// Xvfb writes its display number to the pipe once it takes connections.
VirtualDisplay::VirtualDisplay(const std::string& screen) {
    int fds[2];
    if (pipe(fds) != 0) return;
    _pid = fork();
    if (_pid == 0) {
        close(fds[0]);
        const std::string fd = std::to_string(fds[1]);
        const std::string geometry = screen + "x24";
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0", geometry.c_str(),
               static_cast<char*>(nullptr));
        // Reached when exec fails; _exit skips the exit handlers copied from the test process.
        _exit(127);
    }
    // With the parent's write end closed, a child that dies early gives end of file, and the loop
    // stops before the deadline.
    close(fds[1]);
    std::string number;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    pollfd wait{fds[0], POLLIN, 0};
    while (_pid > 0 && number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        // Short waits let the loop check the deadline again.
        if (poll(&wait, 1, 100) <= 0) continue;
        char c = 0;
        if (read(fds[0], &c, 1) != 1) break;
        number += c;
    }
    close(fds[0]);
    // "12\n" gives ":12"; without the newline the number may be incomplete, so the name stays
    // empty.
    if (number.find('\n') != std::string::npos) _name = ":" + number.substr(0, number.find('\n'));
}

VirtualDisplay::~VirtualDisplay() {
    if (_pid <= 0) return;
    kill(_pid, SIGTERM);
    // Reaps the child so that no zombie remains.
    waitpid(_pid, nullptr, 0);
}

} // namespace testing_support
