/*
 * Turns a JSON layout file into a widget tree and keeps the tables that this needs.
 * widgetFromJsonFile parses the file, picks a properties reader by the file's version and lets it
 * build the tree. The static helpers translate class names from the file into widget and reader
 * classes, which are then created by name through the object factory, so registerClasses must have
 * run before them. Handlers for custom widgets are kept by class name and are also reached from
 * the layout loader through a hook set in the constructor.
 */
#include "ember/editor-support/armature/GUIReader.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <new>
#include <vector>

#include "ember/core/Log.h"
#include "ember/core/ObjectFactory.h"
#include "ember/editor-support/armature/WidgetPropertiesReader.h"
#include "ember/editor-support/layout-loader/ButtonReader.h"
#include "ember/editor-support/layout-loader/CheckBoxReader.h"
#include "ember/editor-support/layout-loader/ImageViewReader.h"
#include "ember/editor-support/layout-loader/LayoutReader.h"
#include "ember/editor-support/layout-loader/ListViewReader.h"
#include "ember/editor-support/layout-loader/LoadingBarReader.h"
#include "ember/editor-support/layout-loader/PageViewReader.h"
#include "ember/editor-support/layout-loader/SceneLoader.h"
#include "ember/editor-support/layout-loader/ScrollViewReader.h"
#include "ember/editor-support/layout-loader/SliderReader.h"
#include "ember/editor-support/layout-loader/TextAtlasReader.h"
#include "ember/editor-support/layout-loader/TextBMFontReader.h"
#include "ember/editor-support/layout-loader/TextFieldReader.h"
#include "ember/editor-support/layout-loader/TextReader.h"
#include "ember/editor-support/layout-loader/WidgetReader.h"
#include "ember/platform/FileUtils.h"
#include "ember/widgets/Button.h"
#include "ember/widgets/CheckBox.h"
#include "ember/widgets/ImageView.h"
#include "ember/widgets/Layout.h"
#include "ember/widgets/ListView.h"
#include "ember/widgets/LoadingBar.h"
#include "ember/widgets/PageView.h"
#include "ember/widgets/ScrollView.h"
#include "ember/widgets/Slider.h"
#include "ember/widgets/Text.h"
#include "ember/widgets/TextAtlas.h"
#include "ember/widgets/TextBMFont.h"
#include "ember/widgets/TextField.h"
#include "ember/widgets/WidgetClasses.h"

namespace studio {

namespace {

constexpr int kFirstNewReaderVersion = 250;

} // namespace

GUIReader* GUIReader::s_reader = nullptr;

// The constructor registers the classes for a new reader. For an existing one, "ButtonReader"
// serves as a probe: if the factory cannot create it, the whole set is registered again.
GUIReader* GUIReader::getInstance() {
    if (!s_reader) s_reader = new (std::nothrow) GUIReader();
    // The director takes the class factory down with it; a new one starts empty.
    else if (!ember::ObjectFactory::getInstance()->createObject("ButtonReader"))
        registerClasses();
    return s_reader;
}

// Registered handlers and recorded design sizes belong to the instance, so a reader made after
// this starts without them.
void GUIReader::destroyInstance() {
    if (s_reader) s_reader->release();
    s_reader = nullptr;
}

GUIReader::GUIReader() {
    registerClasses();
    // The layout loader's JSON path reaches the handlers registered here through this hook.
    ember::SceneLoader::getInstance()->setCustomWidgetHook(
        [](const std::string& className, ember::ui::Widget* widget, const rapidjson::Value& custom) {
            // The lambda captures nothing and asks for the instance on each call, so it holds no
            // pointer to a reader that destroyInstance has released.
            GUIReader::getInstance()->applyCustomHandler(className, widget, custom);
        });
}

// The ClassInfo objects are temporaries that vanish at once; what counts is their constructor,
// which ties the name to the create function. The names must match what readerClassNameFor and
// readerClassNameForWidget return.
void GUIReader::registerClasses() {
    using ClassInfo = ember::ObjectFactory::ClassInfo;
    ClassInfo("ButtonReader", &ButtonReader::createInstance);
    ClassInfo("CheckBoxReader", &CheckBoxReader::createInstance);
    ClassInfo("SliderReader", &SliderReader::createInstance);
    ClassInfo("ImageViewReader", &ImageViewReader::createInstance);
    ClassInfo("LoadingBarReader", &LoadingBarReader::createInstance);
    ClassInfo("TextAtlasReader", &TextAtlasReader::createInstance);
    ClassInfo("TextReader", &TextReader::createInstance);
    ClassInfo("TextBMFontReader", &TextBMFontReader::createInstance);
    ClassInfo("TextFieldReader", &TextFieldReader::createInstance);
    ClassInfo("LayoutReader", &LayoutReader::createInstance);
    ClassInfo("PageViewReader", &PageViewReader::createInstance);
    ClassInfo("ScrollViewReader", &ScrollViewReader::createInstance);
    ClassInfo("ListViewReader", &ListViewReader::createInstance);
    ember::ui::registerWidgetClasses();
}

const std::string& GUIReader::getLayoutDirectory() const { return WidgetReader::getFilePath(); }
// The directory is kept by WidgetReader as static state, so it is shared by everything that reads
// layouts and outlives this reader.
void GUIReader::setLayoutDirectory(const std::string& directory) { WidgetReader::setFilePath(directory); }

int GUIReader::versionToInteger(const std::string& version) {
    if (version.size() < 7) return 0;
    // A field of a file's own choosing may be any size: each is held to an int's range, and the
    // sum is taken wide and held there too, so that no text overflows it.
    long long fields[4] = {0, 0, 0, 0};
    // Walks the text dot by dot and leaves missing fields at 0: "1.20.30" gives 1000 + 2000 + 300
    // + 0 = 3300. Text after a fourth field is ignored, and a field without leading digits reads
    // as 0.
    size_t start = 0;
    for (int i = 0; i < 4 && start <= version.size(); ++i) {
        const size_t dot = version.find('.', start);
        const std::string field = version.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        fields[i] = std::max<long long>(INT_MIN, std::min<long long>(INT_MAX, std::strtoll(field.c_str(), nullptr, 10)));
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    const long long number = fields[0] * 1000 + fields[1] * 100 + fields[2] * 10 + fields[3];
    return static_cast<int>(std::max<long long>(INT_MIN, std::min<long long>(INT_MAX, number)));
}

// Width and height go in as two entries under the file name plus a suffix, so recording the same
// file again overwrites both.
void GUIReader::recordFileDesignSize(const std::string& fileName, const ember::Size& size) {
    _fileDesignSizes[fileName + "width"] = ember::Value(size.width);
    _fileDesignSizes[fileName + "height"] = ember::Value(size.height);
}

ember::Size GUIReader::getFileDesignSize(const std::string& fileName) const {
    auto width = _fileDesignSizes.find(fileName + "width");
    auto height = _fileDesignSizes.find(fileName + "height");
    // A file that was not recorded gives a size of 0 by 0 rather than an error.
    if (width == _fileDesignSizes.end() || height == _fileDesignSizes.end()) return ember::Size(0, 0);
    return ember::Size(width->second.asFloat(), height->second.asFloat());
}

// Names not listed pass through unchanged, so current class names can be given as well as old
// ones.
std::string GUIReader::mapLegacyClassName(const std::string& name) {
    if (name == "Panel") return "Layout";
    if (name == "TextArea" || name == "Label") return "Text";
    if (name == "TextButton") return "Button";
    if (name == "LabelAtlas") return "TextAtlas";
    if (name == "LabelBMFont") return "TextBMFont";
    return name;
}

ember::ui::Widget* GUIReader::createWidgetByClassName(const std::string& name) {
    ember::Ref* object = ember::ObjectFactory::getInstance()->createObject(mapLegacyClassName(name));
    // The cast yields null both for a name the factory does not know and for an object that is not
    // a widget, so callers have to check the result.
    return dynamic_cast<ember::ui::Widget*>(object);
}

// The old name is mapped first: "Panel" becomes "Layout" and then "LayoutReader".
std::string GUIReader::readerClassNameFor(const std::string& name) { return mapLegacyClassName(name) + "Reader"; }

// Finds the reader from the widget's runtime type, and the first cast that succeeds decides. Where
// one widget class derives from another, the derived one has to be tested earlier, or its widgets
// would get the base class's reader. A widget that matches none gets "WidgetReader", and null
// gives an empty name.
std::string GUIReader::readerClassNameForWidget(ember::ui::Widget* widget) {
    using namespace ember::ui;
    if (!widget) return "";
    if (dynamic_cast<Button*>(widget)) return "ButtonReader";
    if (dynamic_cast<CheckBox*>(widget)) return "CheckBoxReader";
    if (dynamic_cast<ImageView*>(widget)) return "ImageViewReader";
    if (dynamic_cast<TextAtlas*>(widget)) return "TextAtlasReader";
    if (dynamic_cast<TextBMFont*>(widget)) return "TextBMFontReader";
    if (dynamic_cast<Text*>(widget)) return "TextReader";
    if (dynamic_cast<LoadingBar*>(widget)) return "LoadingBarReader";
    if (dynamic_cast<Slider*>(widget)) return "SliderReader";
    if (dynamic_cast<TextField*>(widget)) return "TextFieldReader";
    if (dynamic_cast<ListView*>(widget)) return "ListViewReader";
    if (dynamic_cast<PageView*>(widget)) return "PageViewReader";
    if (dynamic_cast<ScrollView*>(widget)) return "ScrollViewReader";
    if (dynamic_cast<Layout*>(widget)) return "LayoutReader";
    return "WidgetReader";
}

WidgetReaderProtocol* GUIReader::createReaderByClassName(const std::string& readerName) {
    // Null when the name is unknown or the created object does not implement the protocol.
    return dynamic_cast<WidgetReaderProtocol*>(ember::ObjectFactory::getInstance()->createObject(readerName));
}

// Registering a class name again replaces its handler. The object is stored without a retain, so
// the caller must keep it alive for as long as the handler may be called.
void GUIReader::registerTypeAndCallBack(const std::string& className, ember::Ref* object, SEL_ParseEvent callback) {
    _handlerObjects[className] = object;
    _handlerFunctions[className] = callback;
}

void GUIReader::applyCustomHandler(const std::string& className, ember::ui::Widget* widget,
                                   const rapidjson::Value& options) {
    auto object = _handlerObjects.find(className);
    auto function = _handlerFunctions.find(className);
    if (object == _handlerObjects.end() || function == _handlerFunctions.end()) return;
    if (object->second && function->second) (object->second->*(function->second))(className, widget, options);
}

ember::ui::Widget* GUIReader::widgetFromJsonFile(const std::string& fileName) {
    const size_t slash = fileName.rfind('/');
    // The slash is kept: "ui/menu/main.json" gives "ui/menu/", and a bare file name gives an empty
    // directory.
    const std::string directory = slash == std::string::npos ? std::string() : fileName.substr(0, slash + 1);
    setLayoutDirectory(directory);

    const std::string text = ember::FileUtils::getInstance()->getStringFromFile(fileName);
    rapidjson::Document document;
    document.Parse(text.c_str());
    if (document.HasParseError() || !document.IsObject()) {
        if (!text.empty()) ember::log("GUIReader: %s is not a JSON layout", fileName.c_str());
        // Parsing failed or the top level is no object. An empty object takes its place, so the
        // member lookup below and the properties reader still get the kind of value they expect.
        // An empty text gets here too, but without the log line.
        document.SetObject();
    }

    // A missing version, or one that is not a string, stays 0 and leads to the older reader.
    int version = 0;
    auto member = document.FindMember("version");
    if (member != document.MemberEnd() && member->value.IsString())
        version = versionToInteger(member->value.GetString());
    // The casts give both branches one type, which the conditional operator needs.
    WidgetPropertiesReader* reader = version >= kFirstNewReaderVersion
                                         ? static_cast<WidgetPropertiesReader*>(new WidgetPropertiesReader0300())
                                         : static_cast<WidgetPropertiesReader*>(new WidgetPropertiesReader0250());
    ember::ui::Widget* root = reader->buildLayout(document, directory, fileName);
    // Drops the reference from new; the reader serves a single build.
    reader->release();
    return root;
}

} // namespace studio
