#pragma once

#include "ember/core/EventListener.h"

#include <functional>
#include <vector>

namespace ember {

class Touch;

// Offered each touch on its own; a touch claimed in onTouchBegan is followed to its end,
// and a swallowing listener hides it from every listener after it.
class EventListenerTouchOneByOne : public EventListener {
public:
    static const std::string LISTENER_ID;

    using ccTouchBeganCallback = std::function<bool(Touch*, Event*)>;
    using ccTouchCallback = std::function<void(Touch*, Event*)>;

    static EventListenerTouchOneByOne* create();

    void setSwallowTouches(bool needSwallow) { _needSwallow = needSwallow; }
    bool isSwallowTouches() const { return _needSwallow; }

    bool checkAvailable() override;
    EventListenerTouchOneByOne* clone() override;

    // Touches accepted in onTouchBegan that have not ended; not retained.
    const std::vector<Touch*>& getClaimedTouches() const { return _claimedTouches; }

    ccTouchBeganCallback onTouchBegan;
    ccTouchCallback onTouchMoved;
    ccTouchCallback onTouchEnded;
    ccTouchCallback onTouchCancelled;

protected:
    EventListenerTouchOneByOne() = default;
    bool init();

private:
    friend class EventDispatcher;

    std::vector<Touch*> _claimedTouches;
    bool _needSwallow = false;
};

// Offered every touch of an event that no one-by-one listener swallowed, in one call.
class EventListenerTouchAllAtOnce : public EventListener {
public:
    static const std::string LISTENER_ID;

    using ccTouchesCallback = std::function<void(const std::vector<Touch*>&, Event*)>;

    static EventListenerTouchAllAtOnce* create();

    bool checkAvailable() override;
    EventListenerTouchAllAtOnce* clone() override;

    ccTouchesCallback onTouchesBegan;
    ccTouchesCallback onTouchesMoved;
    ccTouchesCallback onTouchesEnded;
    ccTouchesCallback onTouchesCancelled;

protected:
    EventListenerTouchAllAtOnce() = default;
    bool init();
};

} // namespace ember
