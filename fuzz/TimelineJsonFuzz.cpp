// JSON timeline text from anywhere gives an action or nothing. JSON layouts themselves
// are refused by SceneLoader so far; only their timelines are read. Seeds: the tests' texts.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzEngine.h"
#include "ember/editor-support/layout-loader/ActionTimeline.h"
#include "ember/editor-support/layout-loader/ActionTimelineCache.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool started = (fuzz_support::startEngine(), true);
    (void)started;
    static unsigned long serial = 0;
    static studio::timeline::ActionTimeline* placeholder = [] {
        auto* action = studio::timeline::ActionTimeline::create();
        action->retain();
        return action;
    }();
    auto* cache = studio::timeline::ActionTimelineCache::getInstance();
    // The cache keeps actions by name: a new name each time, and the action let go after.
    const std::string name = "fuzz-" + std::to_string(++serial) + ".json";
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (studio::timeline::ActionTimeline* action = cache->createActionFromJson(name, text)) {
        action->gotoFrameAndPause(action->getDuration() / 2);
        cache->storeAction(name, placeholder);
    }
    fuzz_support::drainAutoreleased();
    return 0;
}
