// A JSON layout from anywhere builds a node tree, or nothing; never a crash.
// Seeds: the layouts the JSON layout tests write.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzEngine.h"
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
    const std::string text(reinterpret_cast<const char*>(data), size);
    ember::Node* node = ember::SceneLoader::getInstance()->loadNodeWithContent(text);
    if (node) node->setContentSize(ember::Size(64, 64));
    fuzz_support::drainAutoreleased();
    return 0;
}
