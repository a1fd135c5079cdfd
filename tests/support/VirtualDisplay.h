#pragma once

#include <sys/types.h>

#include <string>

namespace testing_support {

// An X server of its own for a window run (Xvfb), with one screen of this size.
class VirtualDisplay {
public:
    explicit VirtualDisplay(const std::string& screen = "640x480");
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    // Whether Xvfb is installed at all; tests skip without it.
    static bool isInstalled();
    // ":N", or empty when no server came up.
    const std::string& name() const { return _name; }

private:
    pid_t _pid = -1;
    std::string _name;
};

} // namespace testing_support
