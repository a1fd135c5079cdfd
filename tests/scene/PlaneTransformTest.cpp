/*
 * Checks that the shortcut by which a sprite gets its model view gives the same matrix as the
 * general product of parent and node transforms. One test runs many sprite and parent settings
 * through several visits, a second switches a sprite between having a child and having none, and
 * the last calls the plane functions directly. Expected values come from the ordinary matrix
 * product, so the tests hold the two ways of computing together rather than fixed numbers.
 */
#include "ember/scene/PlaneTransform.h"

#include <gtest/gtest.h>

#include <functional>

#include "SceneFixture.h"
#include "ember/scene/Sprite.h"

using namespace ember;

namespace {

class PlaneTransformTest : public scene_test::SceneFixture {};

::testing::AssertionResult matricesNear(const Mat4& actual, const Mat4& expected) {
    for (int i = 0; i < 16; ++i) {
        // The tolerance has an absolute and a relative part: 0.0001 for an expected 0, about 0.01
        // for an expected 100. Large translations may thus carry more rounding than rotation
        // terms.
        if (std::abs(actual.m[i] - expected.m[i]) > 1e-4f * (1.f + std::abs(expected.m[i])))
            return ::testing::AssertionFailure()
                   << "element " << i << ": " << actual.m[i] << " against " << expected.m[i];
    }
    return ::testing::AssertionSuccess();
}

// A plain sprite that neither rotates nor skews takes its model view straight from its state,
// skipping the node-to-parent matrix: whatever it is set to, under whatever parent, the model
// view must be the parent's times that matrix, frame after frame, as for any other node.
TEST_F(PlaneTransformTest, AModelViewTakenFromTheStateIsTheParentsTimesTheNodesTransform) {
    // Doubles x and moves by (5, -7). The lambdas below capture it by reference, so it has to
    // outlive the table.
    Mat4 custom;
    Mat4::createTranslation(5, -7, 0, &custom);
    custom.m[0] = 2;
    const struct {
        const char* name;
        std::function<void(Node*)> setParent;
        std::function<void(Sprite*)> setSprite;
    } cases[] = {
        {"plain", [](Node*) {}, [](Sprite* s) { s->setPosition(30, 40); }},
        {"scaled", [](Node* p) { p->setScale(2, 3); }, [](Sprite* s) { s->setScale(0.5f, 4); }},
        {"scaled in depth", [](Node*) {}, [](Sprite* s) { s->setScale(8); }},
        {"raised", [](Node*) {}, [](Sprite* s) { s->setPositionZ(12); }},
        {"anchored", [](Node* p) { p->setPosition(100, 50); },
         [](Sprite* s) {
             // On the 16 x 8 sprite this anchor lies at (4, 8), and the scale doubles that offset.
             s->setAnchorPoint(Vec2(0.25f, 1));
             s->setScale(2);
         }},
        {"ignoring its anchor", [](Node*) {}, [](Sprite* s) { s->setIgnoreAnchorPointForPosition(true); }},
        {"rotated", [](Node*) {}, [](Sprite* s) { s->setRotation(30); }},
        {"rotation skewed", [](Node*) {}, [](Sprite* s) { s->setRotationSkewX(20); }},
        {"skewed", [](Node*) {}, [](Sprite* s) { s->setSkewY(15); }},
        {"rotated back", [](Node*) {},
         [](Sprite* s) {
             // Ends with no rotation after having had one, so anything left over from the 45
             // degrees would show in the result.
             s->setRotation(45);
             s->setRotation(0);
         }},
        {"under a turned parent", [](Node* p) { p->setRotation(60); }, [](Sprite* s) { s->setPosition(10, 0); }},
        {"under a parent tilted in 3D", [](Node* p) { p->setRotation3D(Vec3(40, 0, 0)); },
         [](Sprite* s) { s->setPosition(10, 20); }},
        {"with an extra transform", [](Node*) {}, [&](Sprite* s) { s->setAdditionalTransform(custom); }},
        {"with its matrix set", [](Node*) {}, [&](Sprite* s) { s->setNodeToParentTransform(custom); }},
        {"at a normalised position", [](Node* p) { p->setContentSize(Size(200, 100)); },
         [](Sprite* s) { s->setPositionNormalized(Vec2(0.5f, 0.25f)); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Node* parent = Node::create();
        Sprite* sprite = Sprite::create();
        // Gives the sprite a size; with none, the anchor cases would shift nothing.
        sprite->setTextureRect(Rect(0, 0, 16, 8));
        parent->addChild(sprite);
        c.setParent(parent);
        c.setSprite(sprite);
        for (int frame = 0; frame < 3; ++frame) {
            // Only the first visit is told that the transform is dirty. In later frames the
            // sprite's own move must be enough to refresh its model view.
            parent->visit(nullptr, Mat4::IDENTITY, frame == 0 ? Node::FLAGS_TRANSFORM_DIRTY : 0);
            // Asked for after the visit, so the visit had to manage without this matrix having
            // been requested since the latest move.
            const Mat4 expected = parent->getModelViewTransform() * sprite->getNodeToParentTransform();
            EXPECT_TRUE(matricesNear(sprite->getModelViewTransform(), expected)) << "frame " << frame;
            // Takes effect in the next frame: the plain case is visited at x = 30, 33 and 36.
            sprite->setPositionX(sprite->getPositionX() + 3);
        }
    }
}

// A sprite that gains a child leaves the way of a lone sprite, and goes back to it without one.
TEST_F(PlaneTransformTest, ASpriteWithAChildPlacesItUnderItsOwnModelView) {
    Node* parent = Node::create();
    Sprite* sprite = Sprite::create();
    parent->addChild(sprite);
    // Visited once as a lone sprite, so the child arrives after a model view already exists.
    parent->visit(nullptr, Mat4::IDENTITY, Node::FLAGS_TRANSFORM_DIRTY);
    Sprite* child = Sprite::create();
    child->setPosition(5, 5);
    sprite->addChild(child);
    sprite->setPosition(50, 60);
    // No dirty flag comes from above; the sprite's change has to reach the child by itself.
    parent->visit(nullptr, Mat4::IDENTITY, 0);
    EXPECT_TRUE(matricesNear(child->getModelViewTransform(),
                             sprite->getModelViewTransform() * child->getNodeToParentTransform()));
    sprite->removeChild(child);
    sprite->setPosition(70, 80);
    parent->visit(nullptr, Mat4::IDENTITY, 0);
    // The parent stands at the origin and the sprite has no size for its anchor to act on, so the
    // translation is exactly the position.
    EXPECT_EQ(sprite->getModelViewTransform().m[12], 70.f);
    EXPECT_EQ(sprite->getModelViewTransform().m[13], 80.f);
}

TEST(PlaneTransform, ComposesAsTheFullProductDoes) {
    Mat4 parent;
    Mat4::createRotation(Vec3(0, 0, 1), 0.7f, &parent);
    // Adds a translation to the turn about z, so the product must rotate the local offset before
    // adding the parent's.
    parent.m[12] = 30;
    parent.m[13] = -4;
    ASSERT_TRUE(plane::isAffine(parent.m));
    Mat4 local = Mat4::IDENTITY;
    local.m[0] = 2, local.m[1] = 0.5f, local.m[4] = -1, local.m[5] = 3, local.m[12] = 7, local.m[13] = 9;
    Mat4 composed;
    // Only the two in-plane columns and the translation are passed; the remaining elements of the
    // result must come out as if local were identity there.
    plane::compose(parent, local.m[0], local.m[1], local.m[4], local.m[5], local.m[12], local.m[13], &composed);
    EXPECT_TRUE(matricesNear(composed, parent * local));
    Mat4 tilted;
    Mat4::createRotation(Vec3(1, 0, 0), 0.3f, &tilted);
    // A turn about x carries y into z, which in-plane numbers cannot express.
    EXPECT_FALSE(plane::isAffine(tilted.m));
}

} // namespace
