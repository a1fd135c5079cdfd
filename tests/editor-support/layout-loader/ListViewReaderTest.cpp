/*
 * Checks what the list view reader sets on a ListView: direction, gravity, item margin and the
 * layout properties beneath them. Editor XML is converted to options and either loaded as part of
 * a layout file or applied to a list made by the test, while JSON and the older binary options are
 * applied directly. Direction and gravity get most of the attention, since which gravity text is
 * read depends on the direction.
 */
#include "editor-support/layout-loader/ReaderFixture.h"
#include "ember/editor-support/layout-loader/ListViewReader.h"
#include "ember/editor-support/layout-loader/schema/ContainerOptions_generated.h"
#include "ember/widgets/ListView.h"

namespace {

using ember::ui::ListView;
using Direction = ember::ui::ScrollView::Direction;
using Gravity = ember::ui::ListView::Gravity;
using layout_test::Builder;
using reader_test::convert;
using studio::ListViewReader;

class ListViewReaderTest : public reader_test::ReaderFixture {
protected:
    ListViewReader* reader = ListViewReader::getInstance();
};

TEST_F(ListViewReaderTest, EditorListReachesTheListThroughALayoutFile) {
    // List and row are written into the same builder, as a node refers to its options and children
    // by offsets within one buffer. FlatBuffers also wants them finished before the node that
    // refers to them.
    Builder b;
    auto options = reader_test::writeOptions(reader, b, R"(<AbstractNodeData Name="items" DirectionType="Vertical"
        HorizontalType="Align_Right" ItemMargin="7.5" IsBounceEnabled="True" ComboBoxIndex="1">
      <Size X="40" Y="30"/><InnerNodeSize Width="40" Height="90"/></AbstractNodeData>)");
    auto item = layout_test::node(b, "Widget",
                                  reader_test::writeOptions(studio::WidgetReader::getInstance(), b,
                                                            R"(<N Name="row"><Size X="40" Y="10"/></N>)"));
    auto* list =
        dynamic_cast<ListView*>(load(layout_test::finish(b, layout_test::node(b, "ListView", options, {item}))));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->getName(), "items");
    EXPECT_EQ(list->getDirection(), Direction::VERTICAL);
    EXPECT_EQ(list->getGravity(), Gravity::RIGHT);
    EXPECT_FLOAT_EQ(list->getItemMargin(), 7); // whole units
    EXPECT_TRUE(list->isBounceEnabled());
    EXPECT_EQ(list->getBackGroundColorType(), ember::ui::Layout::BackGroundColorType::SOLID);
    EXPECT_TRUE(widget_test::sameSize(list->getContentSize(), ember::Size(40, 30)));
    // The row was an ordinary child in the file; it has to arrive as an item of the list.
    ASSERT_EQ(list->getItems().size(), 1u);
    EXPECT_EQ(list->getItems().at(0)->getName(), "row");
}

TEST_F(ListViewReaderTest, DirectionAndGravityFromTheTexts) {
    // HorizontalType counts for a vertical list and VerticalType for a horizontal one. Without the
    // text the gravity becomes LEFT or TOP, but "Align_Left" and "Align_Top" written out are not
    // recognised and leave the list's CENTER_VERTICAL as it was.
    struct Case {
        const char* attributes;
        Direction direction;
        Gravity gravity;
    };
    // A fresh list is vertical with gravity CENTER_VERTICAL: unknown texts leave what was there.
    const Case cases[] = {
        {"", Direction::HORIZONTAL, Gravity::TOP},
        {R"(VerticalType="Align_Bottom")", Direction::HORIZONTAL, Gravity::BOTTOM},
        {R"(VerticalType="Align_VerticalCenter")", Direction::HORIZONTAL, Gravity::CENTER_VERTICAL},
        {R"(DirectionType="Vertical")", Direction::VERTICAL, Gravity::LEFT},
        {R"(DirectionType="Vertical" HorizontalType="Align_HorizontalCenter")", Direction::VERTICAL,
         Gravity::CENTER_HORIZONTAL},
        {R"(DirectionType="Vertical" HorizontalType="Align_Left")", Direction::VERTICAL, Gravity::CENTER_VERTICAL},
        {R"(VerticalType="Align_Top")", Direction::HORIZONTAL, Gravity::CENTER_VERTICAL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attributes);
        auto* list = ListView::create();
        const Gravity before = list->getGravity();
        // The last two rows expect the starting gravity to survive, so they would mean nothing if
        // a new list began with another one.
        ASSERT_EQ(before, Gravity::CENTER_VERTICAL);
        reader->setPropsWithFlatBuffers(list, convert(reader, std::string("<N ") + c.attributes + "/>").table());
        EXPECT_EQ(list->getDirection(), c.direction);
        EXPECT_EQ(list->getGravity(), c.gravity);
    }
    // Any other direction text sets neither.
    auto* list = ListView::create();
    // BOTH is a value that neither reading of the text would produce, so it shows that nothing was
    // set. A horizontal list comes from leaving DirectionType out, not from the text "Horizontal".
    list->setDirection(Direction::BOTH);
    reader->setPropsWithFlatBuffers(list, convert(reader, R"(<N DirectionType="Horizontal"/>)").table());
    EXPECT_EQ(list->getDirection(), Direction::BOTH);

    const auto converted = convert(reader, "<N/>");
    EXPECT_EQ(converted.as<studio::LybListViewOptions>()->direction(), 0);
    EXPECT_FLOAT_EQ(converted.as<studio::LybListViewOptions>()->innerSize()->height(), 300);
}

TEST_F(ListViewReaderTest, JsonAndLegacyOptions) {
    // No direction or gravity is given, so both checks below see defaults. The margin keeps its
    // fraction here, whereas the editor's 7.5 was cut to 7 in conversion.
    auto doc = reader_test::json(R"({"width":20,"height":10,"itemMargin":3.5})");
    auto* list = ListView::create();
    reader->setPropsFromJsonDictionary(list, doc);
    EXPECT_EQ(list->getDirection(), Direction::HORIZONTAL); // replaces the scroll view's vertical
    EXPECT_EQ(list->getGravity(), Gravity::TOP);
    EXPECT_FLOAT_EQ(list->getItemMargin(), 3.5f);
    EXPECT_EQ(list->getBackGroundColor(), ember::Color3B(150, 150, 255));

    // Values arrive as text, with direction and gravity as numbers: "1" is VERTICAL and "2" is
    // CENTER_HORIZONTAL. The margin 4.25 keeps its fraction as in JSON.
    reader_test::LegacyOptions legacy({{"direction", "1"}, {"gravity", "2"}, {"itemMargin", "4.25"}});
    auto* other = ListView::create();
    reader->setPropsFromBinary(other, legacy.loader(), legacy.root());
    EXPECT_EQ(other->getDirection(), Direction::VERTICAL);
    EXPECT_EQ(other->getGravity(), Gravity::CENTER_HORIZONTAL);
    EXPECT_FLOAT_EQ(other->getItemMargin(), 4.25f);
}

} // namespace
