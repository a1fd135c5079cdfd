#pragma once

#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include <rapidjson/fwd.h>

#include "ember/core/Vector.h"
#include "ember/scene/Node.h"

namespace flatbuffers {
class Verifier;
}

namespace studio {
struct LybNodeTree;
namespace timeline {
class ActionTimeline;
}
} // namespace studio

namespace ember {

class Component;
class Data;

namespace ui {
class Widget;
}

// Builds node trees from the layout files of the UI editor. Each node of a binary file
// is made by the reader registered under its class name followed by "Reader".
class SceneLoader {
public:
    using NodeLoader = std::function<Node*(const rapidjson::Value&)>;
    using ComponentLoader = std::function<Component*(const rapidjson::Value&)>;
    // Receives every child built, at every depth, never the top node.
    using ChildCallback = std::function<void(Ref*)>;
    // The legacy layout reader's parse function for a custom widget of a JSON layout:
    // the class name, the widget and its parsed "customProperty".
    using CustomWidgetHook =
        std::function<void(const std::string& className, ui::Widget* widget, const rapidjson::Value& custom)>;

    static SceneLoader* getInstance();

    // Installed by the legacy layout reader, which lives above this loader.
    void setCustomWidgetHook(const CustomWidgetHook& hook) { _customWidgetHook = hook; }

    // By extension: "lyb" binary, "json" / "ExportJson" JSON, anything else null.
    Node* createNode(const std::string& filename);
    // The node fills the visible size and lays out its children.
    Node* createNodeWithVisibleSize(const std::string& filename);
    Node* createNode(const Data& data, const ChildCallback& callback);

    Node* createNodeWithFlatBuffersFile(const std::string& filename, const ChildCallback& callback = nullptr);
    Node* nodeWithFlatBuffersFile(const std::string& filename, const ChildCallback& callback);
    Node* nodeWithFlatBuffers(const studio::LybNodeTree* nodeTree, const ChildCallback& callback);
    Node* nodeWithFlatBuffers(const studio::LybNodeTree* nodeTree);

    Node* createNodeFromJson(const std::string& filename);
    Node* loadNodeWithFile(const std::string& fileName);
    Node* loadNodeWithContent(const std::string& content);
    Node* loadNode(const rapidjson::Value& json);
    Component* loadComponent(const rapidjson::Value& json);
    void initNode(Node* node, const rapidjson::Value& json);

    // The loaders of the JSON tables, each given a node's options.
    Node* loadSimpleNode(const rapidjson::Value& options);
    Node* loadSubGraph(const rapidjson::Value& options);
    Node* loadSprite(const rapidjson::Value& options);
    Node* loadParticle(const rapidjson::Value& options);
    Node* loadTMXTiledMap(const rapidjson::Value& options);
    Node* loadWidget(const rapidjson::Value& options);
    Component* loadComAudio(const rapidjson::Value& options);

    bool isWidget(const std::string& type) const;
    bool isCustomWidget(const std::string& type) const;
    static std::string getWidgetReaderClassName(ui::Widget* widget);

    // A fresh clone of the file's cached animation; null for other extensions or bad data.
    studio::timeline::ActionTimeline* createTimeline(const Data& data, const std::string& filename);

    bool bindCallback(const std::string& callbackName, const std::string& callbackType, ui::Widget* sender,
                      Node* handler);

    static std::string getGUIClassName(const std::string& name);

    // Checks a node tree of a verified buffer with the option table of every node that
    // will be built; readers whose tables hold node trees call it for those.
    bool verifyNodeTree(flatbuffers::Verifier& verifier, const studio::LybNodeTree* nodeTree);

    const std::string& getBuildId() const { return _buildId; }
    Node* getCallbackHandler() const { return _callbackHandler; }

protected:
    SceneLoader();
    void init();

private:
    // The 28 readers of LayoutReaderTable (a name no linked library provided is logged), the
    // widget classes and the components, with the current class factory.
    void registerReaders();
    Node* nodeWithBuffer(const unsigned char* bytes, size_t size, const std::string& source,
                         const ChildCallback& callback);
    Node* nestedLayout(const std::string& fileName, const ChildCallback& callback,
                       studio::timeline::ActionTimeline** innerAction);
    void popCallbackHandlerFor(Node* root);
    void applyCustomProperty(const std::string& className, ui::Widget* widget, const rapidjson::Value& options);

    std::unordered_map<std::string, NodeLoader> _nodeLoaders;
    std::unordered_map<std::string, ComponentLoader> _componentLoaders;
    CustomWidgetHook _customWidgetHook;
    bool _recordJsonPath = true;
    std::string _jsonPath;
    std::string _jsonVersion;
    Node* _callbackHandler = nullptr;
    Vector<Node*> _callbackHandlerStack;
    std::string _buildId = "2.1.0.0";
    // Files of the nested layouts being built, outermost first.
    std::vector<std::string> _loadingFiles;
    // Depth of the JSON node walk: deeper documents are refused rather than overflowing.
    int _jsonDepth = 0;
};

} // namespace ember
