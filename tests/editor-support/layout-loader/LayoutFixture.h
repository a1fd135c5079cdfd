/*
 * Builds layout files in memory and runs them through the real scene loader. A tree is made from
 * the inside out: option tables and children first, then the node that refers to them, and last
 * the root, whose bytes are copied out of the builder. The loader picks a reader by class name, so
 * the fixture registers readers for small probe classes that expose what loading did to them.
 * Saved and loaded bytes are also recorded as fuzz seeds.
 */
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "ember/core/ObjectFactory.h"
#include "ember/editor-support/layout-loader/NodeReader.h"
#include "ember/editor-support/layout-loader/SceneLoader.h"
#include "ember/editor-support/layout-loader/WidgetCallBackHandlerProtocol.h"
#include "ember/editor-support/layout-loader/schema/Layout_generated.h"
#include "ember/editor-support/layout-loader/schema/NodeOptions_generated.h"
#include "ember/widgets/Layout.h"
#include "ember/widgets/ListView.h"
#include "ember/widgets/PageView.h"
#include "support/FuzzSeeds.h"
#include "widgets/WidgetFixture.h"

namespace layout_test {

using Builder = flatbuffers::FlatBufferBuilder;
using Tree = flatbuffers::Offset<studio::LybNodeTree>;
using Table = flatbuffers::Offset<flatbuffers::Table>;

// The common options as the editor writes them: every struct present.
struct Common {
    std::string name;
    int actionTag = 0, zOrder = 0, tag = 0;
    studio::LybRotationSkew skew{0, 0};
    bool visible = true;
    uint8_t alpha = 255;
    // Scale 1 and anchor 0.5 are neutral values for a node that is unscaled and anchored at its
    // centre.
    studio::LybVec2 position{0, 0}, scale{1, 1}, anchor{0.5f, 0.5f};
    studio::LybColor color{255, 255, 255, 255};
    studio::LybFlatSize size{0, 0};
    // An empty callback type or name is left out of the table, while an empty custom property is
    // still written as an empty string.
    std::string customProperty, callBackType, callBackName;
    // The default offset of 0 means no layout table. Any other value must come from the same
    // builder that is passed to common().
    flatbuffers::Offset<studio::LybLayoutComponentTable> layout; // built by the caller first
};

inline Common named(const std::string& name) {
    Common common;
    common.name = name;
    return common;
}

// Strings come first because the builder cannot create them while the options table is open.
// Structs are passed by address and copied into the table, so the argument need not outlive the
// call.
inline flatbuffers::Offset<studio::LybWidgetOptions> common(Builder& b, const Common& c) {
    auto name = b.CreateString(c.name);
    auto event = b.CreateString("");
    auto custom = b.CreateString(c.customProperty);
    // Offset 0 omits the field, so its accessor later returns null and ProbeReader skips it.
    auto type = c.callBackType.empty() ? 0 : b.CreateString(c.callBackType);
    auto callback = c.callBackName.empty() ? 0 : b.CreateString(c.callBackName);
    return studio::CreateLybWidgetOptions(b, name, c.actionTag, &c.skew, c.zOrder, c.visible, c.alpha, c.tag,
                                          &c.position, &c.scale, &c.anchor, &c.color, &c.size, false, false, false,
                                          false, event, custom, type, callback, c.layout);
}

// Rewraps the raw offset and converts no data. The table's real type is lost here, so the class
// name given to node() must select a reader that expects it.
template <class T>
Table asTable(flatbuffers::Offset<T> o) {
    return Table(o.o);
}

// Puts the common table inside a further options table, whereas plain() passes the common table
// directly as the node's data.
inline Table singleNode(Builder& b, const Common& c) {
    return asTable(studio::CreateLybSingleNodeOptions(b, common(b, c)));
}

// Children must already be finished in the same builder, since a node stores only offsets to them.
// Nothing here checks that the data matches the class name, which lets tests build mismatched
// trees on purpose.
inline Tree node(Builder& b, const std::string& classname, Table data, const std::vector<Tree>& children = {},
                 const std::string& customClassName = "") {
    auto cls = b.CreateString(classname);
    // A node without children has no vector at all, not an empty one, so the loader also meets an
    // absent child list.
    auto kids = children.empty() ? 0 : b.CreateVector(children);
    // Only the offset's static type changes. The table itself is stored as the caller built it.
    auto options = studio::CreateLybOptions(b, flatbuffers::Offset<studio::LybOptionsData>(data.o));
    auto custom = customClassName.empty() ? 0 : b.CreateString(customClassName);
    return studio::CreateLybNodeTree(b, cls, kids, options, custom);
}

inline Tree plain(Builder& b, const std::string& name, const std::vector<Tree>& children = {}) {
    return node(b, "Node", asTable(common(b, named(name))), children);
}

// Finishing closes the builder, so this is the last step for each one. The bytes are copied
// because the buffer belongs to the builder, and the result stays usable after the builder is
// gone.
inline std::vector<uint8_t> finish(Builder& b, Tree root, const std::vector<std::string>& textures = {}) {
    auto list = textures.empty() ? 0 : b.CreateVectorOfStrings(textures);
    b.Finish(studio::CreateLybParseBinary(b, list, root));
    return std::vector<uint8_t>(b.GetBufferPointer(), b.GetBufferPointer() + b.GetSize());
}

inline std::vector<std::string> childNames(ember::Node* node) {
    std::vector<std::string> names;
    for (ember::Node* child : node->getChildren()) names.push_back(child->getName());
    return names;
}

// Readers of the tests' own classes, registered under "<Class>Reader".
class ProbeNode : public ember::Node {
public:
    // Autorelease hands the creating reference to the engine's pool, so the caller receives a node
    // that it does not own.
    static ProbeNode* create() {
        auto* node = new ProbeNode();
        node->init();
        node->autorelease();
        return node;
    }
};

// Makes the listeners stored in the widget base visible as flags, so a test can tell which kinds
// of callback were attached without firing them.
class ProbeWidget : public ember::ui::Widget {
public:
    static ProbeWidget* create() {
        auto* widget = new ProbeWidget();
        widget->init();
        widget->autorelease();
        return widget;
    }
    bool hasClick() const { return bool(_clickEventListener); }
    bool hasTouch() const { return bool(_touchEventCallback); }
    bool hasEvent() const { return bool(_ccEventCallback); }
};

// Hands out a click callback for "onOk" only, and notes every name it is asked about.
class ProbeHandler : public ember::Node, public studio::WidgetCallBackHandlerProtocol {
public:
    static ProbeHandler* create() {
        auto* node = new ProbeHandler();
        node->init();
        node->autorelease();
        return node;
    }
    // Returns an empty callback, which stands for a handler that knows no such name. The name is
    // noted first, so the request shows up all the same.
    ember::ui::Widget::ccWidgetTouchCallback touchCallbackFor(const std::string& name) override {
        asked.push_back("touch:" + name);
        return nullptr;
    }
    ember::ui::Widget::ccWidgetClickCallback clickCallbackFor(const std::string& name) override {
        asked.push_back("click:" + name);
        if (name != "onOk") return nullptr;
        // The callback holds a bare pointer to this handler, so the handler must still exist
        // whenever the widget is clicked.
        return [this](ember::Ref*) { ++clicks; };
    }
    ember::ui::Widget::ccWidgetEventCallback eventCallbackFor(const std::string& name) override {
        asked.push_back("event:" + name);
        // Gives a callback that does nothing for every name, so a test can check that it was
        // attached but not that it ran.
        return [](ember::Ref*, int) {};
    }
    // Entries keep the order of the requests and carry their kind, for example "click:onOk".
    std::vector<std::string> asked;
    int clicks = 0;
};

// Builds its node with `make` and applies the common options (data is LybWidgetOptions).
template <class NodeType>
class ProbeReader : public ember::Ref, public studio::NodeReaderProtocol {
public:
    static ember::Ref* createInstance() {
        // Each NodeType gets its own static reader, which is shared by all loads. It is not on the
        // heap, so its reference count must not be brought down to zero.
        static ProbeReader reader;
        return &reader;
    }
    flatbuffers::Offset<flatbuffers::Table> createOptionsWithFlatBuffers(const tinyxml2::XMLElement*,
                                                                         flatbuffers::FlatBufferBuilder*) override {
        // Offset 0 means no options table. Probe readers take part only in loading tables that
        // were built directly.
        return 0;
    }
    void setPropsWithFlatBuffers(ember::Node* node, const flatbuffers::Table* options) override {
        studio::NodeReader::getInstance()->setPropsWithFlatBuffers(node, options);
        auto* widget = dynamic_cast<ember::ui::Widget*>(node);
        // The cast is unchecked and relies on the node's data being a table from common().
        // Callback names are stored only for widgets, so plain probe nodes pass through with the
        // common options alone.
        auto* table = reinterpret_cast<const studio::LybWidgetOptions*>(options);
        if (widget && table->callBackName()) widget->setCallbackName(table->callBackName()->str());
        if (widget && table->callBackType()) widget->setCallbackType(table->callBackType()->str());
    }
    ember::Node* createNodeWithFlatBuffers(const flatbuffers::Table* options) override {
        ember::Node* node = NodeType::create();
        setPropsWithFlatBuffers(node, options);
        return node;
    }
    // Probe data has the layout of the common options, so the check for plain nodes covers it.
    bool verifyOptions(flatbuffers::Verifier& verifier, const flatbuffers::Table* options) const override {
        return studio::NodeReader::getInstance()->verifyOptions(verifier, options);
    }
};

class LayoutFixture : public widget_test::WidgetSceneFixture {
protected:
    void SetUp() override {
        // Without the wrapper, a fatal failure in the base SetUp would end only that function, and
        // this one would carry on with a scene that is not ready.
        ASSERT_NO_FATAL_FAILURE(widget_test::WidgetSceneFixture::SetUp());
        loader = ember::SceneLoader::getInstance();
        using ember::ObjectFactory;
        // The temporary objects are made for the effect of their constructors, which register each
        // reader under its name. A node of class "ProbeWidget" is thus read by
        // "ProbeWidgetReader".
        ObjectFactory::ClassInfo("ProbeReader", &ProbeReader<ProbeNode>::createInstance);
        ObjectFactory::ClassInfo("ProbeWidgetReader", &ProbeReader<ProbeWidget>::createInstance);
        ObjectFactory::ClassInfo("ProbeHandlerReader", &ProbeReader<ProbeHandler>::createInstance);
        ObjectFactory::ClassInfo("ProbeLayoutReader", &ProbeReader<ember::ui::Layout>::createInstance);
        ObjectFactory::ClassInfo("ProbePageViewReader", &ProbeReader<ember::ui::PageView>::createInstance);
        ObjectFactory::ClassInfo("ProbeListViewReader", &ProbeReader<ember::ui::ListView>::createInstance);
    }

    // Returns the bare name and not the full path, so callers load it relative to the test
    // directory. The stream is a temporary that closes at the end of its statement, so the file is
    // complete before the name is returned.
    std::string save(const std::string& name, const std::vector<uint8_t>& bytes) const {
        testing_support::recordFuzzSeed(testing_support::fuzzTargetForFile(name), bytes);
        std::ofstream(dir + "/" + name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return name;
    }

    // The bytes are copied into the engine's data object and the argument is left untouched. A
    // layout that the loader rejects comes back as null, so tests must check the result before
    // using it.
    ember::Node* load(const std::vector<uint8_t>& bytes, const ember::SceneLoader::ChildCallback& callback = nullptr) {
        testing_support::recordFuzzSeed("LayoutFuzz", bytes);
        ember::Data data;
        data.copy(bytes.data(), static_cast<ssize_t>(bytes.size()));
        return loader->createNode(data, callback);
    }

    // Null until SetUp has run. The loader is a shared instance that the fixture only borrows.
    ember::SceneLoader* loader = nullptr;
};

} // namespace layout_test
