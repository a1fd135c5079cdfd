#pragma once

#include <cstddef>

namespace skirmora {

// The process's descriptors shared between HTTP (each game server alike) and the relays, keeping
// some for the databases, the logs and the listeners, so that a flood of one side never leaves the
// other without any. Read from the limit the process has at the time of asking: a limit lowered or
// raised under the running server moves the shares with it. Any thread.
class DescriptorShares {
public:
    explicit DescriptorShares(size_t httpServers) : _httpServers(httpServers ? httpServers : 1) {}

    // Raises the process's limit to its hard limit (65,536 at most).
    static void raiseLimit();
    // Connections one game server's HTTP may hold now, and both relays together.
    unsigned http() const;
    unsigned relays() const;

private:
    static size_t usable();

    size_t _httpServers;
};

} // namespace skirmora
