#pragma once

#include <cstdint>
#include <string>

// The game-server client's clock, as the shell reads it. The client lives above the shell
// and registers itself with GameManager::setServerClock; without one no server time is known.
class ServerClock {
public:
    virtual ~ServerClock() = default;
    // Seconds since the epoch; -1 until the server time has been received.
    virtual int64_t getServerTime() = 0;
    // Month 1..12 and day of month of the server time (0 until computed).
    virtual int getServerMonth() = 0;
    virtual int getServerDay() = 0;
    virtual bool isServerTimeReceived() = 0;
    virtual void requestServerTime() = 0;

    // The UTC "%F %X" text of a time (19 characters); negative times as the epoch.
    static std::string formatTime(int64_t time);
};
