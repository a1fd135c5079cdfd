/*
 * Checks that a page view read from a binary layout takes the same background, clipping and size
 * settings as a plain layout, and that its child nodes become pages. One XML element goes through
 * both readers, and a single loop compares the two widgets. A second test fills a page view from
 * JSON and checks its default colours.
 */
#include "editor-support/layout-loader/ReaderFixture.h"
#include "ember/editor-support/layout-loader/LayoutReader.h"
#include "ember/editor-support/layout-loader/PageViewReader.h"
#include "ember/widgets/Layout.h"
#include "ember/widgets/PageView.h"

namespace {

using ember::ui::Layout;
using ember::ui::PageView;
using layout_test::Builder;
using studio::PageViewReader;

class PageViewReaderTest : public reader_test::ReaderFixture {};

TEST_F(PageViewReaderTest, PageViewTakesTheLayoutSettingsAndItsPages) {
    png("back.png");
    const std::string xml = R"(<AbstractNodeData Name="pages" ClipAble="True" ComboBoxIndex="1" BackColorAlpha="90"
        Scale9Enable="True" Scale9Width="2" Scale9Height="2">
      <Size X="40" Y="30"/><SingleColor R="5" G="6" B="7"/><FileData Type="Normal" Path="back.png"/>
    </AbstractNodeData>)";
    // One builder holds the whole tree, and children are written before their parent: first the
    // options, then both pages, then the PageView node that refers to them.
    Builder b;
    auto options = reader_test::writeOptions(PageViewReader::getInstance(), b, xml);
    auto pageA = layout_test::node(
        b, "Panel", reader_test::writeOptions(studio::LayoutReader::getInstance(), b, R"(<N Name="a"/>)"));
    auto pageB = layout_test::node(
        b, "Layout", reader_test::writeOptions(studio::LayoutReader::getInstance(), b, R"(<N Name="b"/>)"));
    auto* view = dynamic_cast<PageView*>(
        load(layout_test::finish(b, layout_test::node(b, "PageView", options, {pageA, pageB}))));
    ASSERT_NE(view, nullptr);
    // Children of class Panel and of class Layout both count as pages.
    EXPECT_EQ(view->getItems().size(), 2u);

    // The same element read by the layout reader gives the same settings.
    auto* layout =
        dynamic_cast<Layout*>(load(reader_test::layoutFile(studio::LayoutReader::getInstance(), "Layout", xml)));
    ASSERT_NE(layout, nullptr);
    // The cast gives both list entries the type Layout*, without which the loop's type could not
    // be deduced.
    for (Layout* l : {static_cast<Layout*>(view), layout}) {
        EXPECT_TRUE(l->isClippingEnabled());
        // ComboBoxIndex 1 selects the single solid colour.
        EXPECT_EQ(l->getBackGroundColorType(), Layout::BackGroundColorType::SOLID);
        EXPECT_EQ(l->getBackGroundColor(), ember::Color3B(5, 6, 7));
        EXPECT_EQ(l->getBackGroundColorOpacity(), 90);
        EXPECT_TRUE(l->isBackGroundImageScale9Enabled());
        EXPECT_FALSE(l->getBackGroundImageFileName().empty());
        EXPECT_TRUE(widget_test::sameSize(l->getContentSize(), ember::Size(40, 30)));
    }
}

TEST_F(PageViewReaderTest, JsonPageViewTakesThePageViewDefaults) {
    // The JSON gives only a size, so both colours checked below are defaults.
    auto doc = reader_test::json(R"({"width":20,"height":10})");
    auto* view = PageView::create();
    PageViewReader::getInstance()->setPropsFromJsonDictionary(view, doc);
    EXPECT_EQ(view->getBackGroundColor(), ember::Color3B(150, 150, 100));
    EXPECT_EQ(view->getBackGroundEndColor(), ember::Color3B(255, 150, 100));
}

} // namespace
