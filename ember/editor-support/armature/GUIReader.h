/*
 * Offers one shared reader, fetched with getInstance, for loading layouts and for looking up
 * widgets and their readers by class name. The name helpers are static and keep no state of their
 * own, while design sizes and custom handlers live in the instance and go away with it. Handlers
 * have to be registered before a layout that uses them is loaded. Only rapidjson's forward
 * declarations are included, so code that looks inside a value must include the full header
 * itself.
 */
#pragma once

#include <map>
#include <string>

#include <rapidjson/fwd.h>

#include "ember/core/Geometry.h"
#include "ember/core/Ref.h"
#include "ember/core/Value.h"

namespace ember {
namespace ui {
class Widget;
}
} // namespace ember

namespace studio {

class WidgetReaderProtocol;

using SEL_ParseEvent = void (ember::Ref::*)(const std::string&, ember::Ref*, const rapidjson::Value&);

// Builds widget trees from the legacy JSON layouts of the visual UI editor.
class GUIReader : public ember::Ref {
public:
    static GUIReader* getInstance();
    static void destroyInstance();
    ~GUIReader() override = default;

    ember::ui::Widget* widgetFromJsonFile(const std::string& fileName);

    const std::string& getLayoutDirectory() const;
    void setLayoutDirectory(const std::string& directory);
    static int versionToInteger(const std::string& version);
    void recordFileDesignSize(const std::string& fileName, const ember::Size& size);
    ember::Size getFileDesignSize(const std::string& fileName) const;

    static std::string mapLegacyClassName(const std::string& name);
    static ember::ui::Widget* createWidgetByClassName(const std::string& name);
    static std::string readerClassNameFor(const std::string& name);
    static std::string readerClassNameForWidget(ember::ui::Widget* widget);
    static WidgetReaderProtocol* createReaderByClassName(const std::string& readerName);

    void registerTypeAndCallBack(const std::string& className, ember::Ref* object, SEL_ParseEvent callback);
    // Calls the handler registered for the class; nothing when there is none.
    void applyCustomHandler(const std::string& className, ember::ui::Widget* widget, const rapidjson::Value& options);

private:
    static GUIReader* s_reader;
    GUIReader();
    static void registerClasses();

    // Two entries for each recorded file, keyed by the file name followed by "width" or "height".
    ember::ValueMap _fileDesignSizes;
    // Filled together with _handlerFunctions under the same key; a handler is called only if both
    // hold a non-null entry. The objects are not owned.
    std::map<std::string, ember::Ref*> _handlerObjects;
    std::map<std::string, SEL_ParseEvent> _handlerFunctions;
};

} // namespace studio
