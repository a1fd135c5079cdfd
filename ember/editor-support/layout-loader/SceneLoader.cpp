
/*
 * Builds node trees from binary layouts and sends JSON ones to the JSON half of the same class. A
 * binary file is read whole, verified, has its sprite sheets loaded, and is then built recursively
 * from the top node down, each class name selecting the reader that makes the node. Three pieces
 * of state span the recursion: the stack of files being built, which stops a layout from nesting
 * itself, and the stack of callback handlers with its current top, which decides where a widget's
 * callbacks are looked up. Verification has to come before building, because the tables are read
 * in place.
 */
#include "ember/core/Data.h"
#include "ember/director/Director.h"
#include "ember/core/Log.h"
#include "ember/core/ObjectFactory.h"
#include "ember/editor-support/layout-loader/ActionTimeline.h"
#include "ember/editor-support/layout-loader/ActionTimelineCache.h"
#include "ember/editor-support/layout-loader/ComAudio.h"
#include "ember/editor-support/layout-loader/ComAudioReader.h"
#include "ember/editor-support/layout-loader/ComExtensionData.h"
#include "ember/editor-support/layout-loader/LayoutReaderTable.h"
#include "ember/editor-support/layout-loader/NodeReader.h"
#include "ember/editor-support/layout-loader/NodeReaderProtocol.h"
#include "ember/editor-support/layout-loader/ProjectNodeReader.h"
#include "ember/editor-support/layout-loader/SceneLoader.h"
#include "ember/editor-support/layout-loader/WidgetCallBackHandlerProtocol.h"
#include "ember/editor-support/layout-loader/WidgetReader.h"
#include "ember/editor-support/layout-loader/schema/Layout_generated.h"
#include "ember/editor-support/layout-loader/schema/NodeOptions_generated.h"
#include <algorithm>
#include "ember/platform/FileUtils.h"
#include "ember/scene/Node.h"
#include "ember/scene/SpriteFrameCache.h"
#include "ember/widgets/Helper.h"
#include "ember/widgets/Layout.h"
#include "ember/widgets/ListView.h"
#include "ember/widgets/PageView.h"
#include "ember/widgets/Widget.h"
#include "ember/widgets/WidgetClasses.h"

namespace ember {

namespace {

SceneLoader* s_sharedLoader = nullptr;

// Nested tables count towards the depth: leave room for deep but honest trees.
constexpr flatbuffers::uoffset_t kMaxTableDepth = 256;

// A name without a dot is returned whole, so a file called just "lyb" counts as binary. The
// comparison made by the callers is case-sensitive: "Main.LYB" matches nothing.
std::string extensionOf(const std::string& filename) {
    const size_t dot = filename.find_last_of('.');
    return dot == std::string::npos ? filename : filename.substr(dot + 1);
}

// A string field left out of a FlatBuffers table reads as null; here it becomes an empty string,
// so callers test only for empty.
std::string stringOf(const flatbuffers::String* text) { return text ? text->str() : std::string(); }

const flatbuffers::Table* optionsDataOf(const studio::LybNodeTree* nodeTree) {
    const studio::LybOptions* options = nodeTree->options();
    return options ? reinterpret_cast<const flatbuffers::Table*>(options->data()) : nullptr;
}

// A custom class name replaces the plain one, and either goes through the old-name mapping:
// "Panel" becomes "Layout" and then "LayoutReader". Verifying and building both call this, so they
// settle on the same reader.
std::string readerClassOf(const studio::LybNodeTree* nodeTree) {
    std::string classname = stringOf(nodeTree->classname());
    const std::string custom = stringOf(nodeTree->customClassName());
    if (!custom.empty()) classname = custom;
    return SceneLoader::getGUIClassName(classname) + "Reader";
}

// Null also when the object made does not implement the reader protocol.
studio::NodeReaderProtocol* readerNamed(const std::string& name) {
    return dynamic_cast<studio::NodeReaderProtocol*>(ObjectFactory::getInstance()->createObject(name));
}

} // namespace

// The lookup of "NodeReader" stands for the whole set of registrations: if that one is gone, all
// of them are made again. The loader's own tables are filled by init once, as they live in the
// loader and not in the factory.
SceneLoader* SceneLoader::getInstance() {
    if (!s_sharedLoader) {
        s_sharedLoader = new SceneLoader();
        s_sharedLoader->init();
    } else if (!ObjectFactory::getInstance()->createObject("NodeReader")) {
        // The director takes the class factory down with it; a new one starts empty.
        s_sharedLoader->registerReaders();
    }
    return s_sharedLoader;
}

SceneLoader::SceneLoader() {
    _nodeLoaders.max_load_factor(1.0f);
    _componentLoaders.max_load_factor(1.0f);
    registerReaders();
}

// Kept apart from init because it must be repeated for each new class factory.
void SceneLoader::registerReaders() {
    const std::vector<std::string> missing = LayoutReaderTable::registerAll();
    if (!missing.empty()) {
        std::string names;
        for (const std::string& name : missing) names += (names.empty() ? "" : ", ") + name;
        log("SceneLoader: no reader is linked for %s", names.c_str());
    }

    // The base of the widget readers, which the JSON path falls back to.
    ObjectFactory::ClassInfo("WidgetReader", &studio::WidgetReader::createInstance);
    // JSON layouts make their widgets by class name.
    ui::registerWidgetClasses();

    ObjectFactory::ClassInfo("ComExtensionData", &studio::ComExtensionData::createInstance);
    ObjectFactory::ClassInfo("ComAudio", &studio::ComAudio::createInstance);
}

// Maps old editor names to present class names; others pass through unchanged. The result serves
// both as a widget class and as the stem of a reader name, so "LabelAtlas" leads to "TextAtlas"
// and "TextAtlasReader".
std::string SceneLoader::getGUIClassName(const std::string& name) {
    if (name == "Panel") return "Layout";
    if (name == "TextArea") return "Text";
    if (name == "TextButton") return "Button";
    if (name == "Label") return "Text";
    if (name == "LabelAtlas") return "TextAtlas";
    if (name == "LabelBMFont") return "TextBMFont";
    return name;
}

Node* SceneLoader::createNode(const std::string& filename) {
    const std::string extension = extensionOf(filename);
    if (extension == "lyb") return createNodeWithFlatBuffersFile(filename);
    if (extension == "json" || extension == "ExportJson") return createNodeFromJson(filename);
    return nullptr;
}

// The size has to be set before doLayout, which arranges the children for the size the node has at
// that moment.
Node* SceneLoader::createNodeWithVisibleSize(const std::string& filename) {
    Node* node = createNode(filename);
    if (node) {
        node->setContentSize(Director::getInstance()->getVisibleSize());
        ui::Helper::doLayout(node);
    }
    return node;
}

studio::timeline::ActionTimeline* SceneLoader::createTimeline(const Data& data, const std::string& filename) {
    const std::string extension = extensionOf(filename);
    auto* cache = studio::timeline::ActionTimelineCache::getInstance();
    if (extension == "lyb") return cache->createActionFromBinary(data, filename);
    if (extension == "json" || extension == "ExportJson") {
        const char* text = reinterpret_cast<const char*>(data.getBytes());
        // The text is built from pointer and length, so the bytes need no terminating zero; null
        // data becomes an empty string without touching the pointer.
        const std::string content = data.isNull() ? std::string() : std::string(text, size_t(data.getSize()));
        return cache->createActionFromJson(filename, content);
    }
    return nullptr;
}

// The inner function leaves a root that is a callback handler on the stack; this wrapper takes it
// off once the tree is complete. Callers of nodeWithFlatBuffersFile itself get no such cleanup.
Node* SceneLoader::createNodeWithFlatBuffersFile(const std::string& filename, const ChildCallback& callback) {
    Node* node = nodeWithFlatBuffersFile(filename, callback);
    popCallbackHandlerFor(node);
    return node;
}

Node* SceneLoader::nodeWithFlatBuffersFile(const std::string& filename, const ChildCallback& callback) {
    const std::string fullPath = FileUtils::getInstance()->fullPathForFilename(filename);
    if (fullPath.empty()) {
        logFileFault(filename, "SceneLoader: %s: no such layout", filename.c_str());
        return nullptr;
    }
    Data data = FileUtils::getInstance()->getDataFromFile(fullPath);
    if (data.isNull()) {
        logFileFault(fullPath, "SceneLoader: %s is empty or unreadable", fullPath.c_str());
        return nullptr;
    }
    // While the path is on the stack, nestedLayout can recognise a layout that leads back to this
    // file, and nodeWithBuffer names its faults by it. The data lives until the build ends, as the
    // tables point into its bytes.
    _loadingFiles.push_back(fullPath);
    Node* node = nodeWithBuffer(data.getBytes(), static_cast<size_t>(data.getSize()), filename, callback);
    _loadingFiles.pop_back();
    return node;
}

// For a nested layout the caller has already pushed the file's path, so the name "layout buffer"
// shows up in the log only for data that belongs to no file being loaded.
Node* SceneLoader::createNode(const Data& data, const ChildCallback& callback) {
    if (data.isNull()) return nullptr;
    Node* node = nodeWithBuffer(data.getBytes(), static_cast<size_t>(data.getSize()), "layout buffer", callback);
    popCallbackHandlerFor(node);
    return node;
}

Node* SceneLoader::nodeWithBuffer(const unsigned char* bytes, size_t size, const std::string& source,
                                  const ChildCallback& callback) {
    // A layout read from a file is named by its path, once however often it is asked for.
    const bool fromFile = !_loadingFiles.empty();
    const std::string named = fromFile ? _loadingFiles.back() : source;
    auto refuse = [&](const char* why) -> Node* {
        if (fromFile)
            logFileFault(named, "SceneLoader: %s %s", named.c_str(), why);
        else
            log("SceneLoader: %s %s", named.c_str(), why);
        return nullptr;
    };
    // An empty buffer handed in directly gives null without a log line; one that came from a file
    // is reported.
    if (!bytes || size == 0) return fromFile ? refuse("is empty") : nullptr;
    // Files are read in place, so every offset that will be followed is checked first.
    flatbuffers::Verifier verifier(bytes, size, kMaxTableDepth);
    // This checks the buffer by its root type. The option tables are cast to a type that depends
    // on the class name, so verifyNodeTree checks them separately with the same verifier.
    if (!verifier.VerifyBuffer<studio::LybParseBinary>(nullptr))
        return refuse("is not a valid binary layout (truncated or corrupt)");
    auto* root = flatbuffers::GetRoot<studio::LybParseBinary>(bytes);
    if (!verifyNodeTree(verifier, root->nodeTree())) return refuse("holds a malformed node option table");

    // Sheets are loaded only after both checks, so a refused layout adds no frames to the cache,
    // and before the build, so the frames are there when readers ask for them.
    if (auto* textures = root->textures()) {
        for (const flatbuffers::String* plist : *textures)
            if (plist) SpriteFrameCache::getInstance()->addSpriteFramesWithFile(plist->str());
    }
    return nodeWithFlatBuffers(root->nodeTree(), callback);
}

// Follows the same choices as nodeWithFlatBuffers: two class names handled directly, the rest by
// reader. Keep the two in step, since a table cast to one type when building must have been
// verified as that type here.
bool SceneLoader::verifyNodeTree(flatbuffers::Verifier& verifier, const studio::LybNodeTree* nodeTree) {
    if (!nodeTree) return true;
    const std::string classname = stringOf(nodeTree->classname());
    const flatbuffers::Table* data = optionsDataOf(nodeTree);
    // Such nodes are left out with their subtree, which is then never read.
    if (classname.empty() || !data) return true;

    if (classname == "ProjectNode") {
        if (!studio::ProjectNodeReader::getInstance()->verifyOptions(verifier, data)) return false;
    } else if (classname == "SimpleAudio") {
        if (!studio::ComAudioReader::getInstance()->verifyOptions(verifier, data)) return false;
    } else {
        studio::NodeReaderProtocol* reader = readerNamed(readerClassOf(nodeTree));
        // Without a reader the build makes no node and returns before the children, so nothing
        // below needs checking.
        if (!reader) return true;
        if (!reader->verifyOptions(verifier, data)) return false;
    }

    if (auto* children = nodeTree->children()) {
        for (const studio::LybNodeTree* child : *children)
            if (!verifyNodeTree(verifier, child)) return false;
    }
    return true;
}

Node* SceneLoader::nodeWithFlatBuffers(const studio::LybNodeTree* nodeTree) {
    return nodeWithFlatBuffers(nodeTree, nullptr);
}

// Gives null for a name that is empty, not found, already being built or unreadable; the caller
// then substitutes a plain node. innerAction is written only on success, so the caller must set it
// to null first.
Node* SceneLoader::nestedLayout(const std::string& fileName, const ChildCallback& callback,
                                studio::timeline::ActionTimeline** innerAction) {
    if (fileName.empty() || !FileUtils::getInstance()->isFileExist(fileName)) return nullptr;
    const std::string fullPath = FileUtils::getInstance()->fullPathForFilename(fileName);
    // A layout that nests itself, directly or through others, would recurse without end.
    if (std::find(_loadingFiles.begin(), _loadingFiles.end(), fullPath) != _loadingFiles.end()) {
        log("SceneLoader: %s nests itself; a plain node takes its place", fileName.c_str());
        return nullptr;
    }
    Data data = FileUtils::getInstance()->getDataFromFile(fullPath);
    _loadingFiles.push_back(fullPath);
    // This overload also pops the nested root's callback handler, so the widgets that follow in
    // the outer layout bind to the outer handler again.
    Node* node = createNode(data, callback);
    _loadingFiles.pop_back();
    if (node && innerAction) *innerAction = createTimeline(data, fileName);
    return node;
}

// Makes the node first, then its children. A null return drops the whole subtree, and the caller
// goes on with the next sibling. The tree must have passed verifyNodeTree, because the option data
// is cast without further checks.
Node* SceneLoader::nodeWithFlatBuffers(const studio::LybNodeTree* nodeTree, const ChildCallback& callback) {
    if (!nodeTree) return nullptr;
    const std::string classname = stringOf(nodeTree->classname());
    const flatbuffers::Table* data = optionsDataOf(nodeTree);
    if (classname.empty() || !data) return nullptr;

    Node* node = nullptr;
    if (classname == "ProjectNode") {
        auto* options = reinterpret_cast<const studio::LybProjectNodeOptions*>(data);
        studio::timeline::ActionTimeline* innerAction = nullptr;
        node = nestedLayout(stringOf(options->fileName()), callback, &innerAction);
        // A nested file that is missing or unreadable leaves a plain node in its place.
        if (!node) node = Node::create();
        // The props go on after the nested tree is built, so the outer layout's values are the
        // last ones set on the nested root.
        if (node) studio::ProjectNodeReader::getInstance()->setPropsWithFlatBuffers(node, data);
        // Attached but held at its first frame: the game decides when it plays.
        if (node && innerAction) {
            innerAction->setTimeSpeed(options->innerActionSpeed());
            node->runAction(innerAction);
            innerAction->gotoFrameAndPause(0);
        }
    } else if (classname == "SimpleAudio") {
        node = Node::create();
        studio::ComAudioReader* reader = studio::ComAudioReader::getInstance();
        // If no audio component can be made, the plain node stays in the tree and still receives
        // its children.
        studio::ComAudio* audio = node ? reader->createComAudioWithFlatBuffers(data) : nullptr;
        if (audio) {
            audio->setName(studio::ComAudio::COMPONENT_NAME);
            node->addComponent(audio);
            reader->setPropsWithFlatBuffers(node, data);
        }
    } else {
        if (studio::NodeReaderProtocol* reader = readerNamed(readerClassOf(nodeTree))) {
            node = reader->createNodeWithFlatBuffers(data);
            // A widget is bound before it may become the handler itself, so a widget that is also
            // a handler has its own callback looked up in the enclosing one. Its children are
            // built afterwards and look theirs up in it.
            if (auto* widget = dynamic_cast<ui::Widget*>(node))
                bindCallback(widget->getCallbackName(), widget->getCallbackType(), widget, _callbackHandler);
            if (dynamic_cast<studio::WidgetCallBackHandlerProtocol*>(node)) {
                _callbackHandlerStack.pushBack(node);
                _callbackHandler = node;
            }
        }
    }
    if (!node) return nullptr;

    if (auto* children = nodeTree->children()) {
        for (const studio::LybNodeTree* entry : *children) {
            // The child comes back with its subtree complete, so the callback hears of
            // grandchildren before it hears of their parent.
            Node* child = nodeWithFlatBuffers(entry, callback);
            if (!child) continue;
            // A page view takes only Layout children and a list view only widgets; a child of
            // another kind is not attached.
            if (auto* pageView = dynamic_cast<ui::PageView*>(node)) {
                if (auto* page = dynamic_cast<ui::Layout*>(child)) pageView->addPage(page);
            } else if (auto* listView = dynamic_cast<ui::ListView*>(node)) {
                if (auto* item = dynamic_cast<ui::Widget*>(child)) listView->pushBackCustomItem(item);
            } else {
                node->addChild(child);
            }
            if (callback) callback(child);
        }
    }
    return node;
}

// Undoes the push made for a root that is a handler; for other roots it does nothing. With A and B
// on the stack and B as root, B is removed and A becomes current again; after the last one the
// handler is null.
void SceneLoader::popCallbackHandlerFor(Node* root) {
    if (!root || !dynamic_cast<studio::WidgetCallBackHandlerProtocol*>(root)) return;
    if (!_callbackHandlerStack.empty()) _callbackHandlerStack.popBack();
    _callbackHandler = _callbackHandlerStack.empty() ? nullptr : _callbackHandlerStack.back();
}

// Looks the name up in the handler and installs what it returns. A false result means nothing was
// installed: no handler, no sender, an empty name, an unknown type, or a name the handler does not
// know. A "Click" widget named "onClose" asks clickCallbackFor("onClose") and gets a click
// listener.
bool SceneLoader::bindCallback(const std::string& callbackName, const std::string& callbackType, ui::Widget* sender,
                               Node* handler) {
    auto* protocol = dynamic_cast<studio::WidgetCallBackHandlerProtocol*>(handler);
    if (!protocol || !sender || callbackName.empty()) return false;

    if (callbackType == "Click") {
        auto callback = protocol->clickCallbackFor(callbackName);
        if (!callback) return false;
        sender->addClickEventListener(callback);
        return true;
    }
    if (callbackType == "Touch") {
        auto callback = protocol->touchCallbackFor(callbackName);
        if (!callback) return false;
        sender->addTouchEventListener(callback);
        return true;
    }
    if (callbackType == "Event") {
        auto callback = protocol->eventCallbackFor(callbackName);
        if (!callback) return false;
        sender->addWidgetEventListener(callback);
        return true;
    }
    return false;
}

} // namespace ember
