/*
 * Checks bones and skeletons as scene nodes: the shape of their racks, how children are sorted
 * into bones and skins, and how a skeleton tracks, orders and draws the bones below it. The bone
 * and square helpers build small trees by hand, and the drawing tests render a frame before they
 * read pixels or the bone order. The last test builds nodes through the converter and readers
 * instead, from an XML document and from a bare options table.
 */
#include <gtest/gtest.h>
#include <tinyxml2.h>
#include <climits>
#include <cmath>

#include "LayoutFixture.h"
#include "ReaderFixture.h"
#include "ember/editor-support/layout-loader/BoneNode.h"
#include "ember/editor-support/layout-loader/BoneNodeReader.h"
#include "ember/editor-support/layout-loader/LayoutXmlConverter.h"
#include "ember/editor-support/layout-loader/SkeletonNode.h"
#include "ember/editor-support/layout-loader/schema/BoneOptions_generated.h"
#include "ember/core/AutoreleasePool.h"
#include "ember/scene/Layer.h"
#include "ember/scene/Sprite.h"

using namespace layout_test;
using ember::Node;
using ember::Vec2;
using studio::timeline::BoneNode;
using studio::timeline::SkeletonNode;

namespace {

// The rack is a plain pointer without a length, so the list must not be longer than the real
// array: the tests pass four points for a bone and eight for a skeleton. Points left out at the
// end go unchecked.
void expectRack(const BoneNode* bone, std::initializer_list<Vec2> expected) {
    const Vec2* rack = bone->getRackVertices();
    int i = 0;
    for (const Vec2& point : expected) {
        EXPECT_FLOAT_EQ(rack[i].x, point.x) << "vertex " << i;
        EXPECT_FLOAT_EQ(rack[i].y, point.y) << "vertex " << i;
        ++i;
    }
}

BoneNode* bone(const std::string& name, int z = 0) {
    BoneNode* b = BoneNode::create();
    b->setName(name);
    b->setLocalZOrder(z);
    // With a zero anchor the rack starts at the bone's own origin, which keeps the expected points
    // and pixels easy to work out.
    b->setAnchorPoint(Vec2::ZERO);
    return b;
}

// Turns bones into strings in their given order, so a failed comparison prints names rather than
// pointers.
std::vector<std::string> names(const ember::Vector<BoneNode*>& bones) {
    std::vector<std::string> out;
    for (BoneNode* b : bones) out.push_back(b->getName());
    return out;
}

// A square skin of one colour, drawn from the bone's origin.
ember::LayerColor* square(uint8_t r, uint8_t g, uint8_t b) {
    // Full alpha lets the last square drawn hide those below it. The pixel and bounding box tests
    // count on the size of 16.
    return ember::LayerColor::create(ember::Color4B(r, g, b, 255), 16, 16);
}

} // namespace

class BoneNodeTest : public reader_test::ReaderFixture {};

// A bone's rack has its tip at the length, its widest point at a tenth of the length and half the
// width to each side. The first check shows the defaults: length 50 and width 20 give a tip at 50
// and corners at 5, 10 away from the axis.
TEST_F(BoneNodeTest, RacksFollowLengthWidthAndAnchor) {
    BoneNode* b = bone("b");
    expectRack(b, {{5, -10}, {0, 0}, {5, 10}, {50, 0}});
    // Truncated toward zero; a file's NaN or out-of-range length stays a defined int.
    struct Case {
        float given;
        int kept;
    } lengths[] = {{-7.9f, -7},          {std::nanf(""), 0},       {3e9f, INT_MAX}, {-3e9f, INT_MIN},
                   {INFINITY, INT_MAX}, {-INFINITY, INT_MIN}, {7.9f, 7}};
    // Converting an out-of-range float to int is undefined in C++, so the setters have to clamp
    // first. The row with 7.9 must stay last, because the rack check below uses the length of 7 it
    // leaves behind.
    for (const Case& c : lengths) {
        b->setDebugDrawLength(c.given);
        EXPECT_EQ(b->getDebugDrawLength(), c.kept) << c.given;
        b->setDebugDrawWidth(c.given);
        EXPECT_EQ(b->getDebugDrawWidth(), c.kept) << c.given;
    }
    b->setDebugDrawWidth(20);
    b->setDebugDrawWidth(4);
    b->setContentSize(ember::Size(10, 20));
    b->setAnchorPoint(Vec2(0.5f, 0.5f));
    // The anchor moves the origin to (5, 10), half of the 10 by 20 size. Length 7 puts the tip at
    // 12 and the corners at 5.7, and width 4 puts them at 8 and 12.
    expectRack(b, {{5.7f, 8}, {5, 10}, {5.7f, 12}, {12, 10}});

    SkeletonNode* skeleton = SkeletonNode::create();
    skeleton->setAnchorPoint(Vec2::ZERO);
    // Two crossed diamonds of four points each, one tall and one wide, reaching 10 along their
    // long axis and 2.5 along the short one.
    expectRack(skeleton, {{0, -10}, {2.5f, 0}, {-2.5f, 0}, {0, 10}, {0, -2.5f}, {-10, 0}, {10, 0}, {0, 2.5f}});
    EXPECT_EQ(skeleton->getRootSkeletonNode(), skeleton);
}

TEST_F(BoneNodeTest, ChildrenAreFiledAsBonesOrSkins) {
    BoneNode* parent = bone("parent");
    // Set before the sprite is added; the sprite must take it over on joining as a skin.
    parent->setBlendFunc(ember::BlendFunc::ADDITIVE);
    ember::Sprite* sprite = ember::Sprite::create();
    sprite->setName("look");
    parent->addChild(sprite);
    BoneNode* child = bone("child");
    parent->addChild(child);
    EXPECT_EQ(parent->getSkins().size(), 1u);
    EXPECT_EQ(parent->getChildBones().size(), 1u);
    EXPECT_EQ(sprite->getBlendFunc(), ember::BlendFunc::ADDITIVE);

    Node* other = Node::create();
    // The new skin is shown and the others are hidden, so the sprite disappears although it stays
    // in the list of skins.
    parent->addSkin(other, true, true);
    EXPECT_FALSE(sprite->isVisible());
    EXPECT_EQ(parent->getVisibleSkins().size(), 1u);
    // With false the named skin is shown beside those already visible; with true the others are
    // hidden. A name that matches nothing therefore hides every skin, as the next call shows.
    parent->displaySkin("look", false);
    EXPECT_EQ(parent->getVisibleSkins().size(), 2u);
    parent->displaySkin("nobody", true);
    EXPECT_EQ(parent->getVisibleSkins().size(), 0u);

    parent->removeChild(Node::create()); // not a child: nothing happens
    parent->removeChild(sprite);
    // The skin left is the plain node added with addSkin.
    EXPECT_EQ(parent->getSkins().size(), 1u);
    // Only removeChild keeps the lists: removing all children leaves them.
    parent->removeAllChildren();
    EXPECT_EQ(parent->getSkins().size(), 1u);
    EXPECT_EQ(parent->getChildBones().size(), 1u);
}

// Membership and the name lookup are checked together, since every join, rename or removal has to
// update both.
TEST_F(BoneNodeTest, BonesJoinAndLeaveTheirSkeleton) {
    SkeletonNode* skeleton = SkeletonNode::create();
    BoneNode* a = bone("a");
    skeleton->addChild(a);
    BoneNode* b = bone("b");
    a->addChild(b); // under a bone that is already in the skeleton
    EXPECT_EQ(b->getRootSkeletonNode(), skeleton);
    EXPECT_EQ(skeleton->getBoneNode("b"), b);

    // A branch built apart joins whole.
    BoneNode* c = bone("c");
    BoneNode* twin = bone("a");
    // The twin joins c before c has a skeleton, so it can only learn of the skeleton when c is
    // added.
    c->addChild(twin);
    skeleton->addChild(c);
    EXPECT_EQ(twin->getRootSkeletonNode(), skeleton);
    EXPECT_EQ(skeleton->getBoneNode("a"), a); // the first of a name keeps it

    // Renaming a bone inside the skeleton must drop the old name from the lookup as well as add
    // the new one.
    c->setName("renamed");
    EXPECT_EQ(skeleton->getBoneNode("renamed"), c);
    EXPECT_EQ(skeleton->getBoneNode("c"), nullptr);

    // Removing c also takes out the twin below it. The entry "a" belongs to the other bone and
    // must not be erased just because the names match.
    skeleton->removeChild(c);
    EXPECT_EQ(c->getRootSkeletonNode(), nullptr);
    EXPECT_EQ(twin->getRootSkeletonNode(), nullptr);
    EXPECT_EQ(skeleton->getBoneNode("renamed"), nullptr);
    EXPECT_EQ(skeleton->getBoneNode("a"), a); // the twin held no entry of its own
}

// A bone kept elsewhere outlives its skeleton; even one whose name was taken, which the
// name index does not hold, must not point at the skeleton afterwards.
TEST_F(BoneNodeTest, BonesOutlivingTheirSkeletonLetGoOfIt) {
    auto* skeleton = SkeletonNode::create();
    // Keeps the skeleton alive until the release below, so the test decides when its own hold
    // ends.
    skeleton->retain();
    BoneNode* first = bone("same");
    BoneNode* second = bone("same");
    skeleton->addChild(first);
    first->addChild(second);
    // This hold is what lets the second bone survive when its parent and the skeleton are
    // destroyed.
    second->retain();
    ASSERT_EQ(second->getRootSkeletonNode(), skeleton);
    skeleton->release(); // the skeleton goes, with the first bone
    // The pool still holds a reference from create(), so the skeleton is only destroyed once the
    // pool is cleared.
    ember::PoolManager::getInstance()->getCurrentPool()->clear();
    second->removeFromParent();
    EXPECT_EQ(second->getRootSkeletonNode(), nullptr);
    // Visibility and z order both affect a skeleton's drawing order, so these setters are tried on
    // a bone whose skeleton is gone.
    second->setVisible(false);
    second->setLocalZOrder(3);
    // Balances the retain above.
    second->release();
}

// Bones are sorted by local z order over the whole tree, not parent by parent: deep, at -1, comes
// before direct, at 0, although its parent branch, at 1, comes last.
TEST_F(BoneNodeTest, SkeletonDrawsSkinsInBoneOrderAcrossTheTree) {
    SkeletonNode* skeleton = SkeletonNode::create();
    skeleton->setPosition(Vec2(24, 24));
    BoneNode* direct = bone("direct", 0);
    direct->addChild(square(0, 255, 0));
    BoneNode* branch = bone("branch", 1);
    BoneNode* deep = bone("deep", -1);
    deep->addChild(square(0, 0, 255));
    branch->addChild(deep);
    skeleton->addChild(direct);
    skeleton->addChild(branch);
    scene->addChild(skeleton);

    frame();
    EXPECT_EQ(names(skeleton->getOrderedBones()), (std::vector<std::string>{"deep", "direct", "branch"}));
    // The deep bone's skin comes first, so the direct bone's covers it.
    auto pixel = pixelAt(30, 30);
    EXPECT_EQ(pixel[1], 255);
    EXPECT_EQ(pixel[2], 0);

    // Hiding a bone takes its skins and every bone below it out of the drawing.
    direct->setVisible(false);
    frame();
    EXPECT_EQ(names(skeleton->getOrderedBones()), (std::vector<std::string>{"deep", "branch"}));
    EXPECT_EQ(pixelAt(30, 30)[2], 255);
    // The deep bone's own flag is still on, but it leaves the order with its hidden parent.
    branch->setVisible(false);
    frame();
    EXPECT_TRUE(skeleton->getOrderedBones().empty());
    // The point (2, 60) lies outside both squares and so gives the background to compare with.
    EXPECT_EQ(pixelAt(30, 30), pixelAt(2, 60));
}

TEST_F(BoneNodeTest, RacksDrawAloneOrBatchedByTheirSkeleton) {
    const auto background = pixelAt(2, 60);
    BoneNode* alone = bone("alone");
    alone->setPosition(Vec2(4, 10));
    alone->setDebugDrawLength(40);
    alone->setDebugDrawColor(ember::Color4F(1, 0, 0, 1));
    scene->addChild(alone);
    frame();
    EXPECT_EQ(pixelAt(14, 10), background); // off until enabled
    alone->setDebugDrawEnabled(true);
    frame();
    // The rack runs from x 4 to its tip at 44 along y 10, so x 14 is on its axis.
    EXPECT_EQ(pixelAt(14, 10), (std::array<uint8_t, 4>{255, 0, 0, 255}));

    // In a skeleton the bone's own flag no longer counts: the skeleton draws every rack.
    SkeletonNode* skeleton = SkeletonNode::create();
    skeleton->setPosition(Vec2(4, 40));
    BoneNode* inside = bone("inside");
    inside->setDebugDrawLength(40);
    inside->setDebugDrawColor(ember::Color4F(0, 1, 0, 1));
    inside->setDebugDrawEnabled(true);
    skeleton->addChild(inside);
    scene->addChild(skeleton);
    frame();
    // The bone's rack would cover this point, 20 along its axis. The skeleton's own rack reaches
    // only 10 from its centre, to x 14, so it cannot be mistaken for the bone's in the check
    // below.
    EXPECT_EQ(pixelAt(24, 40), background);
    skeleton->setDebugDrawEnabled(true);
    inside->setDebugDrawEnabled(false);
    frame();
    EXPECT_EQ(pixelAt(24, 40), (std::array<uint8_t, 4>{0, 255, 0, 255}));
}

TEST_F(BoneNodeTest, BoundingBoxesCountVisibleSkinsOnly) {
    BoneNode* b = bone("b");
    b->setPosition(Vec2(100, 0));
    b->setDebugDrawEnabled(true);
    // Without skins the box is empty but keeps the bone's position. Debug drawing is on to show
    // that the rack adds nothing to it.
    EXPECT_TRUE(b->getBoundingBox().equals(ember::Rect(100, 0, 0, 0)));
    ember::LayerColor* skin = square(1, 2, 3);
    skin->setPosition(Vec2(2, 3));
    b->addChild(skin);
    EXPECT_TRUE(b->getBoundingBox().equals(ember::Rect(102, 3, 16, 16)));

    SkeletonNode* skeleton = SkeletonNode::create();
    skeleton->addChild(b);
    skeleton->setPosition(Vec2(0, 50));
    // The box is given in the space of the skeleton's parent, so the skeleton's 50 is added to the
    // skin's 3.
    EXPECT_TRUE(skeleton->getBoundingBox().equals(ember::Rect(102, 53, 16, 16)));
}

// Covers the whole path from an editor document to live nodes: the converter writes the tree into
// a builder, and load() makes nodes from the finished buffer.
TEST_F(BoneNodeTest, ReadersBuildSkeletonsFromEditorDocuments) {
    const std::string xml = R"(<ObjectData Name="rig" ctype="SkeletonNodeObjectData">
        <Children>
          <AbstractNodeData Name="arm" Length="33.5" ctype="BoneNodeObjectData">
            <BlendFunc Src="770" Dst="1"/>
            <Children><AbstractNodeData Name="hand" ctype="BoneNodeObjectData"/></Children>
          </AbstractNodeData>
        </Children>
      </ObjectData>)";
    tinyxml2::XMLDocument doc;
    ASSERT_EQ(doc.Parse(xml.c_str()), tinyxml2::XML_SUCCESS);
    Builder b;
    auto* converter = studio::LayoutXmlConverter::getInstance();
    converter->setBuilder(&b);
    auto tree = converter->createNodeTree(doc.RootElement(), "SkeletonNodeObjectData");
    // The converter is a shared instance that outlives this test, so it must not keep a pointer to
    // the local builder.
    converter->setBuilder(nullptr);
    Node* root = load(finish(b, tree));

    auto* skeleton = dynamic_cast<SkeletonNode*>(root);
    ASSERT_NE(skeleton, nullptr);
    EXPECT_EQ(skeleton->getDebugDrawLength(), 0); // no length in the file
    auto* arm = dynamic_cast<BoneNode*>(skeleton->getBoneNode("arm"));
    ASSERT_NE(arm, nullptr);
    // The 33.5 in the document is cut to an int by the same rule as in setDebugDrawLength. Width
    // and the debug flag are not given and show their defaults.
    EXPECT_EQ(arm->getDebugDrawLength(), 33);
    EXPECT_EQ(arm->getDebugDrawWidth(), 20);
    EXPECT_FALSE(arm->isDebugDrawEnabled());
    EXPECT_EQ(arm->getBlendFunc(), (ember::BlendFunc{770, 1}));
    // The hand sits under the arm, not directly under the skeleton, so finding it shows that
    // nested bones are registered too.
    ASSERT_NE(skeleton->getBoneNode("hand"), nullptr);
    EXPECT_EQ(skeleton->getBoneNode("hand")->getRootSkeletonNode(), skeleton);
    // The editor's default blend function when the element has none.
    EXPECT_EQ(skeleton->getBoneNode("hand")->getBlendFunc(), (ember::BlendFunc{1, 771}));

    // A table without a blend function leaves the node's own.
    Builder bare;
    bare.Finish(studio::CreateLybBoneOptions(bare, common(bare, named("x")), 12.f));
    // The reader gets a pointer into the builder's own buffer, so bare has to stay alive during
    // the call.
    Node* plainBone = BoneNodeReader::getInstance()->createNodeWithFlatBuffers(
        flatbuffers::GetRoot<flatbuffers::Table>(bare.GetBufferPointer()));
    ASSERT_NE(dynamic_cast<BoneNode*>(plainBone), nullptr);
    // The static casts are sound only because the ASSERT above has already confirmed the type.
    EXPECT_EQ(static_cast<BoneNode*>(plainBone)->getBlendFunc(), ember::BlendFunc::ALPHA_NON_PREMULTIPLIED);
    EXPECT_EQ(static_cast<BoneNode*>(plainBone)->getDebugDrawLength(), 12);
}
