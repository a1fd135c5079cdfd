#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>
#include <vector>

// Connections from other loopback addresses (127.0.0.2 and on) that each begin a request and
// then send one more byte a second without ever finishing it, as a slowloris does; one the
// server closes is opened again at the next step.
class SlowHolders {
public:
    SlowHolders(int port, int addresses, int connectionsEach);
    ~SlowHolders();
    SlowHolders(const SlowHolders&) = delete;
    SlowHolders& operator=(const SlowHolders&) = delete;

    // Until every address has tried each of its connections once.
    void waitUntilStarted();
    // The most connections open at once over all addresses, and how many were opened in all.
    size_t mostHeld() const { return _mostHeld; }
    size_t opened() const { return _opened; }

private:
    void hold(int index);

    int _port;
    int _each;
    std::atomic<bool> _running{true};
    std::mutex _mutex;
    std::condition_variable _wake;
    std::vector<size_t> _held;
    int _started = 0;
    std::atomic<size_t> _mostHeld{0};
    std::atomic<size_t> _opened{0};
    std::vector<std::thread> _threads;
};
