/*
 * Checks what PageBase does for its pages: it keeps a stack of popups, shows and hides loading
 * indicators, and runs toasts that remove themselves. The fixture puts a bare page in a running
 * scene. The tests call its methods and inspect its children by name, tag or depth. Timed
 * behaviour is driven by frames of a fixed length, so results do not depend on the clock.
 */
#include <gtest/gtest.h>

#include "ShellFixture.h"
#include "ember/director/Director.h"
#include "ember/platform/FileUtils.h"
#include "ember/scene/Scene.h"
#include "game/shell/GameLinks.h"
#include "game/shell/PageBase.h"
#include "support/BuildPaths.h"
#include "support/OffscreenStage.h"

namespace {

// A page with nothing of its own. With ownTick set, its update leaves out the base one, like a
// page that overrides update without calling it.
class TestPage : public PageBase {
public:
    // The flag is set before init. A failed init deletes the page and gives null; otherwise the
    // page is autoreleased, so the caller must add it to a parent to keep it.
    static TestPage* create(bool ownTick = false) {
        auto* page = new TestPage();
        page->_ownTick = ownTick;
        if (!page->init()) {
            delete page;
            return nullptr;
        }
        page->autorelease();
        return page;
    }
    void update(float dt) override {
        if (!_ownTick) PageBase::update(dt);
    }

private:
    bool _ownTick = false;
};

// Looks at direct children only and counts duplicates, which a lookup by name would not reveal.
int countNamed(ember::Node* parent, const std::string& name) {
    int count = 0;
    for (ember::Node* child : parent->getChildren())
        if (child->getName() == name) ++count;
    return count;
}

} // namespace

class PageBaseTest : public testing_support::OffscreenStage {
protected:
    PageBaseTest() : OffscreenStage(400, 300) {}
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(OffscreenStage::SetUp());
        wipeTestStore();
        for (const char* folder : {"res", "fonts"})
            ember::FileUtils::getInstance()->addSearchPath(std::string(EMBER_BUNDLE_DIR) + "/" + folder);
        scene = ember::Scene::create();
        page = TestPage::create();
        scene->addChild(page);
        director->runWithScene(scene);
        // One frame is run so that each test starts with a page that has already been through the
        // loop.
        frame();
    }
    ember::Scene* scene = nullptr;
    TestPage* page = nullptr;
};

TEST_F(PageBaseTest, PopupsStackInDepth) {
    ember::Node* popups[3];
    for (int i = 0; i < 3; ++i) {
        popups[i] = ember::Node::create();
        page->addChild(popups[i], 5);
        // pushPopup takes a node that is already a child and replaces its depth of 5; addPopup,
        // used below, also attaches the node.
        page->pushPopup(popups[i]);
        EXPECT_EQ(popups[i]->getLocalZOrder(), 201 + i);
    }
    page->closePopup();
    EXPECT_EQ(popups[2]->getParent(), nullptr);
    ember::Node* next = ember::Node::create();
    page->addPopup(next);
    EXPECT_EQ(next->getParent(), page);
    // The depth is 201 plus the number of popups already open. Two are left after the close, so
    // the next gets 203, and an emptied stack starts again at 201.
    EXPECT_EQ(next->getLocalZOrder(), 203);
    while (page->getPopupCount()) page->closePopup();
    ember::Node* first = ember::Node::create();
    page->addPopup(first);
    EXPECT_EQ(first->getLocalZOrder(), 201);
}

TEST_F(PageBaseTest, ANodePushedTwiceIsClosedTwice) {
    ember::Node* popup = ember::Node::create();
    page->addPopup(popup);
    page->pushPopup(popup);
    // The first close detaches the node but drops only one of its two entries. The second then has
    // to cope with a node that has no parent.
    page->closePopup();
    EXPECT_EQ(popup->getParent(), nullptr);
    EXPECT_EQ(page->getPopupCount(), 1u);
    page->closePopup();
    EXPECT_EQ(page->getPopupCount(), 0u);
    page->closePopup(); // an empty stack removes nothing
}

TEST_F(PageBaseTest, ClosingTheLastPopupShowsAHiddenWorld) {
    ember::Node* world = ember::Node::create();
    world->setVisible(false);
    // The world is a plain node whose address is passed as a HelloWorld pointer. The lambda
    // returns the captured node and ignores its argument, since that pointer must not be used as a
    // real HelloWorld.
    GameLinks::get().worldNode = [world](HelloWorld*) { return world; };
    GameManager::getInstance()->setWorld(reinterpret_cast<HelloWorld*>(world));
    ember::Node* one = ember::Node::create();
    ember::Node* two = ember::Node::create();
    page->addPopup(one);
    page->addPopup(two);
    page->closePopup();
    // One popup is still open, so the world stays hidden until the second close.
    EXPECT_FALSE(world->isVisible());
    page->closePopup();
    EXPECT_TRUE(world->isVisible());
    // The manager and the links outlive the test, so both are reset before they can lead a later
    // test to this node.
    GameManager::getInstance()->setWorld(nullptr);
    GameLinks::get().worldNode = nullptr;
}

TEST_F(PageBaseTest, PagePopupsCloseThroughTheirParent) {
    TestPage* popup = TestPage::create();
    page->addPopup(popup);
    // The popup closes itself, yet the parent's count drops too, so its entry leaves the stack
    // along with the node.
    popup->close();
    EXPECT_EQ(popup->getParent(), nullptr);
    EXPECT_EQ(page->getPopupCount(), 0u);
}

TEST_F(PageBaseTest, LoadingIndicatorsStackAndOneHideTakesEleven) {
    page->showLoading();
    page->showLoading();
    // Each call adds a box and a label of its own; a second call does not reuse the first pair.
    EXPECT_EQ(countNamed(page, "btnIndicator"), 2);
    EXPECT_EQ(countNamed(page, "lblIndicator"), 2);
    ember::Node* box = page->getChildByName("btnIndicator");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->getLocalZOrder(), 1000);
    EXPECT_EQ(box->getScale(), 100.0f);
    EXPECT_EQ(box->getPosition(), ember::Vec2(200, 150));
    page->hideLoading();
    EXPECT_EQ(countNamed(page, "btnIndicator"), 0);
    // Twelve shown less the eleven that one hide takes leaves one of each, and the hide at the end
    // clears that.
    for (int i = 0; i < 12; ++i) page->showLoading();
    page->hideLoading();
    EXPECT_EQ(countNamed(page, "btnIndicator"), 1);
    EXPECT_EQ(countNamed(page, "lblIndicator"), 1);
    page->hideLoading();
}

// Settled, a toast's dark box holds its words with a margin and keeps its lower edge on the
// screen, however low it is asked to stand and however many lines it has.
TEST_F(PageBaseTest, AToastsBoxHoldsItsWordsAndStaysAboveTheBottomEdge) {
    const struct {
        const char* text;
        float y;
    } toasts[] = {{"Saved", 0.0f}, {"No gems\nBuy some\nor wait", 0.0f}, {"Saved", -400.0f}};
    for (const auto& toast : toasts) {
        SCOPED_TRACE(toast.text);
        page->showInstanceMessage(toast.text, toast.y);
        // Sixty frames make one second, enough for the toast to settle. The 180 below add three
        // more, after which it must be gone.
        for (int i = 0; i < 60; ++i) frame(1.0f / 60);
        ember::Node* label = page->getChildByTag(77);
        ember::Node* box = nullptr;
        // The box is found by its depth of 1001, the words by their tag, 77.
        for (ember::Node* child : page->getChildren())
            if (child->getLocalZOrder() == 1001) box = child;
        ASSERT_TRUE(label && box);
        const ember::Rect words = label->getBoundingBox(), band = box->getBoundingBox();
        EXPECT_GE(band.getMinY(), 0.0f) << "the box goes past the bottom edge";
        EXPECT_LE(band.getMinY(), words.getMinY() - 20.0f);
        EXPECT_GE(band.getMaxY(), words.getMaxY() + 20.0f);
        EXPECT_LE(band.getMinX(), words.getMinX());
        EXPECT_GE(band.getMaxX(), words.getMaxX());
        for (int i = 0; i < 180; ++i) frame(1.0f / 60);
        // Fatal, because leftovers of this toast could be taken for the next one by the lookups
        // above.
        ASSERT_EQ(page->getChildrenCount(), 0u);
    }
}

TEST_F(PageBaseTest, OnlyTheBaseTickHonoursTheHideRequest) {
    TestPage* own = TestPage::create(true);
    scene->addChild(own);
    for (PageBase* p : {static_cast<PageBase*>(page), static_cast<PageBase*>(own)}) {
        p->showLoading();
        // The request is only a flag; the indicator goes when a base update sees it. The page with
        // its own tick never runs that update, so its indicator stays.
        p->hideLoadingRequested = true;
    }
    for (int i = 0; i < 10; ++i) frame(0.02f);
    EXPECT_EQ(countNamed(page, "btnIndicator"), 0);
    EXPECT_FALSE(page->hideLoadingRequested);
    EXPECT_EQ(countNamed(own, "btnIndicator"), 1);
}

TEST_F(PageBaseTest, ToastRisesStaysAndRemovesItself) {
    page->showInstanceMessage("Saved", 0);
    ember::Node* label = page->getChildByTag(77);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->getName(), "lblInstanceMessage");
    EXPECT_EQ(label->getLocalZOrder(), 3000);
    // Read before any frame has run, so this is the starting point: centred, 100 below the bottom
    // edge.
    EXPECT_EQ(label->getPosition(), ember::Vec2(200, -100));
    for (int i = 0; i < 60; ++i) frame(1.0f / 60);
    // After one second the words stand at 260 for a requested height of 0; two seconds later both
    // they and the box are gone.
    EXPECT_NEAR(label->getPositionY(), 260.0f, 0.5f);
    for (int i = 0; i < 120; ++i) frame(1.0f / 60);
    EXPECT_EQ(page->getChildByTag(77), nullptr);
    EXPECT_EQ(page->getChildrenCount(), 0u);
}
