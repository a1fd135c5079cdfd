// The JSON layout path of SceneLoader: the loader tables, the node walk and the loaders.
#include <algorithm>

#include <rapidjson/document.h>

#include "ember/core/Log.h"
#include "ember/core/ObjectFactory.h"
#include "ember/editor-support/layout-loader/ActionTimelineCache.h"
#include "ember/editor-support/layout-loader/ActionTimelineData.h"
#include "ember/editor-support/layout-loader/ComAudio.h"
#include "ember/editor-support/layout-loader/JsonDictionaryHelper.h"
#include "ember/editor-support/layout-loader/SceneLoader.h"
#include "ember/editor-support/layout-loader/WidgetReader.h"
#include "ember/platform/FileUtils.h"
#include "ember/scene/Sprite.h"
#include "ember/scene/SpriteFrameCache.h"
#include "ember/text-tilemap-particles/ParticleSystemQuad.h"
#include "ember/text-tilemap-particles/TMXTiledMap.h"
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
#include "ember/widgets/Widget.h"

namespace ember {

namespace {

// The widget classes a JSON layout names, old editor names among them.
const char* const kJsonWidgetClasses[] = {
    "LabelAtlas", "LabelBMFont", "Panel",  "Button", "CheckBox",   "ImageView", "TextAtlas", "TextBMFont", "Text",
    "LoadingBar", "TextField",   "Slider", "Layout", "ScrollView", "ListView",  "PageView",  "Widget",     "Label"};

// Deeper trees than the editor ever writes are refused instead of overflowing the stack.
constexpr int kMaxJsonDepth = 256;

studio::JsonDictionaryHelper* json() { return studio::JsonDictionaryHelper::getInstance(); }

// A missing value arrives as a null pointer, from which a std::string must not be built, so it is
// turned into an empty one here.
std::string textOf(const rapidjson::Value& object, const char* key) {
    const char* text = json()->getStringValue(object, key);
    return text ? text : std::string();
}

// The slash is kept so that file names can be appended directly: "ui/shop/Main.json" gives
// "ui/shop/", and "Main.json" gives an empty prefix.
std::string directoryOf(const std::string& filename) {
    const size_t slash = filename.find_last_of('/');
    return slash == std::string::npos ? std::string() : filename.substr(0, slash + 1);
}

} // namespace

// Fills the tables that loadNode and loadComponent search. The entries bind this loader's address,
// so it must outlive them and must not be copied or moved.
void SceneLoader::init() {
    using std::placeholders::_1;
    _nodeLoaders["Node"] = std::bind(&SceneLoader::loadSimpleNode, this, _1);
    _nodeLoaders["SubGraph"] = std::bind(&SceneLoader::loadSubGraph, this, _1);
    _nodeLoaders["Sprite"] = std::bind(&SceneLoader::loadSprite, this, _1);
    _nodeLoaders["Particle"] = std::bind(&SceneLoader::loadParticle, this, _1);
    _nodeLoaders["TMXTiledMap"] = std::bind(&SceneLoader::loadTMXTiledMap, this, _1);
    // All widget names share one loader, which learns the actual class from the "classname" in the
    // options.
    for (const char* widget : kJsonWidgetClasses) _nodeLoaders[widget] = std::bind(&SceneLoader::loadWidget, this, _1);
    _componentLoaders["ComAudio"] = std::bind(&SceneLoader::loadComAudio, this, _1);
}

// The directory must be set before the file is read: sprite sheets and sprite files are looked up
// relative to it, and the widget readers receive the same prefix.
Node* SceneLoader::createNodeFromJson(const std::string& filename) {
    _jsonPath = _recordJsonPath ? directoryOf(filename) : std::string();
    studio::WidgetReader::setFilePath(_jsonPath);
    return loadNodeWithFile(filename);
}

// Builds the tree while the file's path is on the stack that detects self-nesting. The stack is
// shared with the binary path, so a chain that mixes JSON and binary files is caught as well.
Node* SceneLoader::loadNodeWithFile(const std::string& fileName) {
    const std::string fullPath = FileUtils::getInstance()->fullPathForFilename(fileName);
    // A sub-graph that names a file being read would nest without end.
    if (!fullPath.empty() && std::find(_loadingFiles.begin(), _loadingFiles.end(), fullPath) != _loadingFiles.end()) {
        log("SceneLoader: %s nests itself; it is left out", fileName.c_str());
        return nullptr;
    }
    const std::string content = FileUtils::getInstance()->getStringFromFile(fileName);
    _loadingFiles.push_back(fullPath);
    Node* node = loadNodeWithContent(content);
    _loadingFiles.pop_back();
    // The animation is cached from the text already read, whether or not a node could be built
    // from it.
    studio::timeline::ActionTimelineCache::getInstance()->loadActionFromJson(fileName, content);
    return node;
}

Node* SceneLoader::loadNodeWithContent(const std::string& content) {
    rapidjson::Document document;
    // The iterative parser uses no call stack for nesting, so a very deep document gets through
    // parsing and is then limited by the depth count in loadNode. Empty content is a parse error
    // and gives null.
    document.Parse<rapidjson::kParseIterativeFlag>(content.c_str(), content.size());
    if (document.HasParseError() || !document.IsObject()) return nullptr;

    // The version is stored before the walk because loadNode consults it when placing children of
    // widgets.
    _jsonVersion = textOf(document, "engineVersion");
    // Sheets come before the nodes, since loadSprite looks for a cached frame first. The two
    // arrays run in parallel: entry i of "texturesPng" belongs to entry i of "textures", and an
    // entry without a plist is skipped.
    const int textures = json()->getArrayCount(document, "textures");
    for (int i = 0; i < textures; ++i) {
        const char* plist = json()->getStringValueFromArray(document, "textures", i);
        const char* png = json()->getStringValueFromArray(document, "texturesPng", i);
        if (!plist) continue;
        SpriteFrameCache::getInstance()->addSpriteFramesWithFile(_jsonPath + plist, _jsonPath + (png ? png : ""));
    }
    return loadNode(json()->getSubDictionary(document, "nodeTree"));
}

// Makes a node through the loader for its class, then adds components and children. An unknown
// class or a failed loader returns before the children are read, so the whole subtree is left out.
Node* SceneLoader::loadNode(const rapidjson::Value& node) {
    if (!node.IsObject()) return nullptr;
    const auto loader = _nodeLoaders.find(textOf(node, "classname"));
    if (loader == _nodeLoaders.end()) return nullptr;
    // The count is the number of nodes open on the current path, not the total. The top node sees
    // 0 and the 256th level sees 255, which still passes; the 257th sees 256 and is refused.
    if (_jsonDepth >= kMaxJsonDepth) {
        log("SceneLoader: JSON layout nested deeper than %d nodes; the rest is left out", kMaxJsonDepth);
        return nullptr;
    }

    const rapidjson::Value& options = json()->getSubDictionary(node, "options");
    // Raised before the loader runs, because a sub-graph loader re-enters loadNode for another
    // file, whose nodes count on top of this path. Each return after this point has to lower it
    // again.
    ++_jsonDepth;
    Node* result = loader->second(options);
    if (!result) {
        --_jsonDepth;
        return nullptr;
    }

    // Components are listed inside the options, while children sit beside the options in the node
    // itself.
    const int components = json()->getArrayCount(options, "components");
    for (int i = 0; i < components; ++i) {
        if (Component* component = loadComponent(json()->getDictionaryFromArray(options, "components", i)))
            result->addComponent(component);
    }

    const int children = json()->getArrayCount(node, "children");
    for (int i = 0; i < children; ++i) {
        Node* child = loadNode(json()->getDictionaryFromArray(node, "children", i));
        if (!child) continue;
        // Page and list views take children through their own calls and skip the anchor shift
        // below. A child of the wrong kind is not attached, along with everything built under it.
        if (auto* pageView = dynamic_cast<ui::PageView*>(result)) {
            if (auto* page = dynamic_cast<ui::Layout*>(child)) pageView->addPage(page);
            continue;
        }
        if (auto* listView = dynamic_cast<ui::ListView*>(result)) {
            if (auto* item = dynamic_cast<ui::Widget*>(child)) listView->pushBackCustomItem(item);
            continue;
        }
        // Both casts must succeed for the shift, so a plain node under a widget, or a widget under
        // a plain node, keeps its position as written.
        auto* widgetChild = dynamic_cast<ui::Widget*>(child);
        auto* widgetParent = dynamic_cast<ui::Widget*>(result);
        // Files before "3.x" placed a widget's children from its anchor, not its corner.
        if (_jsonVersion != "3.x" && widgetChild && widgetParent && !dynamic_cast<ui::Layout*>(widgetParent)) {
            // The version must equal "3.x" exactly to avoid the shift; a file with no version is
            // treated as old. A Layout parent is exempt.
            const Vec2& anchor = widgetParent->getAnchorPoint();
            if (widgetChild->getPositionType() == ui::Widget::PositionType::PERCENT) {
                // The anchor is a fraction of the parent, so it adds directly to a percent
                // position: (0.1, 0.2) with anchor (0.5, 0.5) becomes (0.6, 0.7). The absolute
                // position is moved by the same anchor in points.
                widgetChild->setPositionPercent(widgetChild->getPositionPercent() + anchor);
                widgetChild->setPosition(widgetChild->getPosition() + widgetParent->getAnchorPointInPoints());
            } else {
                const Size& size = widgetParent->getContentSize();
                // For a 200 by 100 parent with anchor (0.5, 0.5) the shift is (100, 50), so a
                // child written at (10, -20) ends at (110, 30).
                widgetChild->setPosition(widgetChild->getPosition() +
                                         Vec2(size.width * anchor.x, size.height * anchor.y));
            }
        }
        result->addChild(child);
    }
    --_jsonDepth;
    return result;
}

// Hands the whole dictionary to the loader for its type. An unknown type gives null, which
// loadNode skips without dropping the node.
Component* SceneLoader::loadComponent(const rapidjson::Value& component) {
    const auto loader = _componentLoaders.find(textOf(component, "componentType"));
    return loader == _componentLoaders.end() ? nullptr : loader->second(component);
}

// Applies the common keys to a node that may already carry values. Most setters run only when the
// value differs from its default, so defaults do not overwrite what the node has: a sub-graph root
// placed at (50, 0) stays there if the outer options hold x and y of 0.
void SceneLoader::initNode(Node* node, const rapidjson::Value& options) {
    auto* helper = json();
    const float x = helper->getFloatValue(options, "x");
    const float y = helper->getFloatValue(options, "y");
    const float scaleX = helper->getFloatValue(options, "scaleX", 1);
    const float scaleY = helper->getFloatValue(options, "scaleY", 1);
    const float rotation = helper->getFloatValue(options, "rotation");
    const float rotationSkewX = helper->getFloatValue(options, "rotationSkewX");
    const float rotationSkewY = helper->getFloatValue(options, "rotationSkewY");
    const float skewX = helper->getFloatValue(options, "skewX");
    const float skewY = helper->getFloatValue(options, "skewY");
    const float anchorX = helper->getFloatValue(options, "anchorPointX", 0.5f);
    const float anchorY = helper->getFloatValue(options, "anchorPointY", 0.5f);
    const float width = helper->getFloatValue(options, "width");
    const float height = helper->getFloatValue(options, "height");
    const int zOrder = helper->getIntValue(options, "ZOrder");
    const bool visible = helper->getBooleanValue(options, "visible");
    // The casts keep only the low eight bits, so values are expected in 0 to 255: 300 would become
    // 44.
    const auto opacity = static_cast<uint8_t>(helper->getIntValue(options, "opacity", 255));
    const auto red = static_cast<uint8_t>(helper->getIntValue(options, "colorR", 255));
    const auto green = static_cast<uint8_t>(helper->getIntValue(options, "colorG", 255));
    const auto blue = static_cast<uint8_t>(helper->getIntValue(options, "colorB", 255));
    const int tag = helper->getIntValue(options, "tag");
    const int actionTag = helper->getIntValue(options, "actionTag");

    if (x != 0 || y != 0) node->setPosition(x, y);
    if (scaleX != 1) node->setScaleX(scaleX);
    if (scaleY != 1) node->setScaleY(scaleY);
    if (rotation != 0) node->setRotation(rotation);
    if (rotationSkewX != 0) node->setRotationSkewX(rotationSkewX);
    if (rotationSkewY != 0) node->setRotationSkewY(rotationSkewY);
    if (skewX != 0) node->setSkewX(skewX);
    if (skewY != 0) node->setSkewY(skewY);
    // Anchor and size are set as pairs: if one part differs from the default, both are written. A
    // width of 40 with height 0 gives the size (40, 0), while 0 and 0 leave a sprite the size it
    // already has.
    if (anchorX != 0.5f || anchorY != 0.5f) node->setAnchorPoint(Vec2(anchorX, anchorY));
    if (width != 0 || height != 0) node->setContentSize(Size(width, height));
    if (zOrder != 0) node->setLocalZOrder(zOrder);
    // The editor writes "visible" only for shown nodes: without it a node is hidden.
    if (!visible) node->setVisible(false);
    if (opacity != 255) node->setOpacity(opacity);
    if (red != 255 || green != 255 || blue != 255) node->setColor(Color3B(red, green, blue));
    // Unlike the values above, the tag and the timeline data are written every time, so on a
    // sub-graph they replace those of the nested root.
    node->setTag(tag);
    node->setUserObject(studio::timeline::ActionTimelineData::create(actionTag));
}

Node* SceneLoader::loadSimpleNode(const rapidjson::Value& options) {
    Node* node = Node::create();
    if (node) initNode(node, options);
    return node;
}

// The file goes through createNode, so its extension decides and a JSON layout can nest a binary
// one. With no name a plain node is made; with a name that cannot be built the result is null and
// loadNode leaves the node out.
Node* SceneLoader::loadSubGraph(const rapidjson::Value& options) {
    const std::string fileName = textOf(options, "fileName");
    Node* node = fileName.empty() ? Node::create() : createNode(fileName);
    if (node) initNode(node, options);
    return node;
}

Node* SceneLoader::loadSprite(const rapidjson::Value& options) {
    Sprite* sprite = nullptr;
    if (const char* fileName = json()->getStringValue(options, "fileName")) {
        // The bare name is tried as a cached frame first; only if there is none is it taken as a
        // file next to the layout, with the directory in front.
        if (SpriteFrame* frame = SpriteFrameCache::getInstance()->getSpriteFrameByName(fileName))
            sprite = Sprite::createWithSpriteFrame(frame);
        else
            sprite = Sprite::create(_jsonPath + fileName);
    }
    // An image that cannot be loaded leaves an empty sprite, so that the node's options and
    // children still have something to attach to.
    if (!sprite) sprite = Sprite::create();
    if (!sprite) return nullptr;
    initNode(sprite, options);
    if (json()->getBooleanValue(options, "flipX")) sprite->setFlippedX(true);
    if (json()->getBooleanValue(options, "flipY")) sprite->setFlippedY(true);
    return sprite;
}

// Here a failed create leaves the node out together with its children; no plain node replaces it.
Node* SceneLoader::loadParticle(const rapidjson::Value& options) {
    ParticleSystemQuad* particles = ParticleSystemQuad::create(textOf(options, "plistFile"));
    if (!particles) return nullptr;
    // Set after create, so the layout's count overrides the one from the property list.
    particles->setTotalParticles(json()->getIntValue(options, "particleNum"));
    initNode(particles, options);
    return particles;
}

Node* SceneLoader::loadTMXTiledMap(const rapidjson::Value& options) {
    const std::string tmxFile = textOf(options, "tmxFile");
    const std::string tmxString = textOf(options, "tmxString");
    const std::string resourcePath = textOf(options, "resourcePath");
    // The map keeps its own position and size: no common keys for it.
    if (!tmxFile.empty()) return TMXTiledMap::create(tmxFile);
    if (!tmxString.empty() && !resourcePath.empty()) return TMXTiledMap::createWithXML(tmxString, resourcePath);
    return nullptr;
}

// Makes a widget and the reader that sets its properties; both must exist, or the node is left
// out. The class name is read from the options here, not from the node entry that loadNode used to
// find this loader.
Node* SceneLoader::loadWidget(const rapidjson::Value& options) {
    const char* classname = json()->getStringValue(options, "classname");
    if (!classname) return nullptr;
    ObjectFactory* factory = ObjectFactory::getInstance();

    ui::Widget* widget = nullptr;
    studio::WidgetReaderProtocol* reader = nullptr;
    // The built-in names are tested first, as that is a plain list search, while the custom test
    // has to create an object.
    if (isWidget(classname)) {
        // Old names are mapped before the factory is asked: "Panel" creates a "Layout" and a
        // "LayoutReader".
        const std::string name = getGUIClassName(classname);
        widget = dynamic_cast<ui::Widget*>(factory->createObject(name));
        reader = dynamic_cast<studio::WidgetReaderProtocol*>(factory->createObject(name + "Reader"));
        if (!widget || !reader) return nullptr;
        reader->setPropsFromJsonDictionary(widget, options);
    } else if (isCustomWidget(classname)) {
        widget = dynamic_cast<ui::Widget*>(factory->createObject(classname));
        // A custom class has no reader of its own in this path: the one for its nearest built-in
        // type is used. A null widget yields an empty reader name, and the check below ends the
        // attempt.
        reader = dynamic_cast<studio::WidgetReaderProtocol*>(factory->createObject(getWidgetReaderClassName(widget)));
        if (!widget || !reader) return nullptr;
        reader->setPropsFromJsonDictionary(widget, options);
        // Custom properties come after the reader's, so the hook finds a widget whose ordinary
        // properties are already set.
        applyCustomProperty(classname, widget, options);
    } else {
        return nullptr;
    }

    // Widgets do not pass through initNode, so rotation skew, skew and the action tag are applied
    // here for built-in and custom classes alike.
    const float rotationSkewX = json()->getFloatValue(options, "rotationSkewX");
    const float rotationSkewY = json()->getFloatValue(options, "rotationSkewY");
    const float skewX = json()->getFloatValue(options, "skewX");
    const float skewY = json()->getFloatValue(options, "skewY");
    if (rotationSkewX != 0) widget->setRotationSkewX(rotationSkewX);
    if (rotationSkewY != 0) widget->setRotationSkewY(rotationSkewY);
    if (skewX != 0) widget->setSkewX(skewX);
    if (skewY != 0) widget->setSkewY(skewY);
    widget->setUserObject(studio::timeline::ActionTimelineData::create(json()->getIntValue(options, "actionTag")));
    return widget;
}

void SceneLoader::applyCustomProperty(const std::string& className, ui::Widget* widget,
                                      const rapidjson::Value& options) {
    // The property is JSON stored as a string inside the layout, so it needs a parse of its own.
    // Missing or malformed text is replaced by an empty object; valid text is passed on whatever
    // its kind, so "5" reaches the hook as a number.
    const std::string text = textOf(options, "customProperty");
    rapidjson::Document custom;
    if (text.empty() || custom.Parse(text.c_str(), text.size()).HasParseError()) {
        if (!text.empty()) log("SceneLoader: the custom property of a %s is not JSON", className.c_str());
        custom.SetObject();
    }
    if (!_customWidgetHook) {
        log("SceneLoader: no custom-widget hook for a %s", className.c_str());
        return;
    }
    // The parsed document is local to this call, so the hook must copy whatever it wants to keep.
    _customWidgetHook(className, widget, custom);
}

// The component takes its name from the layout, whereas the binary path gives it the fixed
// ComAudio::COMPONENT_NAME.
Component* SceneLoader::loadComAudio(const rapidjson::Value& options) {
    studio::ComAudio* audio = studio::ComAudio::create();
    if (!audio) return nullptr;
    audio->setName(textOf(options, "componentName"));
    audio->setEnabled(json()->getBooleanValue(options, "componentEnabled"));
    audio->setFile(textOf(options, "comAudioFilePath"));
    audio->setLoop(json()->getBooleanValue(options, "comAudioloop"));
    return audio;
}

// The comparison is by content, because one side is a std::string, and it is exact: "panel" does
// not match "Panel".
bool SceneLoader::isWidget(const std::string& type) const {
    return std::find(std::begin(kJsonWidgetClasses), std::end(kJsonWidgetClasses), type) !=
           std::end(kJsonWidgetClasses);
}

// The answer comes from creating an object of that class, so loadWidget constructs a custom widget
// twice: once for this test and once for use.
bool SceneLoader::isCustomWidget(const std::string& type) const {
    // The probe is autoreleased by its create function; the pool takes it.
    return dynamic_cast<ui::Widget*>(ObjectFactory::getInstance()->createObject(type)) != nullptr;
}

// The first cast that succeeds decides, so a class has to be tested before any of its bases. A new
// test for a derived widget belongs above that of its base, or the base's reader would be chosen.
// A null widget gives an empty name.
std::string SceneLoader::getWidgetReaderClassName(ui::Widget* widget) {
    if (!widget) return std::string();
    if (dynamic_cast<ui::Button*>(widget)) return "ButtonReader";
    if (dynamic_cast<ui::CheckBox*>(widget)) return "CheckBoxReader";
    if (dynamic_cast<ui::ImageView*>(widget)) return "ImageViewReader";
    if (dynamic_cast<ui::TextAtlas*>(widget)) return "TextAtlasReader";
    if (dynamic_cast<ui::TextBMFont*>(widget)) return "TextBMFontReader";
    if (dynamic_cast<ui::Text*>(widget)) return "TextReader";
    if (dynamic_cast<ui::LoadingBar*>(widget)) return "LoadingBarReader";
    if (dynamic_cast<ui::Slider*>(widget)) return "SliderReader";
    if (dynamic_cast<ui::TextField*>(widget)) return "TextFieldReader";
    if (dynamic_cast<ui::ListView*>(widget)) return "ListViewReader";
    if (dynamic_cast<ui::PageView*>(widget)) return "PageViewReader";
    if (dynamic_cast<ui::ScrollView*>(widget)) return "ScrollViewReader";
    if (dynamic_cast<ui::Layout*>(widget)) return "LayoutReader";
    // A widget of none of these types gets the base reader.
    return "WidgetReader";
}

} // namespace ember
