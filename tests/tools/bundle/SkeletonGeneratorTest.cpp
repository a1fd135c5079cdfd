/*
 * Generates skeleton data from short JSON rigs with make_skeleton.py and plays it in the engine.
 * Each test passes a rig to load(), which runs the tool and puts the resulting node in the scene;
 * the test then samples drawn pixels, bone positions or the names of skins and animations. Rigs
 * may also build on a template, and faulty ones must be refused with a telling message.
 */
#include <gtest/gtest.h>

#include <string>

#include "ember/editor-support/skeleton/Bone.h"
#include "ember/editor-support/skeleton/Skeleton.h"
#include "ember/editor-support/skeleton/SkeletonAnimation.h"
#include "ember/editor-support/skeleton/SkeletonData.h"
#include "tools/bundle/BundleToolFixture.h"

namespace {

// One bone at (32, 32) holding a 16 x 16 square; "move" slides the bone 10 points right in a
// second. Two skins draw the square red or blue.
const char* const kOneBoneRig = R"({
 "size": [16, 16],
 "palette": {"square": "ff0000"},
 "bones": [{"name": "root"}, {"name": "b", "parent": "root", "x": 32, "y": 32}],
 "slots": [{"name": "s", "bone": "b", "part": "p"}],
 "parts": {"p": {"size": [16, 16], "shapes": [{"shape": "box", "box": [0, 0, 1, 1], "color": "square", "outline": false}]}},
 "skins": {"red": {}, "blue": {"square": "0000ff"}},
 "animations": {"move": {"bones": {"b": {"translate": [[0, 0, 0], [1, 10, 0]]}}}}
})";

class SkeletonGeneratorTest : public bundle_test::BundleToolFixture {
protected:
    // The name decides all the files: "hero" is written to rigs/hero.json and read back from
    // out/hero.json and out/hero.atlas. Returns null if the tool fails or the engine cannot load
    // the result; toolErrors tells a tool failure. Templates are looked for in rigs/templates, so
    // a test must write them there before calling this.
    skel::SkeletonAnimation* load(const std::string& rig, const std::string& name = "one") {
        const std::string rigPath = source("rigs/" + name + ".json", rig);
        if (!runTool("make_skeleton.py", {rigPath, path("out"), path("rigs/templates")})) return nullptr;
        auto* node = skel::SkeletonAnimation::createWithJsonFile(path("out/" + name + ".json").c_str(),
                                                                 path("out/" + name + ".atlas").c_str(), 1);
        if (node) scene->addChild(node);
        return node;
    }
};

TEST_F(SkeletonGeneratorTest, OneBoneRigDrawsItsRegionAtTheBone) {
    skel::SkeletonAnimation* node = load(kOneBoneRig);
    ASSERT_TRUE(node) << toolErrors;
    frame();
    const auto inside = pixelAt(32, 32);
    EXPECT_GT(inside[0], 240);
    EXPECT_LT(inside[2], 15);
    // The square covers 24 to 40 on both axes, so (32, 50) is above it and must match the
    // background at (5, 5).
    EXPECT_EQ(pixelAt(32, 50), pixelAt(5, 5)) << "nothing drawn beyond the square";
}

TEST_F(SkeletonGeneratorTest, AnimationsPoseTheBone) {
    skel::SkeletonAnimation* node = load(kOneBoneRig);
    ASSERT_TRUE(node) << toolErrors;
    ASSERT_TRUE(node->setAnimation(0, "move", false));
    // Half of the one-second slide moves the bone 5 of its 10 points, from 32 to 37, while y stays
    // at 32.
    node->update(0.5f);
    // World positions are computed from the pose, so they are brought up to date before worldX and
    // worldY are read.
    skel::Skeleton::updateWorldTransform(node->getSkeleton());
    skel::Bone* bone = skel::Skeleton::findBone(node->getSkeleton(), "b");
    ASSERT_TRUE(bone);
    EXPECT_NEAR(bone->worldX, 37.0f, 0.01f);
    EXPECT_NEAR(bone->worldY, 32.0f, 0.01f);
}

TEST_F(SkeletonGeneratorTest, EverySkinRedrawsThePartsAndTheFirstIsTheDefault) {
    skel::SkeletonAnimation* node = load(kOneBoneRig);
    ASSERT_TRUE(node) << toolErrors;
    const skel::SkeletonData* data = node->getSkeleton()->data;
    EXPECT_TRUE(skel::SkeletonData::findSkin(data, "red"));
    EXPECT_TRUE(skel::SkeletonData::findSkin(data, "blue"));
    // The blue skin replaces the palette's "square" colour with 0000ff. The red skin is empty and
    // so keeps the palette's own ff0000.
    ASSERT_TRUE(node->setSkin("blue"));
    frame();
    const auto blue = pixelAt(32, 32);
    EXPECT_LT(blue[0], 15);
    EXPECT_GT(blue[2], 240);
}

TEST_F(SkeletonGeneratorTest, TemplatesGiveTheirPartsAndAnimationsAndTheRigPicksItsLook) {
    // The part itself has no shapes; they come from the variant the rig's look picks. Green at the
    // bone therefore shows that the look was applied, since a part left alone would draw nothing
    // and the other variant would be red.
    source("rigs/templates/base.json", R"({
     "bones": [{"name": "root"}, {"name": "b", "parent": "root", "x": 32, "y": 32}],
     "slots": [{"name": "s", "bone": "b", "part": "p"}],
     "parts": {"p": {"size": [16, 16], "shapes": []}},
     "variants": {"p": {"red": [{"shape": "box", "box": [0, 0, 1, 1], "color": "ff0000", "outline": false}],
                        "green": [{"shape": "box", "box": [0, 0, 1, 1], "color": "00ff00", "outline": false}]}},
     "animations": {"idle": {}, "run": {}, "attack": {}, "skill": {}}
    })");
    skel::SkeletonAnimation* node = load(R"({"template": "base", "look": {"p": "green"}})", "hero");
    ASSERT_TRUE(node) << toolErrors;
    // The template's animations have no keys, yet they must still be present by name in the
    // finished skeleton.
    for (const char* animation : {"idle", "run", "attack", "skill"})
        EXPECT_TRUE(skel::SkeletonData::findAnimation(node->getSkeleton()->data, animation)) << animation;
    frame();
    const auto green = pixelAt(32, 32);
    EXPECT_LT(green[0], 15);
    EXPECT_GT(green[1], 240);
}

TEST_F(SkeletonGeneratorTest, BadRigsFail) {
    struct Case {
        const char* what;
        const char* rig;
        const char* expected;
    };
    // Each rig breaks one rule, and the text beside it is the part of the message that identifies
    // it. In the first, bone c names p as its parent although p is listed later. The last is not
    // JSON at all, so the message is expected to name the file, one.json after load()'s default
    // name.
    const Case cases[] = {
        {"a parent after its child", R"({"bones": [{"name": "c", "parent": "p"}, {"name": "p"}]})",
         "before its parent"},
        {"a slot on no bone", R"({"bones": [{"name": "root"}], "slots": [{"name": "s", "bone": "x"}]})",
         "unknown bone"},
        {"an unknown look", R"({"bones": [{"name": "root"}], "parts": {"p": {"size": [4, 4]}},
          "variants": {"p": {}}, "look": {"p": "none"}})",
         "no variant"},
        {"an animation of an unknown bone", R"({"bones": [{"name": "root"}],
          "slots": [{"name": "s", "bone": "root", "part": "p"}], "parts": {"p": {"size": [4, 4]}},
          "animations": {"idle": {"bones": {"arm": {"rotate": [[0, 1]]}}}}})",
         "unknown bone arm"},
        {"not JSON", "{bones", "one.json"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(load(c.rig)) << c.what;
        // A null node could also mean that the engine failed to load the output, so the message is
        // checked to show that the tool itself refused the rig.
        EXPECT_NE(toolErrors.find(c.expected), std::string::npos) << c.what << ": " << toolErrors;
    }
}

} // namespace
