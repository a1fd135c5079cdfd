/*
 * Checks how scroll view settings reach a ScrollView from editor XML, JSON and legacy binary
 * options. XML is first converted to a flatbuffer table, which the reader turns into a view
 * directly or as part of a whole layout file. JSON and legacy options are applied to a view the
 * test has created itself. The routes have different defaults, so an expected value from one does
 * not carry over to another.
 */
#include <cmath>

#include "editor-support/layout-loader/ReaderFixture.h"
#include "ember/editor-support/layout-loader/ListViewReader.h"
#include "ember/editor-support/layout-loader/ScrollViewReader.h"
#include "ember/editor-support/layout-loader/schema/ContainerOptions_generated.h"
#include "ember/widgets/ListView.h"
#include "ember/widgets/ScrollView.h"
#include "ember/widgets/ScrollViewBar.h"

namespace {

using ember::ui::ScrollView;
using Direction = ember::ui::ScrollView::Direction;
using reader_test::convert;
using studio::ScrollViewReader;

// Bundles the reader under test with the shortcut from XML to view.
class ScrollViewReaderTest : public reader_test::ReaderFixture {
protected:
    ScrollViewReader* reader = ScrollViewReader::getInstance();

    // Runs the converter and the reader in one step. The converted bytes are a temporary that
    // lasts until the end of the statement, so the view must not depend on the table afterwards. A
    // wrong type is recorded as a failure and comes back as null; ASSERT_NE cannot be used here
    // because it needs a void function.
    ScrollView* fromXml(const std::string& xml) {
        auto* view = dynamic_cast<ScrollView*>(reader->createNodeWithFlatBuffers(convert(reader, xml).table()));
        EXPECT_NE(view, nullptr);
        return view;
    }
};

TEST_F(ScrollViewReaderTest, EditorScrollViewReachesTheViewThroughALayoutFile) {
    // The values differ from the defaults tested below, such as 100 by 150 against 200 by 300 and
    // 0.5 against 0.2 seconds, so a field that got lost on the way would be noticed.
    const std::string xml = R"(<AbstractNodeData Name="list" ScrollDirectionType="Vertical" IsBounceEnabled="True"
        BarAutoHide="False" BarAutoHideTime="0.5" ComboBoxIndex="1" ClipAble="True">
      <Size X="40" Y="30"/><InnerNodeSize Width="100" Height="150"/><SingleColor R="1" G="2" B="3"/>
    </AbstractNodeData>)";
    auto* view = dynamic_cast<ScrollView*>(load(reader_test::layoutFile(reader, "ScrollView", xml)));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->getName(), "list");
    EXPECT_EQ(view->getDirection(), Direction::VERTICAL);
    EXPECT_TRUE(view->isBounceEnabled());
    EXPECT_TRUE(widget_test::sameSize(view->getInnerContainerSize(), ember::Size(100, 150)));
    EXPECT_TRUE(widget_test::sameSize(view->getContentSize(), ember::Size(40, 30)));
    EXPECT_TRUE(view->isClippingEnabled());
    EXPECT_EQ(view->getBackGroundColor(), ember::Color3B(1, 2, 3));
    EXPECT_TRUE(view->isScrollBarEnabled());
    // Asserted before use, because the next two checks go through this pointer.
    ASSERT_NE(view->getVerticalScrollBar(), nullptr);
    EXPECT_FALSE(view->getVerticalScrollBar()->isAutoHideEnabled());
    EXPECT_FLOAT_EQ(view->getVerticalScrollBar()->getAutoHideTime(), 0.5f);
}

TEST_F(ScrollViewReaderTest, ConversionDefaultsAndDirectionTexts) {
    // An element without attributes, so what the table holds comes from the converter. The options
    // pointer looks into these bytes, which is why the result is kept in a variable.
    const auto converted = convert(reader, "<N/>");
    const auto* options = converted.as<studio::LybScrollViewOptions>();
    ASSERT_NE(options->innerSize(), nullptr);
    EXPECT_FLOAT_EQ(options->innerSize()->width(), 200);
    EXPECT_FLOAT_EQ(options->innerSize()->height(), 300);
    EXPECT_TRUE(options->barEnabled());
    EXPECT_TRUE(options->barAutoHide());
    EXPECT_FLOAT_EQ(options->barAutoHideTime(), 0.2f);

    // The texts are matched exactly: lower-case "vertical" is as unknown as a missing attribute
    // and gives NONE.
    const std::pair<const char*, Direction> directions[] = {
        {"<N/>", Direction::NONE},
        {R"(<N ScrollDirectionType="Horizontal"/>)", Direction::HORIZONTAL},
        {R"(<N ScrollDirectionType="Vertical_Horizontal"/>)", Direction::BOTH},
        {R"(<N ScrollDirectionType="vertical"/>)", Direction::NONE},
    };
    for (const auto& d : directions) EXPECT_EQ(fromXml(d.first)->getDirection(), d.second) << d.first;

    // Asks for auto-hide on a bar that is switched off. Applying the auto-hide setting must not
    // bring the bar back.
    ScrollView* barless = fromXml(R"(<N ScrollDirectionType="Vertical" BarEnabled="False" BarAutoHide="True"/>)");
    EXPECT_FALSE(barless->isScrollBarEnabled());
}

TEST_F(ScrollViewReaderTest, JsonOptions) {
    // JSON without a direction or inner size means vertical and 200 by 200, while the editor
    // conversion above gives NONE and 200 by 300.
    auto plain = reader_test::json(R"({"width":20,"height":10})");
    auto* view = ScrollView::create();
    reader->setPropsFromJsonDictionary(view, plain);
    EXPECT_EQ(view->getDirection(), Direction::VERTICAL);
    EXPECT_TRUE(widget_test::sameSize(view->getInnerContainerSize(), ember::Size(200, 200)));
    EXPECT_FALSE(view->isBounceEnabled());

    // A fractional direction loses its fraction: 2.9 becomes 2, which is HORIZONTAL, and is not
    // rounded up to 3, BOTH.
    auto truncated = reader_test::json(R"({"width":20,"height":10,"direction":2.9,"bounceEnable":true,
        "innerWidth":50,"innerHeight":60})");
    auto* other = ScrollView::create();
    reader->setPropsFromJsonDictionary(other, truncated);
    EXPECT_EQ(other->getDirection(), Direction::HORIZONTAL);
    EXPECT_TRUE(other->isBounceEnabled());
    EXPECT_TRUE(widget_test::sameSize(other->getInnerContainerSize(), ember::Size(50, 60)));
}

// A JSON direction is cut toward zero; NaN, infinities (1e300 is one once read as a float) and
// numbers that name no direction give the reader's default: vertical, horizontal for a list.
TEST_F(ScrollViewReaderTest, JsonDirectionsThatNameNoDirectionGiveTheDefault) {
    // -0.5 is cut to 0 and so still names NONE, while -1 and 4 lie just outside the range on
    // either side. 3e9 and -3e9 are finite but do not fit a 32-bit int, so the range has to be
    // checked before the conversion, which would be undefined for them.
    const struct {
        double direction;
        Direction scrollView, listView;
    } cases[] = {
        {2.9, Direction::HORIZONTAL, Direction::HORIZONTAL},
        {3, Direction::BOTH, Direction::BOTH},
        {-0.5, Direction::NONE, Direction::NONE},
        {-1, Direction::VERTICAL, Direction::HORIZONTAL},
        {4, Direction::VERTICAL, Direction::HORIZONTAL},
        {std::nan(""), Direction::VERTICAL, Direction::HORIZONTAL},
        {HUGE_VAL, Direction::VERTICAL, Direction::HORIZONTAL},
        {-HUGE_VAL, Direction::VERTICAL, Direction::HORIZONTAL},
        {1e300, Direction::VERTICAL, Direction::HORIZONTAL},
        {3e9, Direction::VERTICAL, Direction::HORIZONTAL},
        {-3e9, Direction::VERTICAL, Direction::HORIZONTAL},
    };
    for (const auto& c : cases) {
        rapidjson::Document options = reader_test::json(R"({"width":20,"height":10})");
        // The number is added to the parsed document because JSON text has no way to write NaN or
        // infinity.
        options.AddMember("direction", rapidjson::Value(c.direction), options.GetAllocator());
        auto* view = ScrollView::create();
        reader->setPropsFromJsonDictionary(view, options);
        EXPECT_EQ(view->getDirection(), c.scrollView) << c.direction;
        // The list gets the same document as the view. The two results differ just where the
        // reader falls back to its default.
        auto* list = ember::ui::ListView::create();
        studio::ListViewReader::getInstance()->setPropsFromJsonDictionary(list, options);
        EXPECT_EQ(list->getDirection(), c.listView) << c.direction;
    }
}

TEST_F(ScrollViewReaderTest, LegacyBinaryOptions) {
    auto* view = ScrollView::create();
    // Gives the view an inner size of 10 by 80 beforehand. The options replace the width with 120,
    // and the 80 must survive.
    view->setContentSize(ember::Size(10, 10));
    view->setInnerContainerSize(ember::Size(10, 80));
    // Legacy options carry their values as text, so the reader has to parse "2" into a direction.
    // The object also supplies the loader and the root node, so it must live until the call is
    // over.
    reader_test::LegacyOptions legacy(
        {{"width", "10"}, {"height", "10"}, {"innerWidth", "120"}, {"direction", "2"}, {"bounceEnable", "1"}});
    reader->setPropsFromBinary(view, legacy.loader(), legacy.root());
    EXPECT_EQ(view->getDirection(), Direction::HORIZONTAL);
    EXPECT_TRUE(view->isBounceEnabled());
    // Without "innerHeight" the view keeps its own inner height.
    EXPECT_TRUE(widget_test::sameSize(view->getInnerContainerSize(), ember::Size(120, 80)));
}

} // namespace
