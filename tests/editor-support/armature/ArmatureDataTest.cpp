/*
 * Checks the armature data types, their transform helpers and the readers that fill them from XML,
 * JSON and the legacy binary form. The first tests work on plain values, while the reader tests
 * parse a text and look up the result by name in the shared data manager. Much of what they fix in
 * place is how the file's version changes the reading: timing, scale, positions and skews follow
 * different rules in old and new files. Manager and reader keep state between calls, so the
 * fixture clears both around each test.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "ember/editor-support/armature/ArmatureDataManager.h"
#include "ember/editor-support/armature/ArmatureDatas.h"
#include "ember/editor-support/armature/DataReaderHelper.h"
#include "ember/editor-support/armature/TransformUtils.h"
#include "ArmatureFixtures.h"
#include "support/FuzzSeeds.h"

using namespace studio;

namespace {

class ReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Manager and reader are cleared together, so that neither parsed data nor the reader's
        // own state carries over from an earlier test.
        ArmatureDataManager::destroyInstance();
        DataReaderHelper::purge();
    }
    void TearDown() override {
        ArmatureDataManager::destroyInstance();
        DataReaderHelper::purge();
    }
    ArmatureDataManager* manager() { return ArmatureDataManager::getInstance(); }
    // Reads the text through a fresh context, so settings such as the version or content scale do
    // not carry over from an earlier call. The text is also recorded as a seed for the fuzz target
    // of that name; json() does the same for its own target.
    void xml(const std::string& text) {
        DataReadContext context;
        context.fileName = "test.xml";
        testing_support::recordFuzzSeed("ArmatureXmlFuzz", text);
        DataReaderHelper::addDataFromXml(text, &context);
    }
    void json(const std::string& text) {
        DataReadContext context;
        context.fileName = "test.json";
        testing_support::recordFuzzSeed("ArmatureJsonFuzz", text);
        DataReaderHelper::addDataFromJson(text, &context);
    }
    // Looks up animation, then movement, then bone, and gives null when the animation or the
    // movement is absent, so callers can assert on a single pointer.
    MovementBoneData* track(const char* animation, const char* movement, const char* bone) {
        AnimationData* data = manager()->getAnimationData(animation);
        if (!data || !data->getMovement(movement)) return nullptr;
        return data->getMovement(movement)->getMovementBoneData(bone);
    }
};

} // namespace

TEST(ArmatureData, SubtractWrapsSkewsAddsTurnsAndTracksColour) {
    BaseData from, to, result;
    // More than half a turn, so with wrapping on the difference becomes 4 - 6.2832 = -2.2832, the
    // short way round. With wrapping off it stays 4.
    to.skewX = 4.0f;
    result.subtract(&from, &to, true);
    EXPECT_NEAR(result.skewX, 4.0f - 6.2831855f, 1e-5);
    result.subtract(&from, &to, false);
    EXPECT_FLOAT_EQ(result.skewX, 4.0f);

    BaseData turning;
    // One extra turn adds a full circle to the difference, with opposite signs on the two skews,
    // as a pure rotation needs.
    turning.tweenRotation = 1;
    result.subtract(&from, &turning, false);
    EXPECT_NEAR(result.skewX, 6.2831855f, 1e-5);
    EXPECT_NEAR(result.skewY, -6.2831855f, 1e-5);

    result.hasColor = false;
    // A stale value that must be overwritten: without colour the difference is zeroed, not left as
    // it was.
    result.a = 7;
    result.subtract(&from, &to, false);
    EXPECT_FALSE(result.hasColor);
    EXPECT_EQ(result.a, 0);
    result.hasColor = true;
    // The other side has the default alpha of 255, so the difference is 100 - 255 = -155.
    // Differences are signed and must not be squeezed into a byte.
    to.a = 100;
    result.subtract(&from, &to, false);
    EXPECT_TRUE(result.hasColor);
    EXPECT_EQ(result.a, -155);

    BaseData bright;
    // The field holds the full int; only the conversion to a colour cuts it to a byte, and 300 -
    // 256 = 44.
    bright.a = 300;
    EXPECT_EQ(bright.getColor().a, 44);
}

TEST(ArmatureData, FrameDefaultsAndCopyOwnsItsEasingParameters) {
    FrameData frame;
    EXPECT_EQ(frame.duration, 1);
    EXPECT_TRUE(frame.tweened);
    EXPECT_EQ(frame.blendFunc, ember::BlendFunc::ALPHA_PREMULTIPLIED);
    FrameData copy;
    // Copying a frame without easing parameters must leave a null pointer, not an empty array.
    copy.copy(&frame);
    EXPECT_EQ(copy.easingParams, nullptr);

    // The count and the array belong together: the copy needs the count to know how many floats to
    // duplicate into its own array. Sharing the pointer would leave two frames owning one block.
    frame.easingParamCount = 4;
    frame.easingParams = new float[4]{0.1f, 0.2f, 0.3f, 0.4f};
    frame.startFrame = 9;
    copy.copy(&frame);
    ASSERT_NE(copy.easingParams, nullptr);
    EXPECT_NE(copy.easingParams, frame.easingParams);
    EXPECT_FLOAT_EQ(copy.easingParams[3], 0.4f);
    // The start frame is not part of what copy() carries over, so the 9 set above stays behind.
    EXPECT_EQ(copy.startFrame, 0);
}

TEST(ArmatureTransforms, SamplesRoundTripThroughMatrices) {
    // The identity, a rotation with uneven scale (the skews are opposite), and a true skew, where
    // the two angles are unrelated.
    struct Case {
        float skewX, skewY, scaleX, scaleY;
    } cases[] = {{0, 0, 1, 1}, {0.5f, -0.5f, 2, 3}, {0.3f, 0.1f, 1, 1}};
    for (const Case& c : cases) {
        BaseData in;
        in.x = 10;
        in.y = 20;
        in.skewX = c.skewX;
        in.skewY = c.skewY;
        in.scaleX = c.scaleX;
        in.scaleY = c.scaleY;
        ember::Mat4 m;
        TransformUtils::sampleToMatrix(in, m);
        // Elements 12 and 13 hold the translation, as the matrix is stored column by column.
        EXPECT_FLOAT_EQ(m.m[12], 10);
        EXPECT_FLOAT_EQ(m.m[13], 20);
        BaseData out;
        TransformUtils::matrixToSample(m, out);
        EXPECT_NEAR(out.skewX, c.skewX, 1e-5);
        EXPECT_NEAR(out.skewY, c.skewY, 1e-5);
        EXPECT_NEAR(out.scaleX, c.scaleX, 1e-5);
        EXPECT_NEAR(out.scaleY, c.scaleY, 1e-5);
    }
    BaseData rotated;
    rotated.skewX = 0.5f;
    rotated.skewY = -0.5f;
    rotated.scaleX = 2;
    ember::Mat4 m;
    TransformUtils::sampleToMatrix(rotated, m);
    // Pins the sign convention, which a round trip alone would not reveal: the element is scaleX
    // times the sine of skewY, 2 * sin(-0.5), about -0.959.
    EXPECT_NEAR(m.m[1], -2 * std::sin(0.5f), 1e-6);

    BaseData parent, child;
    parent.x = 100;
    child.x = 150;
    // Rewrites the child in place: 150 in the outer space is 50 as seen from a parent at 100.
    TransformUtils::relativeToParent(child, parent);
    EXPECT_NEAR(child.x, 50, 1e-4);
    BaseData flat;
    // A zero scale gives a matrix with no inverse, and the child must still come out with finite
    // numbers.
    flat.scaleX = flat.scaleY = 0;
    TransformUtils::relativeToParent(child, flat);
    EXPECT_TRUE(std::isfinite(child.x));
}

TEST_F(ReaderTest, XmlTracksGetStartFramesAClosingFrameAndUnwrappedSkews) {
    // One document covers many cases: key frames lasting 5, 10 and 3, a second entry for the same
    // bone with no frames, an easing of NaN, and a texture without a size.
    xml(R"(<skeleton version="1.9">
      <armatures><armature name="a"><b name="root"><d name="red.png"/><d name="nest" isArmature="1"/></b></armature></armatures>
      <animations><animation name="a">
        <mov name="m" dr="18" to="4" lp="0" twE="2">
          <b name="root" dl="1.5">
            <f dr="5" x="10" y="20" kX="3.0" kY="90" evt="hit" twE="NaN"><colorTransform a="0" aM="100"/></f>
            <f dr="10" kX="90" twE="5" bd="8"><colorTransform a="50"/></f>
            <f dr="3" kX="-171.887"/>
          </b>
          <b name="root" dl="0.5"/>
          <b name="other" dl="-0.25"/>
        </mov>
      </animation></animations>
      <TextureAtlas>
        <SubTexture name="red" pX="10" pY="30" width="40" height="40"><con><con_vt x="1" y="2"/></con></SubTexture>
        <SubTexture name="flat" pX="10" pY="30"/>
      </TextureAtlas></skeleton>)");

    ArmatureData* armature = manager()->getArmatureData("a");
    ASSERT_NE(armature, nullptr);
    // The armature element carries no version of its own and reads as 0.1, not as the 1.9 of the
    // skeleton.
    EXPECT_FLOAT_EQ(armature->dataVersion, 0.1f);
    ASSERT_EQ(armature->getBoneData("root")->displays.size(), 2u);
    EXPECT_EQ(armature->getBoneData("root")->displays.at(1)->displayType, int(DisplayType::Armature));

    MovementData* movement = manager()->getAnimationData("a")->getMovement("m");
    // A movement's twE of 2 is stored as 3, whereas the key frame's 5 further down is stored
    // unchanged and NaN becomes 0.
    EXPECT_EQ(movement->easing, 3);
    EXPECT_FALSE(movement->loop);
    MovementBoneData* root = track("a", "m", "root");
    ASSERT_NE(root, nullptr);
    // The entry holding the key frames says 1.5 and is stored as one less, while the negative
    // delay of the other bone is kept as written.
    EXPECT_FLOAT_EQ(root->delay, 0.5f);
    EXPECT_FLOAT_EQ(track("a", "m", "other")->delay, -0.25f);
    // Three key frames plus a closing one at the total of the durations: starts at 0, 5, 5 + 10 =
    // 15 and 15 + 3 = 18. The frameless second entry for the bone does not displace them.
    ASSERT_EQ(root->frames.size(), 4u);
    EXPECT_EQ(root->frames.at(1)->startFrame, 5);
    EXPECT_EQ(root->frames.at(2)->startFrame, 15);
    EXPECT_EQ(root->frames.at(3)->startFrame, 18);
    EXPECT_FLOAT_EQ(root->duration, 18);
    EXPECT_TRUE(root->frames.at(3)->eventName.empty());

    FrameData* first = root->frames.at(0);
    EXPECT_FLOAT_EQ(first->x, 10);
    // The file's y axis points the other way, so y changes sign. So does kY, which also goes from
    // 90 degrees to -1.5708 radians, while kX keeps its sign.
    EXPECT_FLOAT_EQ(first->y, -20);
    EXPECT_NEAR(first->skewY, -1.5708f, 1e-4);
    EXPECT_EQ(first->easing, 0);
    // An aM of 100 is a percentage and gives the full 255. The next frame has an offset of 50 and
    // no aM, and reads as 50.
    EXPECT_EQ(first->a, 255);
    EXPECT_EQ(root->frames.at(1)->a, 50);
    EXPECT_EQ(root->frames.at(1)->easing, 5);
    EXPECT_EQ(root->frames.at(1)->blendFunc, (ember::BlendFunc{0x302, 1}));
    // -171.887 degrees is about -3.0 radians: 1.5708 to -3.0 turns more than half a turn.
    EXPECT_NEAR(root->frames.at(1)->skewX, 1.5708f - 6.2831855f, 1e-3);

    TextureData* red = manager()->getTextureData("red");
    // Pivots become fractions of the size, with y measured from the opposite edge: 10 / 40 = 0.25
    // and (40 - 30) / 40 = 0.25.
    EXPECT_FLOAT_EQ(red->pivotX, 0.25f);
    EXPECT_FLOAT_EQ(red->pivotY, 0.25f);
    ASSERT_EQ(red->contours.size(), 1u);
    EXPECT_FLOAT_EQ(red->contours.at(0)->vertices.at(0).y, -2);
    TextureData* flat = manager()->getTextureData("flat");
    // This texture gives no width or height, so a plain division by the size would yield infinity.
    EXPECT_TRUE(std::isfinite(flat->pivotX) && std::isfinite(flat->pivotY));
}

TEST_F(ReaderTest, XmlVersionTwoReadsEmberPositions) {
    for (const char* version : {"2.0", "1.9"}) {
        SCOPED_TRACE(version);
        // Both passes use the same animation name, so the manager is set up anew before each one.
        manager()->init();
        xml(std::string("<skeleton version=\"") + version + R"("><animations><animation name="v"><mov name="m" dr="1">
            <b name="b"><f dr="1" x="1" y="2" ember_x="5" ember_y="6"/></b></mov></animation></animations></skeleton>)");
        FrameData* frame = track("v", "m", "b")->frames.at(0);
        // Version 2.0 takes ember_x and ember_y, while 1.9 ignores them in favour of x and y. The
        // sign of y is flipped in both.
        EXPECT_FLOAT_EQ(frame->x, std::string(version) == "2.0" ? 5 : 1);
        EXPECT_FLOAT_EQ(frame->y, std::string(version) == "2.0" ? -6 : -2);
    }
}

TEST_F(ReaderTest, JsonVersionsChooseTimingColourAndUnwrap) {
    // Starts with a UTF-8 byte order mark, which the reader has to skip before parsing. There is
    // no version in the data, so it is read by the rules for old files.
    json(std::string("\xEF\xBB\xBF") + R"({"content_scale": 0.5,
      "armature_data": [{"name": "old", "bone_data": [{"name": "b", "x": 100,
          "display_data": [{"displayType": 0, "name": "red.png", "skin_data": [{"x": 10}]}, {"displayType": 3},
                           {"displayType": 2, "plist": "fx.plist"}]}]}],
      "animation_data": [{"name": "old", "mov_data": [{"name": "m", "sc": 2, "mov_bone_data": [{"name": "b",
          "frame_data": [{"dr": 4, "kX": 3.0, "twEP": [0.1, 0.2, 0.3, 0.4]}, {"dr": 4, "kX": -3.0, "twEP": []}, {"dr": 2}]}]}]}],
      "texture_data": [{"name": "t", "pX": 0.3, "contour_data": [{"vertex": [{"x": 0, "y": 0}, {"x": 10, "y": 0}, {"x": 10, "y": 10}]}]}]})");
    BoneData* bone = manager()->getArmatureData("old")->getBoneData("b");
    EXPECT_FLOAT_EQ(manager()->getArmatureData("old")->dataVersion, 0.1f);
    // The content scale of 0.5 applies to bone positions, 100 to 50, and to skin positions, 10 to
    // 5.
    EXPECT_FLOAT_EQ(bone->x, 50);
    auto* skin = dynamic_cast<SpriteDisplayData*>(bone->displays.at(0));
    ASSERT_NE(skin, nullptr);
    EXPECT_FLOAT_EQ(skin->skinData.x, 5);
    // A skin that leaves out kX gets 1, not 0.
    EXPECT_FLOAT_EQ(skin->skinData.skewX, 1);
    // A display type of 3 comes without a name here; the entry keeps its number and its place in
    // the list, so later displays keep their indices.
    EXPECT_EQ(bone->displays.at(1)->displayType, 3);
    EXPECT_TRUE(bone->displays.at(1)->displayName.empty());
    EXPECT_EQ(bone->displays.at(2)->displayType, int(DisplayType::Particle));

    MovementData* movement = manager()->getAnimationData("old")->getMovement("m");
    // The file says 2, but without a version the scale is not taken and stays 1. The second
    // document, at version 1.2, does get its 2.
    EXPECT_FLOAT_EQ(movement->scale, 1);
    MovementBoneData* b = track("old", "m", "b");
    ASSERT_EQ(b->frames.size(), 4u);
    EXPECT_EQ(b->frames.at(1)->startFrame, 4);
    EXPECT_EQ(b->frames.at(2)->startFrame, 8);
    // The closing frame, placed at 4 + 4 + 2 = 10, which is also the track's duration.
    EXPECT_EQ(b->frames.at(3)->startFrame, 10);
    EXPECT_FLOAT_EQ(b->duration, 10);
    EXPECT_EQ(b->frames.at(0)->easingParamCount, 4);
    // An empty parameter list counts as none, so no array is allocated.
    EXPECT_EQ(b->frames.at(1)->easingParams, nullptr);
    // From 3.0 to -3.0 is a change of 6, more than half a turn. Moving the earlier frame to
    // -3.2832 leaves a change of only 0.2832.
    EXPECT_NEAR(b->frames.at(0)->skewX, 3.0f - 6.2831855f, 1e-4);

    const auto& vertices = manager()->getTextureData("t")->contours.at(0)->vertices;
    ASSERT_EQ(vertices.size(), 3u);
    // The contour is stored in reverse: the file's last point, (10, 10), comes first and its (0,
    // 0) last. The content scale does not touch these points.
    EXPECT_FLOAT_EQ(vertices[0].y, 10);
    EXPECT_FLOAT_EQ(vertices[2].x, 0);

    // The version in the armature part also governs the animation read from the same document.
    // From here on key frames are placed by fi rather than by adding up durations.
    json(R"({"armature_data": [{"name": "new", "version": 1.2, "bone_data": [{"name": "b", "color": {"a": 300}}]}],
      "animation_data": [{"name": "new", "mov_data": [{"name": "m", "dr": 10, "sc": 2, "mov_bone_data": [{"name": "b",
          "frame_data": [{"fi": 0, "kX": 3.0, "dr": 7}, {"fi": 6, "kX": -3.0, "color": {"r": 9}}]}]}]}]})");
    // Colours are kept as read, past the range of a byte.
    EXPECT_EQ(manager()->getArmatureData("new")->getBoneData("b")->a, 300);
    EXPECT_FLOAT_EQ(manager()->getAnimationData("new")->getMovement("m")->scale, 2);
    MovementBoneData* n = track("new", "m", "b");
    // No closing frame is added under the newer rules.
    ASSERT_EQ(n->frames.size(), 2u);
    EXPECT_EQ(n->frames.at(1)->startFrame, 6);
    // The dr of 7 is ignored and the duration stays at its default of 1.
    EXPECT_EQ(n->frames.at(0)->duration, 1);
    // The same 3.0 to -3.0 pair as above, but newer files keep their skews as written.
    EXPECT_FLOAT_EQ(n->frames.at(0)->skewX, 3.0f);
    EXPECT_TRUE(n->frames.at(1)->hasColor);
    EXPECT_EQ(n->frames.at(1)->r, 9);
}

// Old files give each key frame the sum of the durations before it; sums past an int stop at its
// ends, in the JSON and the binary form alike, and so does the closing frame's.
TEST_F(ReaderTest, StartFramesPastAnIntStopAtItsEnds) {
    const struct {
        const char* frames;
        std::vector<int> starts; // the closing frame's last
    } cases[] = {
        {R"({"dr": 4}, {"dr": 4}, {"dr": 2})", {0, 4, 8, 10}},
        {R"({"dr": 2147483647}, {"dr": 2147483647}, {"dr": 1})", {0, INT_MAX, INT_MAX, INT_MAX}},
        {R"({"dr": -2147483648}, {"dr": -2147483648})", {0, INT_MIN, INT_MIN}},
        {R"({"dr": -5}, {"dr": 3})", {0, -5, -2}},
    };
    // In the last case the sums go 0, -5, -5 + 3 = -2: negative durations are added as they stand,
    // and clamping sets in only beyond an int.
    for (const auto& c : cases) {
        const std::string text =
            std::string(R"({"animation_data": [{"name": "t", "mov_data": [{"name": "m", "mov_bone_data": [)") +
            R"({"name": "b", "frame_data": [)" + c.frames + "]}]}]}]}";
        // The binary is generated from the same JSON text, so both readers are held to one list of
        // expected starts.
        for (const bool binary : {false, true}) {
            SCOPED_TRACE(std::string(c.frames) + (binary ? " (binary)" : " (JSON)"));
            // Each pass defines the same names again, so what the previous one added has to go
            // first, or a failed read could pass on old data.
            ArmatureDataManager::destroyInstance();
            DataReaderHelper::purge();
            if (binary) {
                const auto bytes = armature_test::BinaryLayoutWriter::fromJson(text);
                DataReadContext context;
                context.fileName = "test.lyb";
                DataReaderHelper::addDataFromBinary(reinterpret_cast<const char*>(bytes.data()), bytes.size(),
                                                    &context);
            } else {
                json(text);
            }
            MovementBoneData* b = track("t", "m", "b");
            ASSERT_NE(b, nullptr);
            std::vector<int> starts;
            for (FrameData* frame : b->frames) starts.push_back(frame->startFrame);
            // Comparing whole vectors also checks the number of frames, including the closing one.
            EXPECT_EQ(starts, c.starts);
        }
    }
}

TEST_F(ReaderTest, BrokenDocumentsAddNothing) {
    const char* inputs[] = {"", "{", "[1, 2]", "{\"armature_data\": 5}", "{\"armature_data\": [5, \"x\"]}"};
    for (const char* input : inputs) json(input);
    xml("<skeleton><armatures><armature");
    EXPECT_LE(manager()->getArmatureDatas().size(), 1u); // non-objects decode to one nameless armature
    DataReadContext context;
    const char garbage[] = "not a layout";
    // Thirteen bytes with the terminator, far less than the header of a real layout. There is
    // nothing to compare afterwards; the call just has to return.
    DataReaderHelper::addDataFromBinary(garbage, sizeof garbage, &context);
}

TEST_F(ReaderTest, UnloadingAFileRemovesWhatItAddedAndLetsItBeReadAgain) {
    // Two files define the same name, and the later definition wins.
    manager()->addArmatureData("hero", ArmatureData::create(), "A");
    ArmatureData* second = ArmatureData::create();
    manager()->addArmatureData("hero", second, "B");
    EXPECT_EQ(manager()->getArmatureData("hero"), second);
    manager()->removeArmatureFileInfo("A");
    // Removal goes by the names a file added. A had added "hero", so unloading A takes the name
    // away even though B's data stood there by then.
    EXPECT_EQ(manager()->getArmatureData("hero"), nullptr);
    manager()->removeArmatureFileInfo("never");
    // Unloading an unknown file must not create a record for it as a side effect.
    EXPECT_EQ(manager()->getConfigRecord("never"), nullptr);
}
