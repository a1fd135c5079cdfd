// A binary layout from anywhere builds a node tree, its timeline and a clone of it, or
// nothing; never a crash. Seeds: the layouts the layout-loader tests build.
#include <cstddef>
#include <cstdint>

#include "FuzzEngine.h"
#include "ember/core/Data.h"
#include "ember/editor-support/layout-loader/ActionTimeline.h"
#include "ember/editor-support/layout-loader/ActionTimelineCache.h"
#include "ember/editor-support/layout-loader/SceneLoader.h"
#include "ember/scene/Node.h"
#include "ember/widgets/WidgetClasses.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool started = [] {
        fuzz_support::startEngine();
        ember::ui::registerWidgetClasses();
        return true;
    }();
    (void)started;
    ember::Data bytes;
    bytes.copy(data, static_cast<ssize_t>(size));
    ember::Node* node = ember::SceneLoader::getInstance()->createNode(bytes, [](ember::Ref*) {});
    if (node) node->setContentSize(ember::Size(64, 64));
    // Uncached: the cache would keep every input.
    auto* cache = studio::timeline::ActionTimelineCache::getInstance();
    if (studio::timeline::ActionTimeline* action = cache->buildActionFromBinary(data, size)) {
        // As the game plays a layout's animation: a clone run on the layout's node.
        studio::timeline::ActionTimeline* copy = action->clone();
        if (copy && node) {
            node->runAction(copy);
            copy->gotoFrameAndPause(copy->getDuration() / 2);
            copy->step(1.0f / 60);
            node->stopAllActions();
        }
    }
    fuzz_support::drainAutoreleased();
    return 0;
}
