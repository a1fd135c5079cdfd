#pragma once

namespace ember {

// Things that can be started and stopped, such as effects.
class PlayableProtocol {
public:
    virtual ~PlayableProtocol() = default;
    virtual void start() = 0;
    virtual void stop() = 0;
};

} // namespace ember
