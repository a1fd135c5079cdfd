/*
 * Checks the node reader in both directions, from an editor XML element to a binary options table
 * and from such a table to the properties and components of a node. The project-node and audio
 * readers get the same treatment on a smaller scale. JournalNode records which setters run, while
 * the helpers build tables and parse elements. The tables are raw pointers into a Builder, so each
 * test keeps its Builder alive for as long as it reads them.
 */
#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <climits>

#include "LayoutFixture.h"
#include "ember/editor-support/layout-loader/ComAudio.h"
#include "ember/editor-support/layout-loader/ComAudioReader.h"
#include "ember/editor-support/layout-loader/ComExtensionData.h"
#include "ember/editor-support/layout-loader/ProjectNodeReader.h"
#include "ember/widgets/LayoutComponent.h"

using namespace layout_test;
using ember::Node;
using ember::Vec2;
using studio::NodeReader;

namespace {

// Notes the setters the reader calls.
class JournalNode : public Node {
public:
    // The journal is cleared after init because init may itself call the overridden setters; what
    // remains was called by the reader. The node is autoreleased, so tests hold a plain pointer
    // and do not delete it.
    static JournalNode* create() {
        auto* node = new JournalNode();
        node->init();
        node->autorelease();
        node->calls.clear();
        return node;
    }
    // In each override the comma operator notes the call first and then runs the base setter, so
    // the node still changes as usual. The setters are virtual, so one called from inside another
    // would be noted too.
    void setName(const std::string& n) override { note("name"), Node::setName(n); }
    void setPosition(const Vec2& p) override { note("position"), Node::setPosition(p); }
    void setScaleX(float s) override { note("scaleX"), Node::setScaleX(s); }
    void setScaleY(float s) override { note("scaleY"), Node::setScaleY(s); }
    void setRotationSkewX(float r) override { note("skewX"), Node::setRotationSkewX(r); }
    void setRotationSkewY(float r) override { note("skewY"), Node::setRotationSkewY(r); }
    void setAnchorPoint(const Vec2& a) override { note("anchor"), Node::setAnchorPoint(a); }
    void setLocalZOrder(int z) override { note("zOrder"), Node::setLocalZOrder(z); }
    void setVisible(bool v) override { note("visible"), Node::setVisible(v); }
    void setContentSize(const ember::Size& s) override { note("size"), Node::setContentSize(s); }
    void setOpacity(uint8_t o) override { note("opacity"), Node::setOpacity(o); }
    void setColor(const ember::Color3B& c) override { note("color"), Node::setColor(c); }
    void setTag(int t) override { note("tag"), Node::setTag(t); }
    std::vector<std::string> calls;

private:
    void note(const char* what) { calls.push_back(what); }
};

// The returned pointer leads into b's own memory and dies with it. A builder is finished once, so
// each table made here takes a fresh Builder.
const flatbuffers::Table* tableOf(Builder& b, flatbuffers::Offset<flatbuffers::Table> offset) {
    b.Finish(offset);
    return flatbuffers::GetRoot<flatbuffers::Table>(b.GetBufferPointer());
}

const flatbuffers::Table* commonTable(Builder& b, const Common& c) { return tableOf(b, asTable(common(b, c))); }

// The editor element <ObjectData ...> of a document.
struct Element {
    // The element belongs to doc, so it is valid only while this object lives.
    explicit Element(const std::string& xml) {
        doc.Parse(xml.c_str());
        element = doc.RootElement();
    }
    tinyxml2::XMLDocument doc;
    const tinyxml2::XMLElement* element = nullptr;
};

// The parsed XML is gone on return, but the options were written into b and last as long as it
// does. The cast checks nothing: it relies on the reader having written a LybWidgetOptions table
// as the root.
const studio::LybWidgetOptions* convert(Builder& b, const std::string& xml) {
    Element e(xml);
    return reinterpret_cast<const studio::LybWidgetOptions*>(
        tableOf(b, NodeReader::getInstance()->createOptionsWithFlatBuffers(e.element, &b)));
}

} // namespace

class NodeReaderTest : public LayoutFixture {};

// The comparison covers order as well as presence. Scale, skew, anchor, z order, visibility and
// opacity must not be set when the table holds their defaults, while the five listed setters run
// regardless. The cascade setters are not overridden, so they are checked through their getters.
TEST_F(NodeReaderTest, DefaultValuesCallOnlyTheAlwaysSetters) {
    Builder b;
    auto* node = JournalNode::create();
    NodeReader::getInstance()->setPropsWithFlatBuffers(node, commonTable(b, named("plain")));
    EXPECT_EQ(node->calls, (std::vector<std::string>{"name", "position", "size", "color", "tag"}));
    EXPECT_TRUE(node->isCascadeColorEnabled());
    EXPECT_TRUE(node->isCascadeOpacityEnabled());
}

TEST_F(NodeReaderTest, AppliesEveryCommonOption) {
    Builder b;
    // Made before the common table, since FlatBuffers tables cannot be nested while being written.
    auto layout =
        studio::CreateLybLayoutComponentTable(b, true, false, 0.25f, 0, false, true, 0, 0.5f, true, false,
                                              b.CreateString("RightEdge"), b.CreateString("BothEdge"), 1, 2, 3, 4);
    Common c = named("hero");
    c.actionTag = 99;
    c.zOrder = 3;
    c.tag = 12;
    c.skew = studio::LybRotationSkew(10, 20);
    c.visible = false;
    c.alpha = 128;
    c.position = studio::LybVec2(7, 8);
    c.scale = studio::LybVec2(2, 3);
    c.anchor = studio::LybVec2(0, 1);
    // Alpha comes first in LybColor, so red, green and blue are 10, 20 and 30.
    c.color = studio::LybColor(128, 10, 20, 30);
    c.size = studio::LybFlatSize(40, 50);
    c.customProperty = "speed=4";
    c.layout = layout;
    auto* node = JournalNode::create();
    NodeReader::getInstance()->setPropsWithFlatBuffers(node, commonTable(b, c));

    EXPECT_EQ(node->getName(), "hero");
    EXPECT_EQ(node->getPosition(), Vec2(7, 8));
    EXPECT_EQ(node->getScaleX(), 2);
    EXPECT_EQ(node->getScaleY(), 3);
    EXPECT_EQ(node->getRotationSkewX(), 10);
    EXPECT_EQ(node->getRotationSkewY(), 20);
    EXPECT_EQ(node->getAnchorPoint(), Vec2(0, 1));
    EXPECT_EQ(node->getLocalZOrder(), 3);
    EXPECT_FALSE(node->isVisible());
    EXPECT_TRUE(widget_test::sameSize(node->getContentSize(), ember::Size(40, 50)));
    EXPECT_EQ(node->getOpacity(), 128); // from alpha, not from the colour's alpha byte
    const ember::Color3B color = node->getColor();
    EXPECT_EQ(std::vector<int>({color.r, color.g, color.b}), std::vector<int>({10, 20, 30}));
    EXPECT_EQ(node->getTag(), 12);

    // The custom property and the action tag are kept in a component attached to the node, not in
    // the node itself.
    auto* extension = dynamic_cast<studio::ComExtensionData*>(node->getComponent("ComExtensionData"));
    ASSERT_NE(extension, nullptr);
    EXPECT_EQ(extension->getCustomProperty(), "speed=4");
    EXPECT_EQ(extension->getActionTag(), 99);

    auto* component = dynamic_cast<ember::ui::LayoutComponent*>(node->getComponent("__ui_layout"));
    ASSERT_NE(component, nullptr);
    using H = ember::ui::LayoutComponent::HorizontalEdge;
    using V = ember::ui::LayoutComponent::VerticalEdge;
    EXPECT_EQ(component->getHorizontalEdge(), H::RIGHT);
    // BothEdge on the vertical axis becomes CENTER.
    EXPECT_EQ(component->getVerticalEdge(), V::CENTER);
    EXPECT_EQ(component->getLeftMargin(), 1);
    // The four margins at the end of the layout table run left, right, top, bottom, so the top is
    // the third number, 3.
    EXPECT_EQ(component->getTopMargin(), 3);
    // The edge set after the percent turns the matching percent flag off.
    EXPECT_FALSE(component->isPositionPercentXEnabled());
    EXPECT_EQ(component->getPositionPercentX(), 0.25f);
}

TEST_F(NodeReaderTest, ReapplyingReplacesTheExtensionComponent) {
    auto* node = Node::create();
    for (const char* property : {"first", "second"}) {
        // The builder lives for one pass only, and the component is read after the loop, so it
        // must hold its own copy of the text.
        Builder b;
        Common c = named("n");
        c.customProperty = property;
        c.actionTag = property[0];
        NodeReader::getInstance()->setPropsWithFlatBuffers(node, commonTable(b, c));
    }
    auto* extension = dynamic_cast<studio::ComExtensionData*>(node->getComponent("ComExtensionData"));
    ASSERT_NE(extension, nullptr);
    EXPECT_EQ(extension->getCustomProperty(), "second");
    EXPECT_EQ(extension->getActionTag(), 's');
    // One removal has to leave none behind, which shows that the second pass replaced the
    // component and did not add a twin.
    node->removeComponent("ComExtensionData");
    EXPECT_EQ(node->getComponent("ComExtensionData"), nullptr);
}

TEST_F(NodeReaderTest, TableWithoutStructsKeepsTheNodeDefaults) {
    Builder b;
    auto name = b.CreateString("bare");
    // Only the name is written, so the struct fields read as null pointers. The reader has to skip
    // them and leave the new node's own values, and without a layout table it adds no layout
    // component.
    auto* node = NodeReader::getInstance()->createNodeWithFlatBuffers(
        tableOf(b, asTable(studio::CreateLybWidgetOptions(b, name))));
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->getName(), "bare");
    EXPECT_TRUE(node->isVisible());
    EXPECT_EQ(node->getOpacity(), 255);
    EXPECT_EQ(node->getScaleX(), 1);
    EXPECT_EQ(node->getComponent("__ui_layout"), nullptr);
}

TEST_F(NodeReaderTest, ConvertsTheEditorElement) {
    Builder b;
    // The attributes mix good and odd values on purpose. Tag 12abc keeps its leading digits, 12,
    // and LeftMargin x has none and gives 0. Flags need the exact text True, so FlipX is set and
    // FlipY is not. VisibleForFrame decides visibility, and the Visible attribute that contradicts
    // it has no effect.
    auto* options = convert(b,
                            "<ObjectData Name=\"Panel_1\" ActionTag=\"-5\" Tag=\"12abc\" ZOrder=\"2\" Alpha=\"300\" "
                            "FlipX=\"True\" FlipY=\"true\" Visible=\"False\" VisibleForFrame=\"True\" "
                            "RotationSkewX=\"15.5\" TouchEnable=\"True\" UserData=\"hp=3\" FrameEvent=\"boom\" "
                            "HorizontalEdge=\"leftedge\" VerticalEdge=\"TopEdge\" LeftMargin=\"x\" TopMargin=\"4.5\">"
                            "<Size X=\"30\" Y=\"20\"/><Position X=\"1.5\" Y=\"-2\"/>"
                            "<CColor A=\"10\" R=\"20\" G=\"30\" B=\"40\"/><PrePosition X=\"0.5\" Y=\"0.25\"/>"
                            "</ObjectData>");
    ASSERT_NE(options, nullptr);
    EXPECT_EQ(options->name()->str(), "Panel_1");
    EXPECT_EQ(options->actionTag(), -5);
    EXPECT_EQ(options->tag(), 12);
    EXPECT_EQ(options->zOrder(), 2);
    // Alpha is stored in one byte, so 300 wraps to 44.
    EXPECT_EQ(options->alpha(), 300 & 0xff);
    EXPECT_TRUE(options->flipX());
    EXPECT_FALSE(options->flipY());
    EXPECT_TRUE(options->visible());
    EXPECT_TRUE(options->touchEnabled());
    EXPECT_FALSE(options->ignoreSize());
    EXPECT_EQ(options->callBackType(), nullptr);
    EXPECT_EQ(options->rotationSkew()->rotationSkewX(), 15.5f);
    EXPECT_EQ(options->customProperty()->str(), "hp=3");
    EXPECT_EQ(options->frameEvent()->str(), "boom");
    EXPECT_EQ(options->size()->width(), 30);
    EXPECT_EQ(options->position()->y(), -2);
    EXPECT_EQ(options->color()->a(), 10);
    EXPECT_EQ(options->color()->b(), 40);
    // Defaults for the elements left out.
    EXPECT_EQ(options->scale()->x(), 1);
    EXPECT_EQ(options->anchorPoint()->x(), 0);
    EXPECT_EQ(options->anchorPoint()->y(), 0);
    const auto* layout = options->layoutComponent();
    ASSERT_NE(layout, nullptr);
    // PrePosition holds the position as a share of the parent and lands in the layout table, apart
    // from Position.
    EXPECT_EQ(layout->positionXPercent(), 0.5f);
    EXPECT_EQ(layout->leftMargin(), 0);
    EXPECT_EQ(layout->topMargin(), 4.5f);

    // A lower-case edge names no edge.
    auto* node = Node::create();
    // The same table now goes through the reading half; b is still alive, so options is valid
    // here.
    NodeReader::getInstance()->setPropsWithFlatBuffers(node, reinterpret_cast<const flatbuffers::Table*>(options));
    auto* component = dynamic_cast<ember::ui::LayoutComponent*>(node->getComponent("__ui_layout"));
    ASSERT_NE(component, nullptr);
    EXPECT_EQ(component->getHorizontalEdge(), ember::ui::LayoutComponent::HorizontalEdge::NONE);
    EXPECT_EQ(component->getVerticalEdge(), ember::ui::LayoutComponent::VerticalEdge::TOP);
}

TEST_F(NodeReaderTest, VisibilityComesOnlyFromAnExactTrue) {
    const std::pair<const char*, bool> cases[] = {
        {"<ObjectData/>", true},
        {"<ObjectData VisibleForFrame=\"True\"/>", true},
        {"<ObjectData VisibleForFrame=\"true\"/>", false},
        {"<ObjectData VisibleForFrame=\"False\" Visible=\"True\"/>", false},
    };
    // A missing attribute means visible. Once it is present, text other than True hides the node,
    // even true in lower case or next to Visible="True".
    for (const auto& [xml, visible] : cases) {
        Builder b;
        EXPECT_EQ(convert(b, xml)->visible(), visible) << xml;
    }
}

TEST_F(NodeReaderTest, ProjectNodeElementNamesTheBinaryFile) {
    struct Case {
        const char* xml;
        const char* fileName;
        float speed;
    } cases[] = {
        {"<ObjectData><FileData Type=\"Normal\" Path=\"ui/Panel.csd\"/></ObjectData>", "ui/Panel.lyb", 1.0f},
        {"<ObjectData InnerActionSpeed=\"2.5\"><FileData Path=\"a.b.csd\"/></ObjectData>", "a.b.lyb", 2.5f},
        {"<ObjectData InnerActionSpeed=\"0\"><FileData Path=\"plain\"/></ObjectData>", "plain.lyb", 0.0f},
        {"<ObjectData/>", "", 1.0f},
    };
    // Only what follows the last dot is replaced, so a.b.csd becomes a.b.lyb. A path without a dot
    // gets the ending added, and a missing path stays empty, without a bare .lyb. A missing speed
    // means 1, but a written 0 is kept.
    for (const auto& c : cases) {
        Element e(c.xml);
        Builder b;
        auto* table = reinterpret_cast<const studio::LybProjectNodeOptions*>(
            tableOf(b, studio::ProjectNodeReader::getInstance()->createOptionsWithFlatBuffers(e.element, &b)));
        EXPECT_EQ(table->fileName()->str(), c.fileName) << c.xml;
        EXPECT_EQ(table->innerActionSpeed(), c.speed) << c.xml;
        EXPECT_NE(table->nodeOptions(), nullptr);
        // This reader makes no node from its table, even when a file is named, so a caller has to
        // handle null.
        EXPECT_EQ(studio::ProjectNodeReader::getInstance()->createNodeWithFlatBuffers(
                      reinterpret_cast<const flatbuffers::Table*>(table)),
                  nullptr);
    }
}

TEST_F(NodeReaderTest, AudioElementBecomesAComponentThatPlaysNothingYet) {
    Element e(
        "<ObjectData Name=\"Boom\" Loop=\"True\" Volume=\"7.9\">"
        "<FileData Type=\"Normal\" Path=\"sfx/boom.wav\" Plist=\"\"/></ObjectData>");
    Builder b;
    auto* reader = studio::ComAudioReader::getInstance();
    const flatbuffers::Table* table = tableOf(b, reader->createOptionsWithFlatBuffers(e.element, &b));
    auto* options = reinterpret_cast<const studio::LybComAudioOptions*>(table);
    // The fraction is dropped, not rounded: 7.9 becomes 7.
    EXPECT_EQ(options->volume(), 7);
    EXPECT_TRUE(options->loop());
    EXPECT_FALSE(options->enabled());
    EXPECT_EQ(options->fileNameData()->resourceType(), 0);

    studio::ComAudio* audio = reader->createComAudioWithFlatBuffers(table);
    ASSERT_NE(audio, nullptr);
    EXPECT_EQ(audio->getFile(), "sfx/boom.wav");
    EXPECT_TRUE(audio->isLoop());
    EXPECT_EQ(audio->getName(), "Boom");
    // Audio is a component, not a node, so the node route returns null and
    // createComAudioWithFlatBuffers must be used.
    EXPECT_EQ(reader->createNodeWithFlatBuffers(table), nullptr);
    // A component made directly carries this default name; the reader replaced it with Boom above.
    EXPECT_EQ(studio::ComAudio::create()->getName(), "EMComAudio");
}

// The volume is cut toward zero to an int: NaN counts as 0, numbers past an int stop at its ends.
TEST_F(NodeReaderTest, AudioVolumeOfAnyNumberStaysAnInt) {
    // Casting a floating-point number that does not fit to int is undefined in C++, so these
    // values must be caught before the cast. For example, -3e9 lies below INT_MIN, about -2.147e9,
    // and stops there, while -7.9 fits and becomes -7, not -8.
    const struct {
        const char* text;
        int volume;
    } cases[] = {
        {"7.9", 7},        {"-7.9", -7},      {"nan", 0},        {"inf", INT_MAX},
        {"-inf", INT_MIN}, {"1e30", INT_MAX}, {"-3e9", INT_MIN}, {"2147483647.5", INT_MAX},
    };
    for (const auto& c : cases) {
        Element e(std::string("<ObjectData Volume=\"") + c.text + "\"/>");
        Builder b;
        auto* options = reinterpret_cast<const studio::LybComAudioOptions*>(
            tableOf(b, studio::ComAudioReader::getInstance()->createOptionsWithFlatBuffers(e.element, &b)));
        EXPECT_EQ(options->volume(), c.volume) << c.text;
    }
}
