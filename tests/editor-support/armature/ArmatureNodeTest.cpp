/*
 * Tests armatures from file to pixel: reading the JSON, XML and binary forms, playing movements,
 * blending, key frames, events, colliders, nested armatures, particles and sprite sheets. A
 * typical test writes a small armature file, loads it through ArmatureDataManager, creates the
 * node from the registered data and advances it with step(), which calls update directly and draws
 * nothing. Tests that look at pixels also call frame(). The data manager is a singleton that finds
 * armatures by name, so tests that reuse the name "hero" for several files destroy it between
 * them.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "ArmatureFixtures.h"
#include "ember/editor-support/armature/Armature.h"
#include "ember/editor-support/armature/ArmatureAnimation.h"
#include "ember/editor-support/armature/ArmatureDatas.h"
#include "ember/editor-support/armature/Bone.h"
#include "ember/editor-support/armature/ColliderDetector.h"
#include "ember/editor-support/armature/DisplayManager.h"
#include "ember/editor-support/armature/Skin.h"
#include "ember/editor-support/armature/Tween.h"
#include "support/FuzzSeeds.h"
#include "ember/platform/FileUtils.h"
#include "ember/renderer/Renderer.h"
#include "ember/text-tilemap-particles/ParticleSystem.h"

using namespace studio;

namespace {

// "hero": a red body at (20, 20) that walks to (30, 20) over 10 frames, carrying a
// green arm 4 points (8 on screen: the body is scaled 2) to its right, drawn above it.
// Images are 8 x 8, so the body covers 12..28 and the arm 20..36 at the start.
std::string heroJson(const std::string& armFrameExtra = "", int armZ = 1) {
    // armFrameExtra goes straight after the z value of both arm key frames, so it must begin with
    // a comma. armZ is written both to the bone and to its key frames. "walk" loops without a
    // blend-in, "idle" has a 10-frame blend-in and a frame event, and "still" is one frame long;
    // the last two have no track for the arm.
    return R"({"config_file_path": [],
      "armature_data": [{"__type": "armature", "version": 0.1, "name": "hero", "bone_data": [
        {"name": "body", "parent": "", "z": 0, "display_data": [{"name": "red.png", "displayType": 0, "skin_data": [{}]}]},
        {"name": "arm", "parent": "body", "z": )" +
           std::to_string(armZ) + R"(,
         "display_data": [{"name": "green.png", "displayType": 0, "skin_data": [{}]}]}]}],
      "animation_data": [{"name": "hero", "mov_data": [
        {"name": "walk", "dr": 20, "to": 0, "drTW": 20, "lp": true, "twE": 0, "mov_bone_data": [
          {"name": "body", "dl": 0, "frame_data": [{"x": 20, "y": 20, "cX": 2, "cY": 2, "dr": 10},
                                                  {"x": 30, "y": 20, "cX": 2, "cY": 2, "dr": 10}]},
          {"name": "arm", "dl": 0, "frame_data": [{"x": 4, "y": 0, "z": )" +
           std::to_string(armZ) + armFrameExtra + R"(, "dr": 10},
                                                 {"x": 4, "y": 0, "z": )" +
           std::to_string(armZ) + armFrameExtra + R"(, "dr": 10}]}]},
        {"name": "idle", "dr": 30, "to": 10, "lp": false, "mov_bone_data": [
          {"name": "body", "frame_data": [{"x": 40, "y": 40, "cX": 2, "cY": 2, "dr": 30, "evt": "step"}]}]},
        {"name": "still", "dr": 1, "to": 0, "lp": false, "mov_bone_data": [
          {"name": "body", "frame_data": [{"x": 5, "y": 5, "dr": 1}]}]}]}]})";
}

// The same armature as the editor's XML: y down, skews in degrees, child frames in
// armature space (the arm at the body's position plus 4).
std::string heroXml() {
    // The arm's x values are the body's plus 4, 20 + 4 = 24 and 30 + 4 = 34, and y is negated, so
    // after conversion they should match the JSON form. Only "walk" is given, so only that
    // movement can be compared between the forms.
    return R"(<skeleton version="1.9">
      <armatures><armature name="hero">
        <b name="body" z="0"><d name="red.png"/></b>
        <b name="arm" parent="body" z="1"><d name="green.png"/></b>
      </armature></armatures>
      <animations><animation name="hero">
        <mov name="walk" dr="20" to="0" drTW="20" lp="1" twE="0">
          <b name="body"><f x="20" y="-20" cX="2" cY="2" dr="10"/><f x="30" y="-20" cX="2" cY="2" dr="10"/></b>
          <b name="arm"><f x="24" y="-20" z="1" dr="10"/><f x="34" y="-20" z="1" dr="10"/></b>
        </mov>
      </animation></animations></skeleton>)";
}

::testing::AssertionResult near(std::array<uint8_t, 4> actual, std::array<int, 3> expected) {
    // Each colour channel may be off by 2 to allow for rounding in drawing. Alpha is not compared.
    // The bytes are promoted to int before the subtraction, so a negative difference does not
    // wrap.
    for (int i = 0; i < 3; ++i)
        if (std::abs(actual[i] - expected[i]) > 2)
            return ::testing::AssertionFailure()
                   << "pixel " << int(actual[0]) << "," << int(actual[1]) << "," << int(actual[2]) << " expected "
                   << expected[0] << "," << expected[1] << "," << expected[2];
    return ::testing::AssertionSuccess();
}

class ArmatureNodeTest : public armature_test::ArmatureSceneFixture {
protected:
    // The file has to be registered before the node is created, because create looks the armature
    // up by name. The scene holds the node afterwards, so a test that loops over cases takes it
    // out again with removeFromParent.
    Armature* load(const std::string& file, const char* name = "hero") {
        ArmatureDataManager::getInstance()->addArmatureFileInfo(file);
        Armature* armature = Armature::create(name);
        scene->addChild(armature);
        return armature;
    }
    // Advances animation time by whole frames of 1/60 s.
    void step(Armature* armature, int frames) {
        for (int i = 0; i < frames; ++i) armature->update(1.0f / 60);
    }
    // Movement events are stored as "type:name", where 0 is start, 1 is complete and 2 is the end
    // of a loop. Frame events are stored as "frame:bone:event@origin". One list for both kinds
    // lets a test check their order too.
    std::vector<std::string> events;
    void listen(Armature* armature) {
        // Both listeners capture the fixture and write to its list, so they must not be called
        // once the fixture is gone.
        armature->getAnimation()->setMovementEventListener(
            [this](Armature*, MovementEventType type, const std::string& name) {
                events.push_back(std::to_string(int(type)) + ":" + name);
            });
        armature->getAnimation()->setFrameEventListener([this](Bone* bone, const std::string& name, int origin, int) {
            events.push_back("frame:" + bone->getName() + ":" + name + "@" + std::to_string(origin));
        });
    }
};

} // namespace

TEST_F(ArmatureNodeTest, ThreeFormsGiveTheSamePose) {
    const std::string json = heroJson();
    // The JSON form comes first, so poses[0] is checked against worked numbers and the other two
    // forms are then compared with it.
    const char* files[] = {"hero.json", "hero.xml", "hero.lyb"};
    write(files[0], json);
    write(files[1], heroXml());
    writeBytes(files[2], armature_test::BinaryLayoutWriter::fromJson(json));
    testing_support::recordFuzzSeed("ArmatureJsonFuzz", json);
    testing_support::recordFuzzSeed("ArmatureXmlFuzz", heroXml());
    testing_support::recordFuzzSeed("ArmatureBinaryFuzz", armature_test::BinaryLayoutWriter::fromJson(json));
    std::vector<std::vector<float>> poses;
    for (const char* file : files) {
        SCOPED_TRACE(file);
        // All three files define an armature named "hero". Dropping the manager makes sure that
        // the data found under that name comes from the file of this round.
        ArmatureDataManager::destroyInstance();
        Armature* armature = load(file);
        ASSERT_NE(armature->getBone("arm"), nullptr);
        ASSERT_EQ(armature->getBone("arm")->getParentBone(), armature->getBone("body"));
        armature->getAnimation()->play("walk");
        step(armature, 5);
        std::vector<float> pose;
        for (const char* bone : {"body", "arm"}) {
            ember::Mat4 m = armature->getBone(bone)->getArmatureSpaceTransform();
            // The matrix is column-major, so these are the x scale, y scale, x position and y
            // position. The body fills entries 0 to 3 of the pose and the arm entries 4 to 7.
            pose.insert(pose.end(), {m.m[0], m.m[5], m.m[12], m.m[13]});
        }
        poses.push_back(pose);
        armature->removeFromParent();
    }
    // Five frames of a 20-frame movement play 19 x 5 / 20 = 4.75 frames of the walk;
    // the arm sits 8 screen points right of the body.
    EXPECT_NEAR(poses[0][2], 24.75, 1e-3);
    EXPECT_NEAR(poses[0][3], 20, 1e-3);
    // The arm's offset of 4 is doubled by the body's scale: 24.75 + 4 x 2 = 32.75.
    EXPECT_NEAR(poses[0][6], 32.75, 1e-3);
    // The arm's key frames give no scale of their own, so the 2 found here is inherited from the
    // body.
    EXPECT_NEAR(poses[0][4], 2, 1e-4);
    for (size_t form = 1; form < poses.size(); ++form)
        for (size_t i = 0; i < poses[0].size(); ++i) EXPECT_NEAR(poses[form][i], poses[0][i], 1e-3) << form << ":" << i;
}

TEST_F(ArmatureNodeTest, BonesDrawInZOrderAtTheirPlaces) {
    director->getRenderer()->setClearColor(ember::Color4F(0, 0, 0, 1));
    struct Case {
        int armZ;
        // The colour expected where the two images cross, x 20 to 28. With armZ 1 the green arm
        // covers the body, and with -1 the red body covers the arm.
        std::array<int, 3> overlap;
    } cases[] = {{1, {0, 255, 0}}, {-1, {255, 0, 0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.armZ);
        ArmatureDataManager::destroyInstance();
        // Both rounds write the same file name with different contents. A file already read is not
        // read again, so the reader's record has to be purged as well, or the second round would
        // get the first round's z values.
        DataReaderHelper::purge();
        write("hero.json", heroJson("", c.armZ));
        Armature* armature = load("hero.json");
        armature->getAnimation()->play("walk");
        frame();
        // The sample points are chosen by region: 14 lies only on the body, 24 on both images, 34
        // only on the arm, and 10 left of everything. The point (20, 30) is just above the body,
        // which reaches from 12 to 28 in y.
        EXPECT_TRUE(near(pixelAt(14, 20), {255, 0, 0}));
        EXPECT_TRUE(near(pixelAt(24, 20), c.overlap));
        EXPECT_TRUE(near(pixelAt(34, 20), {0, 255, 0}));
        EXPECT_TRUE(near(pixelAt(10, 20), {0, 0, 0}));
        EXPECT_TRUE(near(pixelAt(20, 30), {0, 0, 0}));
        const ember::Rect box = armature->getBoundingBox();
        EXPECT_NEAR(box.origin.x, 12, 1); // the drawn frame moved it under a point
        // The box spans both images, from 12 to 36, which gives 24. The width is held more tightly
        // than the origin because movement shifts both bones together.
        EXPECT_NEAR(box.size.width, 24, 0.01);
        armature->removeFromParent();
    }
}

TEST_F(ArmatureNodeTest, BoneBlendFunctionOverridesTheArmature) {
    director->getRenderer()->setClearColor(ember::Color4F(0, 0, 0, 1));
    // The blend factors are put into both arm key frames. A destination factor of 1 keeps the red
    // already drawn, so the overlap becomes 255, 255, 0 instead of the plain green of ordinary
    // drawing.
    write("hero.json", heroJson(R"(, "bd_src": 770, "bd_dst": 1)"));
    Armature* armature = load("hero.json");
    armature->getAnimation()->play("walk");
    frame();
    EXPECT_TRUE(near(pixelAt(24, 20), {255, 255, 0})); // green added over red
    EXPECT_EQ(armature->getBone("arm")->getBlendFunc(), (ember::BlendFunc{770, 1}));
}

TEST_F(ArmatureNodeTest, ClockRaisesStartCompleteAndLoopEvents) {
    write("hero.json", heroJson());
    Armature* armature = load("hero.json");
    listen(armature);
    armature->getAnimation()->play("idle");
    // "idle" blends in over 10 frames, and nothing is raised during the first nine. The tenth
    // update ends the blend and raises the key frame's event first, then the movement's start.
    step(armature, 9);
    EXPECT_TRUE(events.empty());
    step(armature, 1);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0], "frame:body:step@0");
    EXPECT_EQ(events[1], "0:idle");
    // The movement itself lasts 30 frames, so 29 updates must stay silent and the one after them
    // completes it.
    step(armature, 29);
    EXPECT_EQ(events.size(), 2u);
    step(armature, 1);
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[2], "1:idle");
    EXPECT_TRUE(armature->getAnimation()->isCompleted());

    events.clear();
    armature->getAnimation()->play("walk");
    step(armature, 1);
    EXPECT_EQ(events, std::vector<std::string>{"0:walk"}); // no blend-in: started on the first update
    // A pass of "walk" takes 20 frames. It loops, so its end raises type 2 and not the type 1 that
    // "idle" gave.
    step(armature, 20);
    EXPECT_EQ(events.back(), "2:walk");

    events.clear();
    armature->getAnimation()->playList({"idle", "walk"}, -1, false);
    // Ten blend-in updates plus 30 of "idle" make 40, after which the list has moved on. "walk"
    // has no blend-in to wait for, so its start is already the last event.
    step(armature, 40);
    EXPECT_EQ(events.back(), "0:walk");
}

TEST_F(ArmatureNodeTest, BlendInEasesBySineAndLongStepsAreDropped) {
    write("hero.json", heroJson());
    Armature* armature = load("hero.json");
    armature->getAnimation()->play("walk");
    step(armature, 2);
    Bone* body = armature->getBone("body");
    const float before = body->getAnimatedValues()->x;
    // A step of 1.5 seconds is ignored as a whole and not cut down to a shorter one: the pose
    // stays exactly where it was, so a long stall does not make the animation jump.
    armature->update(1.5f);
    EXPECT_FLOAT_EQ(body->getAnimatedValues()->x, before);

    armature->getAnimation()->play("idle"); // 10 frames from x ~22 to x 40
    // Read after play, because the blend starts from the pose the bone holds at that moment. Two
    // frames of "walk" gave 20 + 19 x 2 / 20 = 21.9.
    const float start = body->getAnimatedValues()->x;
    step(armature, 5);
    // Five of the ten blend frames is progress 0.5, which the easing turns into sin(0.5 x pi / 2),
    // about 0.707. From 21.9 the body therefore reaches about 21.9 + 18.1 x 0.707 = 34.7, where a
    // linear blend would be at 30.95.
    EXPECT_NEAR(body->getAnimatedValues()->x, start + (40 - start) * std::sin(M_PI / 4), 1e-3);

    armature->getAnimation()->setSpeedScale(2);
    // Each bone's tween keeps a time scale of its own, so the animation's speed has to be passed
    // on to it for the bones to keep pace.
    EXPECT_FLOAT_EQ(body->getTween()->getTimeScale(), 2);
}

TEST_F(ArmatureNodeTest, KeyFramesInterpolateAndJumpsRaiseNoEvents) {
    write("hero.json", heroJson());
    Armature* armature = load("hero.json");
    listen(armature);
    armature->getAnimation()->play("walk");
    step(armature, 5);
    EXPECT_NEAR(armature->getBone("body")->getAnimatedValues()->x, 24.75, 1e-3);

    armature->getAnimation()->play("idle");
    // Cleared after play, so that anything in the list afterwards was raised by the jump itself.
    events.clear();
    armature->getAnimation()->playFromFrame(15);
    EXPECT_TRUE(events.empty());
    // The jump skips the blend-in: the body is at the movement's own x of 40 at once, not partway
    // there from the pose of "walk".
    EXPECT_NEAR(armature->getBone("body")->getAnimatedValues()->x, 40, 1e-3);

    // One frame long: no division by zero, the pose stays at its start.
    armature->getAnimation()->play("still");
    armature->getAnimation()->playFromFrame(0);
    step(armature, 3);
    EXPECT_TRUE(std::isfinite(armature->getAnimation()->getProgress()));
    EXPECT_NEAR(armature->getBone("body")->getAnimatedValues()->x, 5, 1e-3);
    // A bone without a track in the movement is hidden.
    EXPECT_EQ(armature->getBone("arm")->getDisplayNode(), nullptr);
}

// A track's time scale and a movement's length of any size leave the tween defined: a NaN
// scale gives no body frames, and frame counts past an int stop at its ends.
TEST_F(ArmatureNodeTest, TrackScalesAndLengthsOfAnySizeStayDefined) {
    // Body frames are the scale times 20: 0.55 gives 11 and -2 gives -40. The last case changes
    // only the movement's length, which raises the frame count to INT_MAX and leaves the body
    // frames at 20.
    const struct {
        const char* scale;
        const char* length;
        int bodyFrames, frameCount;
    } cases[] = {
        {"1", "20", 20, 20},         {"0.55", "20", 11, 20},           {"-2", "20", -40, 20},
        {"nan", "20", 0, 20},        {"inf", "20", INT_MAX, 20},       {"-inf", "20", INT_MIN, 20},
        {"1e30", "20", INT_MAX, 20}, {"1", "2147483647", 20, INT_MAX},
    };
    // Replaces the first match only. If the text to replace is absent, the test fails there and
    // the text comes back unchanged, so a later edit of heroXml cannot quietly turn the cases into
    // tests of the plain file.
    auto replaced = [](std::string text, const std::string& from, const std::string& to) {
        const size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return at == std::string::npos ? text : text.replace(at, from.size(), to);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("sc=") + c.scale + " dr=" + c.length);
        // The closing bracket right after the name matters: the skeleton's own body entry has a z
        // attribute there, so only the body's track in the movement matches.
        std::string xml =
            replaced(heroXml(), R"(<b name="body">)", std::string(R"(<b name="body" sc=")") + c.scale + "\">");
        xml = replaced(xml, R"(<mov name="walk" dr="20")", std::string(R"(<mov name="walk" dr=")") + c.length + "\"");
        // A file read once is not read again: each case has its own.
        const std::string file = "hero" + std::to_string(&c - cases) + ".xml";
        // The file names differ from case to case but the armature is "hero" in all of them, so
        // the data of the previous case must be dropped first.
        ArmatureDataManager::destroyInstance();
        write(file, xml);
        Armature* armature = load(file);
        armature->getAnimation()->play("walk");
        step(armature, 3);
        ASSERT_NE(armature->getBone("body"), nullptr);
        Tween* tween = armature->getBone("body")->getTween();
        EXPECT_EQ(tween->getBodyFrames(), c.bodyFrames);
        EXPECT_EQ(tween->getFrameCount(), c.frameCount);
        armature->removeFromParent();
    }
}

TEST_F(ArmatureNodeTest, UnloadingTheFileUnderALiveArmatureIsSafe) {
    write("hero.json", heroJson());
    Armature* armature = load("hero.json");
    armature->getAnimation()->play("walk");
    // This removes the data from the manager while the node is still playing it. The node must
    // hold on to what it uses, since the lookup by name fails from here on.
    ArmatureDataManager::getInstance()->removeArmatureFileInfo("hero.json");
    EXPECT_EQ(ArmatureDataManager::getInstance()->getArmatureData("hero"), nullptr);
    // Thirty frames take the 20-frame movement past its loop point, so the key frames are read
    // again after the removal, and frame() then draws the result.
    step(armature, 30);
    frame();
    EXPECT_EQ(armature->getArmatureData()->name, "hero");
}

TEST_F(ArmatureNodeTest, EmptyArmatureRegistersItsOwnData) {
    Armature* armature = Armature::create();
    EXPECT_EQ(armature->getName(), "new_armature");
    EXPECT_TRUE(armature->getBones().empty());
    // This has to succeed before the removal below; otherwise the null found afterwards would
    // prove nothing.
    EXPECT_NE(ArmatureDataManager::getInstance()->getArmatureData("new_armature"), nullptr);
    ArmatureDataManager::getInstance()->removeArmatureFileInfo("");
    EXPECT_EQ(ArmatureDataManager::getInstance()->getAnimationData("new_armature"), nullptr);
}

TEST_F(ArmatureNodeTest, MissingParticleFileAndLoopingParentsLeaveNoNode) {
    // Several faults in one file: the two bones name each other as parent, one display asks for a
    // particle file that does not exist, the other for an armature nobody defines, and the second
    // bone's key frame picks display 5 from a list of one.
    write("odd.json", R"({"armature_data": [{"name": "odd", "version": 0.1, "bone_data": [
        {"name": "a", "parent": "b", "display_data": [{"displayType": 2, "plist": "missing.plist"}]},
        {"name": "b", "parent": "a", "display_data": [{"displayType": 1, "name": "nobody"}]}]}],
      "animation_data": [{"name": "odd", "mov_data": [{"name": "m", "dr": 4, "mov_bone_data": [
        {"name": "a", "frame_data": [{"dr": 4, "dI": 0}]}, {"name": "b", "frame_data": [{"dr": 4, "dI": 5}]}]}]}]})");
    Armature* armature = load("odd.json", "odd");
    // Neither the circular parents nor the unusable displays cost a bone: both exist, and only
    // their display nodes stay null.
    ASSERT_EQ(armature->getBones().size(), 2u);
    armature->getAnimation()->play("m");
    step(armature, 5);
    frame();
    EXPECT_EQ(armature->getBone("a")->getDisplayNode(), nullptr);
    EXPECT_EQ(armature->getBone("b")->getDisplayNode(), nullptr);
}

TEST_F(ArmatureNodeTest, CollidersFollowTheCurrentImage) {
    write("box.json", R"({"armature_data": [{"name": "box", "version": 0.1, "bone_data": [
        {"name": "b", "display_data": [{"name": "red.png", "displayType": 0}, {"name": "blue.png", "displayType": 0}]}]}],
      "animation_data": [{"name": "box", "mov_data": [{"name": "m", "dr": 2, "mov_bone_data": [
        {"name": "b", "frame_data": [{"x": 10, "dr": 2}]}]}]}],
      "texture_data": [{"name": "red", "width": 8, "height": 8, "pX": 0.5, "pY": 0.5,
                        "contour_data": [{"vertex": [{"x": 5, "y": 5}, {"x": 0, "y": 0}, {"x": 1, "y": 0}, {"x": 0, "y": 1}]}]}]})");
    Armature* armature = load("box.json", "box");
    armature->getAnimation()->play("m");
    armature->setPosition(ember::Vec2(100, 50));
    step(armature, 1);
    ColliderDetector* detector = armature->getBone("b")->getColliderDetector();
    ASSERT_NE(detector, nullptr);
    const auto& vertices = detector->getBodies().at(0)->getWorldVertices();
    ASSERT_EQ(vertices.size(), 4u);
    // The contour point (5, 5) is listed first in the file and comes out last, so the vertices are
    // held in reverse order. Its place is the armature's position plus the bone's plus the point:
    // 100 + 10 + 5 = 115 and 50 + 0 + 5 = 55.
    EXPECT_NEAR(vertices[3].x, 115, 1e-3);
    EXPECT_NEAR(vertices[3].y, 55, 1e-3);
    // Only "red" has a contour in the texture data, so after switching to the blue image the bone
    // has no collider to offer.
    armature->getBone("b")->showDisplay(1, true);
    EXPECT_EQ(armature->getBone("b")->getColliderDetector(), nullptr);
}

TEST_F(ArmatureNodeTest, CombinedValuesHeldFramesAndNestedArmatures) {
    write("hero.json", heroJson());
    ArmatureDataManager::getInstance()->addArmatureFileInfo("hero.json");
    // The rest pose carries z 5 and an x scale of 1.5, and the key frames leave the scale out, so
    // the checks below show how the two sources are joined. The bone's display is the whole "hero"
    // armature, which must be registered first.
    write("combo.json", R"({"armature_data": [{"name": "combo", "version": 0.3, "bone_data": [
        {"name": "b", "z": 5, "cX": 1.5, "display_data": [{"name": "hero", "displayType": 1}]}]}],
      "animation_data": [{"name": "combo", "mov_data": [{"name": "m", "dr": 21, "to": 0, "lp": false, "mov_bone_data": [
        {"name": "b", "frame_data": [{"fi": 0, "x": 0, "z": 2, "twE": -1, "twEP": [0.1, 0.9]},
                                     {"fi": 10, "x": 10, "z": 2, "twE": 10000}, {"fi": 20, "x": 20, "z": 2}]}]}]}]})");
    Armature* armature = load("combo.json", "combo");
    Bone* bone = armature->getBone("b");
    ASSERT_NE(bone, nullptr);
    armature->getAnimation()->play("m");
    EXPECT_EQ(bone->getLocalZOrder(), 7); // the key frame's z on top of the rest z
    Armature* nested = bone->getNestedArmature();
    ASSERT_NE(nested, nullptr);
    EXPECT_EQ(nested->getParentBone(), bone);

    // A custom curve without its control values is linear.
    armature->getAnimation()->playFromFrame(5);
    // Frame 5 is halfway between the keys at frames 0 and 10, so x lies halfway between 0 and 10.
    EXPECT_NEAR(bone->getAnimatedValues()->x, 5, 1e-3);
    EXPECT_NEAR(bone->getWorldValues()->scaleX, 1.5f, 1e-5);
    // A key frame that does not interpolate holds what the bone had.
    armature->getAnimation()->playFromFrame(15);
    // Interpolation would give 15 here. The value is 5 because the jump to frame 5 left it there,
    // so the order of the two jumps is part of the test.
    EXPECT_NEAR(bone->getAnimatedValues()->x, 5, 1e-3);

    nested->getAnimation()->play("walk");
    const float before = nested->getBone("body")->getAnimatedValues()->x;
    // Only the outer armature is stepped. The nested one has no update call of its own here, so
    // its movement shows that the time was handed down through the bone.
    step(armature, 3);
    EXPECT_GT(nested->getBone("body")->getAnimatedValues()->x, before); // advanced by its parent bone
    frame();
}

TEST_F(ArmatureNodeTest, ListedSpriteSheetsLoadWithTheFileAndGoWithIt) {
    write("fx.plist", R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><dict>
        <key>particleLifespan</key><real>1</real></dict></plist>)");
    // Gives the particle file an image of the same name, so "fx.png" looks like a sheet from
    // outside. Its plist describes a particle effect and holds no frames, and must therefore not
    // be registered.
    writePng("fx.png", 1, 1, [](int, int) { return std::array<uint8_t, 4>{0, 0, 0, 0}; });
    // The list names images, and the sheet is looked for under the same name with the extension
    // plist. Of the three entries only "sheet" qualifies: "fx" is a particle file and "absent" is
    // not there.
    write("sheets.json", R"({"config_file_path": ["sheet.png", "fx.png", "absent.png"]})");
    auto* registry = SpriteSheetRegistry::getInstance();
    ArmatureDataManager::getInstance()->addArmatureFileInfo("sheets.json");
    EXPECT_TRUE(registry->isRegistered("sheet.plist"));
    EXPECT_FALSE(registry->isRegistered("fx.plist"));
    const ConfigFileRecord* record = ArmatureDataManager::getInstance()->getConfigRecord("sheets.json");
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->plistFiles, std::vector<std::string>{"sheet.plist"});

    ember::SpriteFrame* red = ember::SpriteFrameCache::getInstance()->getSpriteFrameByName("red.png");
    ASSERT_NE(red, nullptr);
    // Taken while the sheet is registered, so the second registration can be compared with an
    // exact count. A surplus retain would keep the frame alive after the file is unloaded.
    const unsigned held = red->getReferenceCount();
    registry->retainFrames("sheet.plist"); // a second registration retains nothing more
    EXPECT_EQ(red->getReferenceCount(), held);

    // Unloading the file releases the sheet and its frames together. The test holds no reference
    // to the red frame, so that pointer must not be used after this call.
    ArmatureDataManager::getInstance()->removeArmatureFileInfo("sheets.json");
    EXPECT_FALSE(registry->isRegistered("sheet.plist"));
    EXPECT_EQ(ember::SpriteFrameCache::getInstance()->getSpriteFrameByName("red.png"), nullptr);
}

TEST_F(ArmatureNodeTest, ParticleDisplaysFollowTheirBoneAndRestartWhenShown) {
    ember::ValueMap effect{{"maxParticles", ember::Value(5)}, {"particleLifespan", ember::Value(1.0f)}};
    ASSERT_TRUE(ember::FileUtils::getInstance()->writeToFile(effect, dir + "/fire.plist"));
    // The bone has two displays, the particle effect at index 0 and an image at index 1, so the
    // test can switch away from the effect and back.
    write("fx.json", R"({"armature_data": [{"name": "fx", "version": 0.1, "bone_data": [
        {"name": "b", "display_data": [{"displayType": 2, "plist": "fire.plist"}, {"name": "red.png", "displayType": 0}]}]}],
      "animation_data": [{"name": "fx", "mov_data": [{"name": "m", "dr": 10, "mov_bone_data": [
        {"name": "b", "frame_data": [{"x": 12, "y": 34, "dr": 10}]}]}]}]})");
    Armature* armature = load("fx.json", "fx");
    armature->getAnimation()->play("m");
    step(armature, 1);
    Bone* bone = armature->getBone("b");
    auto* system = dynamic_cast<ember::ParticleSystem*>(bone->getDisplayNode());
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(system->getParent(), armature);
    EXPECT_FALSE(armature->getChildren().contains(system)); // drawn by the armature, not a child
    // Although it is no child, the system takes the bone's place, x 12 and y 34 from the key
    // frame, once the armature has been updated.
    EXPECT_FLOAT_EQ(system->getPositionX(), 12);
    EXPECT_FLOAT_EQ(system->getPositionY(), 34);
    frame();

    bone->showDisplay(1, true);
    EXPECT_EQ(bone->getDisplayNodeType(), DisplayType::Sprite);
    bone->showDisplay(0, true);
    // The same system object is asked again after the image was shown in between, so the bone has
    // to keep a hidden display alive and set it running again when it returns.
    EXPECT_TRUE(system->isActive());
}
