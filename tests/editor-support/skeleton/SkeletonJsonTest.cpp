/*
 * Feeds small JSON skeletons to the skeleton reader and checks the data it builds, or the null
 * result and error text it gives for bad input. The fixture owns one attachment loader, which
 * needs no atlas and logs each attachment it is asked to configure, and one reader that borrows
 * that loader. A test passes text and a scale to `read()`, gets an owning pointer to the skeleton,
 * and then compares fields with numbers worked out by hand from the JSON constants. Many tests use
 * a scale of 2 so that lengths, which are multiplied, stand apart from angles, factors and mixes,
 * which are not. Skeletons live in locals of the test body, so they are gone before the fixture
 * releases the reader and then the loader.
 */
#include "ember/editor-support/skeleton/SkeletonJson.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "ember/editor-support/skeleton/Animation.h"
#include "ember/editor-support/skeleton/AttachmentLoader.h"
#include "ember/editor-support/skeleton/BoneData.h"
#include "ember/editor-support/skeleton/BoundingBoxAttachment.h"
#include "ember/editor-support/skeleton/ClippingAttachment.h"
#include "ember/editor-support/skeleton/Event.h"
#include "ember/editor-support/skeleton/EventData.h"
#include "ember/editor-support/skeleton/Extension.h"
#include "ember/editor-support/skeleton/IkConstraintData.h"
#include "ember/editor-support/skeleton/MeshAttachment.h"
#include "ember/editor-support/skeleton/PathAttachment.h"
#include "ember/editor-support/skeleton/PathConstraintData.h"
#include "ember/editor-support/skeleton/PointAttachment.h"
#include "ember/editor-support/skeleton/RegionAttachment.h"
#include "ember/editor-support/skeleton/SkeletonData.h"
#include "ember/editor-support/skeleton/Skin.h"
#include "ember/editor-support/skeleton/SlotData.h"
#include "ember/editor-support/skeleton/TransformConstraintData.h"
#include "support/FuzzSeeds.h"
#include "support/TestPaths.h"
#include "editor-support/skeleton/Disposer.h"

using namespace skel;

namespace {

// Makes every kind without an atlas and records what the reader configures. Path
// "missing" fails: with an error text when `failWithError`, else silently.
struct RecordingLoader : AttachmentLoader {
    // Borrowed pointer to the fixture's log. The struct comes from zeroed memory, so this is null
    // until `SetUp` assigns it, and it has to be set before the first read that configures an
    // attachment.
    std::vector<std::string>* configured;
    bool failWithError;
};

// Called by the reader for each attachment it wants made. The cast holds because `SetUp` allocates
// the loader as a `RecordingLoader`. The result depends on the type and path alone, and the skin
// is ignored.
Attachment* recordingCreate(AttachmentLoader* base, Skin*, AttachmentType type, const char* name, const char* path) {
    RecordingLoader* self = static_cast<RecordingLoader*>(base);
    if (std::strcmp(path, "missing") == 0) {
        // The two strings are joined into the loader's error, and the reader passes it on: the
        // failure table expects exactly "Region not found: missing". Without this call the null
        // below means "skip this attachment", and the skeleton still loads.
        if (self->failWithError) AttachmentLoader::setError(base, "Region not found: ", path);
        return nullptr;
    }
    switch (type) {
        case AttachmentType::REGION: {
            RegionAttachment* region = RegionAttachment::create(name);
            // Equal region and original sizes describe an image with nothing trimmed off, so the
            // corner offsets checked in the region test reach the full width and height of the
            // attachment.
            region->regionWidth = region->regionOrigWidth = 32;
            region->regionHeight = region->regionOrigHeight = 32;
            return region;
        }
        // Both kinds are the same class here. Whether a mesh is linked to a parent is settled
        // later by the reader, not by the type it was created with.
        case AttachmentType::MESH:
        case AttachmentType::LINKED_MESH: {
            MeshAttachment* mesh = MeshAttachment::create(name);
            // The region spans 0 to 1 on both axes, so the texture coordinates computed from it
            // equal the "uvs" in the file. The skin test relies on this when it expects `uvs` and
            // `regionUVs` to hold the same numbers.
            mesh->regionU2 = mesh->regionV2 = 1;
            return mesh;
        }
        case AttachmentType::BOUNDING_BOX:
            return BoundingBoxAttachment::create(name);
        case AttachmentType::PATH:
            return PathAttachment::create(name);
        case AttachmentType::POINT:
            return PointAttachment::create(name);
        case AttachmentType::CLIPPING:
            return ClippingAttachment::create(name);
    }
    // Each case above returns, so this is reached only for a type that the switch does not list.
    // No error is set on this way out.
    return nullptr;
}

// Logs the attachment's own name, not its key in the skin: the entry keyed "body" shows up as
// "bodyName". As names are appended on each call, the log also fixes the order of the calls.
void recordingConfigure(AttachmentLoader* base, Attachment* attachment) {
    static_cast<RecordingLoader*>(base)->configured->push_back(attachment->name);
}

// The members added by `RecordingLoader` need no cleanup of their own, since one is a borrowed
// pointer and the other a flag. Only the base part has to be released.
void recordingDispose(AttachmentLoader* base) { AttachmentLoader::deinit(base); }

using LoaderDeleter = skeleton_test::Disposer<AttachmentLoader>;
using ReaderDeleter = skeleton_test::Disposer<SkeletonJson>;
using DataDeleter = skeleton_test::Disposer<SkeletonData>;
using DataPtr = std::unique_ptr<SkeletonData, DataDeleter>;

// GoogleTest builds a new fixture object for each test, so the log starts empty and no reader
// state passes from one test to the next. Within a single test the reader is reused by each
// `read()`.
class SkeletonJsonTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Zeroed raw memory, with no constructor run. That is enough for the pointer and the flag
        // that the struct adds, and `init` fills in the base part before anything uses it.
        auto* raw = static_cast<RecordingLoader*>(skelCalloc(1, sizeof(RecordingLoader), "test", __LINE__));
        AttachmentLoader::init(raw, recordingDispose, recordingCreate, recordingConfigure, nullptr);
        // The log outlives the loader: `TearDown` releases the loader while the fixture's members
        // still exist, so this pointer does not dangle.
        raw->configured = &configured;
        // A missing region is a hard error by default. Tests that want the silent skip must clear
        // this through `recording()` before they call `read()`.
        raw->failWithError = true;
        loader.reset(raw);
        // The reader gets a plain pointer while `loader` keeps ownership, so the loader has to
        // stay alive as long as the reader does.
        reader.reset(SkeletonJson::createWithLoader(loader.get()));
    }
    // Data before loader: disposing data may call back into the loader.
    void TearDown() override {
        // The reader goes first because it still refers to the loader.
        reader.reset();
        loader.reset();
    }

    // Parses `json` and hands ownership to the caller. A null result means failure, with the
    // reason in `error()`. The scale is set on each call, so one passed earlier in the same test
    // does not carry over. The text goes in as a C string, so parsing would end at an embedded
    // zero byte.
    DataPtr read(const std::string& json, float scale = 1) {
        reader->scale = scale;
        // Recorded before parsing, so inputs that the reader rejects become seeds as well as those
        // it accepts.
        testing_support::recordFuzzSeed("SkeletonJsonFuzz", json);
        return DataPtr(SkeletonJson::readSkeletonData(reader.get(), json.c_str()));
    }
    // Turns a null error into an empty string so that it can be compared and streamed. Null and
    // empty look the same afterwards, which is why tests that expect no error check
    // `reader->error` against null instead.
    std::string error() const { return reader->error ? reader->error : ""; }
    // Gives access to the fields that `RecordingLoader` adds. The cast is valid because `SetUp`
    // puts nothing else into `loader`.
    RecordingLoader* recording() { return static_cast<RecordingLoader*>(loader.get()); }

    // Declared before the loader that points to it. Members are destroyed in reverse order, so the
    // log would still be there even if the loader were released by its destructor.
    std::vector<std::string> configured;
    std::unique_ptr<AttachmentLoader, LoaderDeleter> loader;
    std::unique_ptr<SkeletonJson, ReaderDeleter> reader;
};

// Copies a raw array so that two sequences can be compared in one check, with both printed on a
// mismatch. The comparison is exact, without tolerance, and `count` must not exceed the length of
// the array.
std::vector<float> floats(const float* values, int count) { return std::vector<float>(values, values + count); }

// Setup-pose input. Bones are numbered in file order: root 0, hip 1, a1 2, a2 3, t 4, odd 5. The
// unknown words "sideways" and "weird" probe the fallbacks, and the second entry of each
// constraint kind leaves members out to probe the defaults. Path constraints target a slot, while
// the other two kinds target a bone.
const char* const kSetup = R"({
  "skeleton": {"hash": "h1", "version": "3.6.53", "width": 100, "height": 200},
  "bones": [
    {"name": "root"},
    {"name": "hip", "parent": "root", "length": 10, "x": 1, "y": 2, "rotation": 30, "scaleX": 2, "scaleY": 3,
     "shearX": 4, "shearY": 5, "transform": "noScale"},
    {"name": "a1", "parent": "hip", "transform": "onlyTranslation"},
    {"name": "a2", "parent": "a1", "transform": "noRotationOrReflection"},
    {"name": "t", "parent": "root", "transform": "noScaleOrReflection"},
    {"name": "odd", "parent": "root", "transform": "sideways"}
  ],
  "slots": [
    {"name": "s0", "bone": "root", "color": "ff000080", "dark": "00ff00", "attachment": "body", "blend": "additive"},
    {"name": "s1", "bone": "hip", "attachment": null, "blend": "multiply"},
    {"name": "s2", "bone": "a1", "blend": "screen"},
    {"name": "s3", "bone": "a2", "blend": "weird"}
  ],
  "ik": [{"name": "ik1", "order": 2, "bones": ["a1", "a2"], "target": "t", "bendPositive": false, "mix": 0.5},
         {"name": "ik2", "bones": ["a1"], "target": "t"}],
  "transform": [{"name": "tc", "order": 1, "bones": ["a1"], "target": "t", "local": 1, "relative": 1,
                 "rotation": 10, "x": 3, "y": 4, "scaleX": 0.5, "scaleY": 0.25, "shearY": 7,
                 "rotateMix": 0.1, "translateMix": 0.2, "scaleMix": 0.3, "shearMix": 0.4},
                {"name": "tc2", "bones": [], "target": "t"}],
  "path": [{"name": "pc", "bones": ["a1", "a2"], "target": "s3", "positionMode": "fixed", "spacingMode": "percent",
            "rotateMode": "chainScale", "rotation": 5, "position": 3, "spacing": 4, "rotateMix": 0.6,
            "translateMix": 0.7},
           {"name": "pc2", "bones": ["a1"], "target": "s3", "position": 3, "spacing": 4},
           {"name": "pc3", "bones": ["a1"], "target": "s3", "spacingMode": "fixed", "rotateMode": "chain",
            "spacing": 4}],
  "events": {"hit": {"int": 3, "float": 1.5, "string": "boom"}, "step": {}}
})";

// Reads with scale 2, so a doubled number marks a length or position, and an unchanged one marks
// an angle, a factor, a mix or a percentage.
TEST_F(SkeletonJsonTest, ReadsBonesSlotsConstraintsAndEventsWithScale) {
    DataPtr data = read(kSetup, 2);
    ASSERT_TRUE(data) << error();
    EXPECT_STREQ(data->hash, "h1");
    EXPECT_STREQ(data->version, "3.6.53");
    EXPECT_EQ(data->width, 100); // not scaled
    EXPECT_EQ(data->height, 200);

    ASSERT_EQ(data->bonesCount, 6);
    BoneData* hip = data->bones[1];
    EXPECT_EQ(hip->index, 1);
    EXPECT_EQ(hip->parent, data->bones[0]);
    EXPECT_EQ(data->bones[0]->parent, nullptr);
    // 10 in the file times the scale of 2. The position below follows the same way: (1, 2) becomes
    // (2, 4).
    EXPECT_EQ(hip->length, 20);
    EXPECT_EQ(hip->x, 2);
    EXPECT_EQ(hip->y, 4);
    EXPECT_EQ(hip->rotation, 30); // angles and scales are not scaled
    EXPECT_EQ(hip->scaleX, 2);
    EXPECT_EQ(hip->scaleY, 3);
    EXPECT_EQ(hip->shearX, 4);
    EXPECT_EQ(hip->shearY, 5);
    EXPECT_EQ(data->bones[0]->scaleX, 1);
    // Expected modes by bone index. The first bone names no mode and the last names an unknown
    // one. Both come out as `NORMAL`, so an unknown word is not an error here.
    const TransformMode modes[] = {TransformMode::NORMAL,
                                   TransformMode::NO_SCALE,
                                   TransformMode::ONLY_TRANSLATION,
                                   TransformMode::NO_ROTATION_OR_REFLECTION,
                                   TransformMode::NO_SCALE_OR_REFLECTION,
                                   TransformMode::NORMAL};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(data->bones[i]->transformMode, modes[i]) << i;

    ASSERT_EQ(data->slotsCount, 4);
    SlotData* s0 = data->slots[0];
    EXPECT_EQ(s0->boneData, data->bones[0]);
    // "ff000080" is read as pairs of hex digits: ff gives 1, 00 gives 0, and 80 is 128 of 255,
    // about 0.502.
    EXPECT_FLOAT_EQ(s0->color.r, 1);
    EXPECT_FLOAT_EQ(s0->color.g, 0);
    EXPECT_FLOAT_EQ(s0->color.a, 128.0f / 255);
    ASSERT_NE(s0->darkColor, nullptr);
    EXPECT_FLOAT_EQ(s0->darkColor->g, 1);
    EXPECT_EQ(s0->darkColor->a, -1); // six digits carry no alpha
    EXPECT_STREQ(s0->attachmentName, "body");
    EXPECT_EQ(data->slots[1]->attachmentName, nullptr);
    EXPECT_EQ(data->slots[1]->darkColor, nullptr);
    EXPECT_EQ(data->slots[1]->color.a, 1); // white by default
    // Expected modes by slot index. The last slot's "weird" falls back to `NORMAL`, just as an
    // unknown transform mode does.
    const BlendMode blends[] = {BlendMode::ADDITIVE, BlendMode::MULTIPLY, BlendMode::SCREEN, BlendMode::NORMAL};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(data->slots[i]->blendMode, blends[i]) << i;

    ASSERT_EQ(data->ikConstraintsCount, 2);
    // Constraints stay in file order. "order" is only stored, not used for sorting, so the
    // constraint with order 2 is still at index 0.
    IkConstraintData* ik = data->ikConstraints[0];
    EXPECT_EQ(ik->order, 2);
    ASSERT_EQ(ik->bonesCount, 2);
    // Names are resolved to pointers into the skeleton's own bone array: "a2" is the fourth bone,
    // hence index 3.
    EXPECT_EQ(ik->bones[1], data->bones[3]);
    EXPECT_EQ(ik->target, data->bones[4]);
    // "bendPositive" becomes a sign: false gives -1, and leaving it out gives 1, as the second
    // constraint shows.
    EXPECT_EQ(ik->bendDirection, -1);
    EXPECT_FLOAT_EQ(ik->mix, 0.5f);
    EXPECT_EQ(data->ikConstraints[1]->bendDirection, 1);
    EXPECT_EQ(data->ikConstraints[1]->mix, 1);

    ASSERT_EQ(data->transformConstraintsCount, 2);
    TransformConstraintData* tc = data->transformConstraints[0];
    EXPECT_EQ(tc->order, 1);
    EXPECT_EQ(tc->local, 1);
    EXPECT_EQ(tc->relative, 1);
    EXPECT_EQ(tc->offsetRotation, 10);
    // Only the x and y offsets are lengths: 3 and 4 become 6 and 8. The rotation, scale and shear
    // offsets around them keep their file values.
    EXPECT_EQ(tc->offsetX, 6);
    EXPECT_EQ(tc->offsetY, 8);
    EXPECT_EQ(tc->offsetScaleX, 0.5f);
    EXPECT_EQ(tc->offsetScaleY, 0.25f);
    EXPECT_EQ(tc->offsetShearY, 7);
    EXPECT_FLOAT_EQ(tc->rotateMix, 0.1f);
    EXPECT_FLOAT_EQ(tc->shearMix, 0.4f);
    TransformConstraintData* tc2 = data->transformConstraints[1];
    // An empty "bones" array is accepted and gives a count of 0. Leaving the member out altogether
    // is an error, which the failure table covers.
    EXPECT_EQ(tc2->bonesCount, 0);
    // Defaults differ by kind: an offset that is left out is 0, a mix that is left out is 1.
    EXPECT_EQ(tc2->offsetScaleX, 0);
    EXPECT_EQ(tc2->rotateMix, 1);
    EXPECT_EQ(tc2->scaleMix, 1);

    ASSERT_EQ(data->pathConstraintsCount, 3);
    PathConstraintData* pc = data->pathConstraints[0];
    // The name is looked up among the slots here, not among the bones.
    EXPECT_EQ(pc->target, data->slots[3]);
    EXPECT_EQ(pc->positionMode, PositionMode::FIXED);
    EXPECT_EQ(pc->spacingMode, SpacingMode::PERCENT);
    EXPECT_EQ(pc->rotateMode, RotateMode::CHAIN_SCALE);
    EXPECT_EQ(pc->offsetRotation, 5);
    EXPECT_EQ(pc->position, 6); // fixed: scaled
    EXPECT_EQ(pc->spacing, 4);  // percent: not scaled
    EXPECT_FLOAT_EQ(pc->translateMix, 0.7f);
    PathConstraintData* pc2 = data->pathConstraints[1];
    // `pc2` names no modes, so these three lines pin the defaults. They also decide the scaling
    // below: a percentage position is kept, while a length spacing is multiplied.
    EXPECT_EQ(pc2->positionMode, PositionMode::PERCENT);
    EXPECT_EQ(pc2->spacingMode, SpacingMode::LENGTH);
    EXPECT_EQ(pc2->rotateMode, RotateMode::TANGENT);
    EXPECT_EQ(pc2->position, 3); // percent: kept
    EXPECT_EQ(pc2->spacing, 8);  // length: scaled
    EXPECT_EQ(pc2->rotateMix, 1);
    EXPECT_EQ(data->pathConstraints[2]->spacingMode, SpacingMode::FIXED);
    EXPECT_EQ(data->pathConstraints[2]->rotateMode, RotateMode::CHAIN);
    // Fixed spacing is a distance like length spacing, so 4 becomes 8. Only percentage spacing
    // keeps its number.
    EXPECT_EQ(data->pathConstraints[2]->spacing, 8);

    ASSERT_EQ(data->eventsCount, 2);
    // Events are looked up by name, so the test does not depend on the order in which the reader
    // stores them.
    EventData* hit = SkeletonData::findEvent(data.get(), "hit");
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->intValue, 3);
    EXPECT_EQ(hit->floatValue, 1.5f);
    EXPECT_STREQ(hit->stringValue, "boom");
    EventData* step = SkeletonData::findEvent(data.get(), "step");
    // An event with an empty body still exists, with zero numbers and a null string rather than an
    // empty one.
    EXPECT_EQ(step->intValue, 0);
    EXPECT_EQ(step->stringValue, nullptr);
    // The input has no "skins" member. That is allowed and leaves the skeleton with none.
    EXPECT_EQ(data->skinsCount, 0);
    EXPECT_EQ(reader->error, nullptr);
}

// `toColor` is static and needs neither reader nor loader, so this test runs without the fixture.
// The result is a channel from 0 to 1, or -1 for a pair that cannot be read, a value that no valid
// pair can produce.
TEST(SkeletonJsonColor, ToColorParsesPairsAndRejectsShortOrBadText) {
    struct Case {
        const char* text;
        // Selects a pair of digits, not a single character: index 3 of "ff000080" is "80", giving
        // 128/255. "00ff00" has no fourth pair, and "abc" has only half of a second one, so both
        // give -1. "+f" must fail too, although common number parsers accept a leading sign.
        int index;
        float expected;
    } cases[] = {
        {"ff000080", 0, 1}, {"ff000080", 3, 128.0f / 255},
        {"00ff00", 1, 1},   {"00ff00", 3, -1},
        {"0g", 0, -1},      {"+f", 0, -1},
        {"abc", 1, -1},     {nullptr, 0, -1},
    };
    // The index is printed with the text because the same colour appears in more than one case.
    // The null text is replaced by a word so that it can be printed.
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(SkeletonJson::toColor(c.text, c.index), c.expected)
            << (c.text ? c.text : "null") << " " << c.index;
}

// One attachment of each kind, plus entries that must be left out. The plain mesh has as many
// "vertices" numbers as "uvs". The weighted one has 19 against 6, because each vertex there is a
// bone count followed by bone index, x, y and weight for each bone: "2, 0, 1, 1, 0.5, 1, 3, 4,
// 0.5" is one vertex on two bones. In "alt", "linked" names the skin of its parent and "child"
// does not.
const char* const kSkins = R"({
  "bones": [{"name": "root"}, {"name": "b1", "parent": "root"}],
  "slots": [{"name": "s0", "bone": "root"}, {"name": "s1", "bone": "root"}, {"name": "s2", "bone": "b1"}],
  "skins": {
    "default": {
      "s0": {
        "body": {"name": "bodyName", "path": "bodyPath", "x": 1, "y": 2, "scaleX": 2, "scaleY": 0.5,
                 "rotation": 90, "width": 10, "height": 20, "color": "00ff00ff"},
        "plain": {},
        "gone": {"path": "missing"},
        "mesh": {"type": "mesh", "path": "meshImage", "uvs": [0, 0, 1, 0, 1, 1, 0, 1],
                 "triangles": [0, 1, 2, 2, 3, 0], "vertices": [0, 0, 10, 0, 10, 10, 0, 10], "hull": 4,
                 "edges": [0, 2, 2, 4], "width": 5, "height": 6, "color": "ffffff80"},
        "weighted": {"type": "mesh", "uvs": [0, 0, 1, 0, 1, 1], "triangles": [0, 1, 2],
                     "vertices": [1, 0, 1, 2, 1,  2, 0, 1, 1, 0.5, 1, 3, 4, 0.5,  1, 1, 5, 6, 1]}
      },
      "s1": {
        "bb": {"type": "boundingbox", "vertexCount": 3, "vertices": [0, 0, 1, 0, 0, 1]},
        "p": {"type": "path", "closed": true, "constantSpeed": false, "vertexCount": 6,
              "vertices": [0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5], "lengths": [10, 20, 30]},
        "pt": {"type": "point", "x": 1, "y": 2, "rotation": 45, "color": "0000ffff"},
        "clip": {"type": "clipping", "end": "s2", "vertexCount": 3, "vertices": [0, 0, 1, 0, 0, 1]}
      },
      "nowhere": {"lost": {}}
    },
    "alt": {
      "s0": {
        "linked": {"type": "linkedmesh", "parent": "mesh", "skin": "default", "deform": false, "path": "other",
                   "width": 7},
        "child": {"type": "mesh", "parent": "mesh"},
        "ordinary": {"type": "linkedmesh", "uvs": [0, 0, 1, 0, 1, 1], "triangles": [0, 1, 2],
                     "vertices": [0, 0, 1, 0, 1, 1]}
      }
    }
  }
})";

TEST_F(SkeletonJsonTest, ReadsEveryAttachmentKindIntoSkins) {
    // Needed because "gone" uses the path that the loader refuses. With the error text on, the
    // whole read would fail instead of leaving out that one entry.
    recording()->failWithError = false;
    DataPtr data = read(kSkins, 2);
    ASSERT_TRUE(data) << error();
    ASSERT_EQ(data->skinsCount, 2);
    Skin* skin = data->defaultSkin;
    // The skin called "default" is reachable in two ways, as `defaultSkin` and as an ordinary
    // member of the skin array. Both must be the same object.
    ASSERT_EQ(skin, data->skins[0]);

    auto* body = static_cast<RegionAttachment*>(Skin::getAttachment(skin, 0, "body"));
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->type, AttachmentType::REGION);
    EXPECT_STREQ(body->name, "bodyName"); // keyed by "body", named by "name"
    EXPECT_STREQ(body->path, "bodyPath");
    EXPECT_EQ(body->x, 2);
    EXPECT_EQ(body->y, 4);
    EXPECT_EQ(body->scaleX, 2);
    EXPECT_EQ(body->scaleY, 0.5f);
    EXPECT_EQ(body->rotation, 90);
    EXPECT_EQ(body->width, 20);
    EXPECT_EQ(body->height, 40);
    EXPECT_EQ(body->color.r, 0);
    EXPECT_EQ(body->color.g, 1);
    // updateOffset ran: rotated by 90 degrees, scaled 2 x 0.5 and moved by (2, 4).
    EXPECT_NEAR(body->offset[0], 2 + 10, 1e-3);
    // The size is 20 by 40, and with scales 2 and 0.5 the half extents are 20 and 10. The corner
    // (-20, -10) turned by 90 degrees becomes (10, -20), and moving it by (2, 4) gives (12, -16).
    // A tolerance is used because the cosine of 90 degrees is not exactly 0 in floating point.
    EXPECT_NEAR(body->offset[1], 4 - 20, 1e-3);

    auto* plain = static_cast<RegionAttachment*>(Skin::getAttachment(skin, 0, "plain"));
    ASSERT_NE(plain, nullptr);
    // Without a "path" the entry's key serves as the path.
    EXPECT_STREQ(plain->path, "plain");
    EXPECT_EQ(plain->width, 64); // default 32, scaled
    EXPECT_EQ(plain->height, 64);
    EXPECT_EQ(plain->color.a, 1);

    // The loader skipped it without an error: left out, the skeleton still loads.
    EXPECT_EQ(Skin::getAttachment(skin, 0, "gone"), nullptr);

    auto* mesh = static_cast<MeshAttachment*>(Skin::getAttachment(skin, 0, "mesh"));
    ASSERT_NE(mesh, nullptr);
    EXPECT_STREQ(mesh->path, "meshImage");
    // Two coordinates for each of the four vertices. A null `bones` below marks the mesh as
    // unweighted, and then `vertices` is a plain list of x and y pairs, multiplied by the scale.
    EXPECT_EQ(mesh->worldVerticesLength, 8);
    EXPECT_EQ(mesh->bones, nullptr);
    EXPECT_EQ(floats(mesh->vertices, mesh->verticesCount), (std::vector<float>{0, 0, 20, 0, 20, 20, 0, 20}));
    ASSERT_EQ(mesh->trianglesCount, 6);
    EXPECT_EQ(std::vector<uint16_t>(mesh->triangles, mesh->triangles + 6), (std::vector<uint16_t>{0, 1, 2, 2, 3, 0}));
    // `regionUVs` keeps the coordinates as written in the file, while `uvs` holds those mapped
    // into the texture region. They agree only because the test loader's region covers the whole
    // unit square.
    EXPECT_EQ(floats(mesh->regionUVs, 8), (std::vector<float>{0, 0, 1, 0, 1, 1, 0, 1}));
    ASSERT_NE(mesh->uvs, nullptr); // updateUVs ran
    EXPECT_EQ(floats(mesh->uvs, 8), (std::vector<float>{0, 0, 1, 0, 1, 1, 0, 1}));
    EXPECT_EQ(mesh->hullLength, 4);
    EXPECT_EQ(std::vector<int>(mesh->edges, mesh->edges + mesh->edgesCount), (std::vector<int>{0, 2, 2, 4}));
    // Width and height are lengths and are doubled. The hull and edge values above are counts and
    // indices, so they are not.
    EXPECT_EQ(mesh->width, 10);
    EXPECT_EQ(mesh->height, 12);
    EXPECT_FLOAT_EQ(mesh->color.a, 128.0f / 255);

    auto* weighted = static_cast<MeshAttachment*>(Skin::getAttachment(skin, 0, "weighted"));
    ASSERT_NE(weighted, nullptr);
    // Counts the coordinates after skinning, three vertices times two, not the stored weighted
    // numbers, of which there are twelve.
    EXPECT_EQ(weighted->worldVerticesLength, 6);
    // The reader splits the mixed list in two. This part keeps, for each vertex, the bone count
    // and then the bone indices: (1: 0), (2: 0, 1), (1: 1).
    EXPECT_EQ(std::vector<int>(weighted->bones, weighted->bones + weighted->bonesCount),
              (std::vector<int>{1, 0, 2, 0, 1, 1, 1}));
    // The other part holds x, y and weight for each bone influence, in the same order as the
    // indices. Positions are doubled and weights are not, so (1, 2, 1) becomes (2, 4, 1). Four
    // influences make twelve numbers.
    EXPECT_EQ(floats(weighted->vertices, weighted->verticesCount),
              (std::vector<float>{2, 4, 1, 2, 2, 0.5f, 6, 8, 0.5f, 10, 12, 1}));

    auto* bb = static_cast<BoundingBoxAttachment*>(Skin::getAttachment(skin, 1, "bb"));
    ASSERT_NE(bb, nullptr);
    EXPECT_EQ(bb->type, AttachmentType::BOUNDING_BOX);
    EXPECT_EQ(floats(bb->vertices, bb->verticesCount), (std::vector<float>{0, 0, 2, 0, 0, 2}));

    auto* path = static_cast<PathAttachment*>(Skin::getAttachment(skin, 1, "p"));
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(path->closed, 1);
    EXPECT_EQ(path->constantSpeed, 0);
    // "vertexCount" is in vertices, this field in coordinates: 6 times 2. The curve lengths below
    // are distances and so are scaled, 10 and 20 becoming 20 and 40.
    EXPECT_EQ(path->worldVerticesLength, 12);
    ASSERT_EQ(path->lengthsLength, 2); // 6 / 3: the third length is not written past the array
    EXPECT_EQ(floats(path->lengths, 2), (std::vector<float>{20, 40}));

    auto* point = static_cast<PointAttachment*>(Skin::getAttachment(skin, 1, "pt"));
    ASSERT_NE(point, nullptr);
    EXPECT_EQ(point->x, 2);
    EXPECT_EQ(point->y, 4);
    EXPECT_EQ(point->rotation, 45);
    EXPECT_EQ(point->color.b, 1);
    EXPECT_EQ(point->color.r, 0);

    auto* clip = static_cast<ClippingAttachment*>(Skin::getAttachment(skin, 1, "clip"));
    ASSERT_NE(clip, nullptr);
    // The "end" name is resolved to the slot itself, the third in the file.
    EXPECT_EQ(clip->endSlot, data->slots[2]);
    EXPECT_EQ(clip->worldVerticesLength, 6);

    // A skin entry for a slot that does not exist is left out.
    for (SkinEntry* e = skin->entries; e; e = e->next) EXPECT_GE(e->slotIndex, 0) << e->name;

    Skin* alt = data->skins[1];
    auto* linked = static_cast<MeshAttachment*>(Skin::getAttachment(alt, 0, "linked"));
    auto* child = static_cast<MeshAttachment*>(Skin::getAttachment(alt, 0, "child"));
    auto* ordinary = static_cast<MeshAttachment*>(Skin::getAttachment(alt, 0, "ordinary"));
    // All three are checked at once because the lines below dereference each of them.
    ASSERT_TRUE(linked && child && ordinary);
    EXPECT_EQ(linked->parentMesh, mesh);
    // "deform": false turns inheritance off. `child` below leaves the member out and gets 1.
    EXPECT_EQ(linked->inheritDeform, 0);
    EXPECT_STREQ(linked->path, "other");
    // Pointers are compared, not contents: the linked mesh shares its parent's arrays, so these
    // must not be treated as belonging to the linked mesh.
    EXPECT_EQ(linked->triangles, mesh->triangles); // geometry is the parent's
    EXPECT_EQ(linked->vertices, mesh->vertices);
    EXPECT_EQ(linked->worldVerticesLength, 8);
    ASSERT_NE(linked->uvs, nullptr);
    EXPECT_NE(linked->uvs, mesh->uvs);  // its own texture coordinates
    EXPECT_EQ(child->parentMesh, mesh); // "mesh" with "parent": linked, to the default skin
    EXPECT_EQ(child->inheritDeform, 1);
    EXPECT_EQ(ordinary->parentMesh, nullptr); // "linkedmesh" without "parent": a mesh of its own
    EXPECT_EQ(ordinary->trianglesCount, 3);

    // Path and point are not configured; linked meshes only after linking, in file order.
    EXPECT_EQ(configured, (std::vector<std::string>{"bodyName", "plain", "mesh", "weighted", "bb", "clip", "ordinary",
                                                    "linked", "child"}));
}

// Guards the reader's list of linked meshes waiting for their parents: it has to grow without
// losing entries, and it has to start empty for the next read.
TEST_F(SkeletonJsonTest, ReaderIsReusableAndLinkedMeshesGrowPastEight) {
    std::string skins;
    // Each entry begins with a comma because it is appended after the parent mesh "m" inside the
    // same slot object. The names run from "l0" to "l19".
    for (int i = 0; i < 20; ++i)
        skins += ",\"l" + std::to_string(i) + "\": {\"type\": \"linkedmesh\", \"parent\": \"m\"}";
    const std::string json = R"({"bones": [{"name": "root"}], "slots": [{"name": "s", "bone": "root"}],
    "skins": {"default": {"s": {"m": {"type": "mesh", "uvs": [0, 0, 1, 0, 1, 1], "triangles": [0, 1, 2],
    "vertices": [0, 0, 1, 0, 1, 1]})" +
                             skins + "}}}}";
    // The second round uses the same reader after the first skeleton has been disposed. A leftover
    // entry from round one would point to freed meshes.
    for (int round = 0; round < 2; ++round) {
        DataPtr data = read(json);
        ASSERT_TRUE(data) << error();
        auto* parent = Skin::getAttachment(data->defaultSkin, 0, "m");
        for (int i = 0; i < 20; ++i) {
            auto* mesh = static_cast<MeshAttachment*>(
                Skin::getAttachment(data->defaultSkin, 0, ("l" + std::to_string(i)).c_str()));
            ASSERT_NE(mesh, nullptr);
            // Each child must find the one shared parent, including those added after the list had
            // grown.
            EXPECT_EQ(mesh->parentMesh, parent);
        }
    }
    // Twenty entries do not fit in 16 places, so a list that doubles from eight stops at 32. The
    // second round leaves the capacity unchanged because the storage is kept and reused.
    EXPECT_EQ(reader->linkedMeshCapacity, 32);
    // The entries are dropped once linked, since the list only refers to meshes that belong to the
    // returned skeleton.
    EXPECT_EQ(reader->linkedMeshCount, 0);
}

// One animation with each timeline kind the next test checks, and an empty one. The constraint
// under test is the second IK entry, so a wrong index would show. "DRAWORDER" in capitals must
// still be recognised. The unknown path timeline "bogus" has a frame at time 9, later than the
// others, so counting it would change the duration.
const char* const kAnimations = R"({
  "bones": [{"name": "root"}, {"name": "hip", "parent": "root"}],
  "slots": [{"name": "s0", "bone": "root"}, {"name": "s1", "bone": "root"}, {"name": "s2", "bone": "root"},
            {"name": "s3", "bone": "hip"}],
  "ik": [{"name": "ik0", "bones": ["hip"], "target": "root"}, {"name": "ik1", "bones": ["hip"], "target": "root"}],
  "transform": [{"name": "tc", "bones": ["hip"], "target": "root"}],
  "path": [{"name": "pc", "bones": ["hip"], "target": "s3", "positionMode": "fixed", "spacingMode": "percent"}],
  "skins": {"default": {"s0": {
    "mesh": {"type": "mesh", "uvs": [0, 0, 1, 0, 1, 1, 0, 1], "triangles": [0, 1, 2, 2, 3, 0],
             "vertices": [0, 0, 10, 0, 10, 10, 0, 10]},
    "weighted": {"type": "mesh", "uvs": [0, 0, 1, 0, 1, 1], "triangles": [0, 1, 2],
                 "vertices": [1, 0, 1, 2, 1,  2, 0, 1, 1, 0.5, 1, 3, 4, 0.5,  1, 1, 5, 6, 1]}}}},
  "events": {"hit": {"int": 3, "float": 1.5, "string": "boom"}},
  "animations": {
    "walk": {
      "slots": {"s0": {
        "attachment": [{"time": 0, "name": "mesh"}, {"time": 0.5, "name": null}],
        "color": [{"time": 0, "color": "ff000080", "curve": "stepped"}, {"time": 1, "color": "00ff00ff"}],
        "twoColor": [{"time": 0, "light": "ffffffff", "dark": "ff0000", "curve": [0.25, 0, 0.75, 1]},
                     {"time": 2, "light": "00000000", "dark": "00ff00"}]}},
      "bones": {"hip": {
        "rotate": [{"time": 0, "curve": "linear"}, {"time": 1, "angle": 90}],
        "translate": [{"time": 0}, {"time": 1, "x": 3, "y": 4}],
        "scale": [{"time": 0.5, "x": 2}],
        "shear": [{"time": 0, "y": 3}]}},
      "ik": {"ik1": [{"time": 0, "mix": 0.5, "bendPositive": false}, {"time": 0.25}]},
      "transform": {"tc": [{"time": 0, "rotateMix": 0.1, "translateMix": 0.2, "scaleMix": 0.3, "shearMix": 0.4}]},
      "paths": {"pc": {"position": [{"time": 0, "position": 3}], "spacing": [{"time": 0, "spacing": 4}],
                       "mix": [{"time": 0, "rotateMix": 0.5}], "bogus": [{"time": 9}]}},
      "deform": {"default": {"s0": {
        "mesh": [{"time": 0}, {"time": 1, "offset": 2, "vertices": [1, 1]}],
        "weighted": [{"time": 0}, {"time": 1.5, "offset": 1, "vertices": [5]}]}}},
      "DRAWORDER": [{"time": 0, "offsets": [{"slot": "s1", "offset": -1}]}, {"time": 3}],
      "events": [{"time": 0.2, "name": "hit"}, {"time": 0.4, "name": "hit", "int": 7, "float": 2, "string": "x"}]
    },
    "idle": {}
  }
})";

// Reads with scale 2 and then walks the timelines by position. Most of them store their frames as
// one flat float array, with the time first in each group, and the group size depends on the kind.
TEST_F(SkeletonJsonTest, ReadsEveryTimelineKind) {
    DataPtr data = read(kAnimations, 2);
    ASSERT_TRUE(data) << error();
    ASSERT_EQ(data->animationsCount, 2);
    Animation* walk = SkeletonData::findAnimation(data.get(), "walk");
    ASSERT_NE(walk, nullptr);
    EXPECT_FLOAT_EQ(walk->duration, 3); // the draw order's last frame
    Animation* idle = SkeletonData::findAnimation(data.get(), "idle");
    EXPECT_EQ(idle->timelinesCount, 0);
    EXPECT_EQ(idle->duration, 0);

    // Expected kinds in the order the reader adds them. Later checks cast `t[0]` to `t[15]` by
    // this order, so an entry added here moves the indices below it.
    const TimelineType order[] = {TimelineType::ATTACHMENT,
                                  TimelineType::COLOR,
                                  TimelineType::TWO_COLOR,
                                  TimelineType::ROTATE,
                                  TimelineType::TRANSLATE,
                                  TimelineType::SCALE,
                                  TimelineType::SHEAR,
                                  TimelineType::IK_CONSTRAINT,
                                  TimelineType::TRANSFORM_CONSTRAINT,
                                  TimelineType::PATH_CONSTRAINT_POSITION,
                                  TimelineType::PATH_CONSTRAINT_SPACING,
                                  TimelineType::PATH_CONSTRAINT_MIX,
                                  TimelineType::DEFORM,
                                  TimelineType::DEFORM,
                                  TimelineType::DRAW_ORDER,
                                  TimelineType::EVENT};
    // An assert, because a shorter array would make the loop and the casts below read past its
    // end.
    ASSERT_EQ(walk->timelinesCount, 16); // "bogus" made none
    for (int i = 0; i < 16; ++i) EXPECT_EQ(walk->timelines[i]->type, order[i]) << i;
    Timeline** t = walk->timelines;

    auto* attachment = static_cast<AttachmentTimeline*>(t[0]);
    EXPECT_EQ(attachment->slotIndex, 0);
    EXPECT_EQ(floats(attachment->frames, 2), (std::vector<float>{0, 0.5f}));
    EXPECT_STREQ(attachment->attachmentNames[0], "mesh");
    // A null name is a real key: from that time on, the slot shows nothing.
    EXPECT_EQ(attachment->attachmentNames[1], nullptr);

    auto* color = static_cast<ColorTimeline*>(t[1]);
    // Five floats for each frame: time, red, green, blue, alpha. The second frame starts at index
    // 5 with time 1.
    EXPECT_EQ(floats(color->frames, 10), (std::vector<float>{0, 1, 0, 0, 128.0f / 255, 1, 0, 1, 0, 1}));
    EXPECT_EQ(color->curves[0], CurveTimeline::CURVE_STEPPED);

    auto* twoColor = static_cast<TwoColorTimeline*>(t[2]);
    // Eight floats for each frame: time, four for the light colour, three for the dark one, which
    // has no alpha. Index 8 is therefore the time of the second frame.
    EXPECT_EQ(floats(twoColor->frames, 8), (std::vector<float>{0, 1, 1, 1, 1, 1, 0, 0}));
    EXPECT_EQ(twoColor->frames[8], 2);
    EXPECT_EQ(twoColor->curves[0], CurveTimeline::CURVE_BEZIER);

    auto* rotate = static_cast<RotateTimeline*>(t[3]);
    EXPECT_EQ(rotate->boneIndex, 1);
    // Pairs of time and angle. The angle stays at 90 although the scale is 2.
    EXPECT_EQ(floats(rotate->frames, 4), (std::vector<float>{0, 0, 1, 90})); // no "angle": 0
    EXPECT_EQ(rotate->curves[0], CurveTimeline::CURVE_LINEAR);

    auto* translate = static_cast<TranslateTimeline*>(t[4]);
    // No "x", "y": 1, scaled like every translation.
    EXPECT_EQ(floats(translate->frames, 6), (std::vector<float>{0, 2, 2, 1, 6, 8}));
    // Scale and shear timelines use the translate layout of time, x and y, which is why the same
    // cast fits. The reader's scale is not applied to them: x stays 2, and the axis that is left
    // out reads as 1.
    EXPECT_EQ(floats(static_cast<TranslateTimeline*>(t[5])->frames, 3), (std::vector<float>{0.5f, 2, 1}));
    EXPECT_EQ(floats(static_cast<TranslateTimeline*>(t[6])->frames, 3), (std::vector<float>{0, 1, 3}));

    auto* ik = static_cast<IkConstraintTimeline*>(t[7]);
    EXPECT_EQ(ik->ikConstraintIndex, 1);
    // Groups of time, mix and bend sign. The second frame gives only its time and gets the
    // defaults 1 and 1.
    EXPECT_EQ(floats(ik->frames, 6), (std::vector<float>{0, 0.5f, -1, 0.25f, 1, 1}));
    auto* transform = static_cast<TransformConstraintTimeline*>(t[8]);
    EXPECT_EQ(transform->transformConstraintIndex, 0);
    EXPECT_EQ(floats(transform->frames, 5), (std::vector<float>{0, 0.1f, 0.2f, 0.3f, 0.4f}));

    auto* position = static_cast<PathConstraintPositionTimeline*>(t[9]);
    EXPECT_EQ(position->pathConstraintIndex, 0);
    EXPECT_EQ(position->frames[1], 6);                                           // fixed position: scaled
    EXPECT_EQ(static_cast<PathConstraintSpacingTimeline*>(t[10])->frames[1], 4); // percent spacing: not
    // The frame gives only "rotateMix", so the translate mix falls back to 1.
    EXPECT_EQ(floats(static_cast<PathConstraintMixTimeline*>(t[11])->frames, 3), (std::vector<float>{0, 0.5f, 1}));

    Skin* skin = data->defaultSkin;
    auto* deform = static_cast<DeformTimeline*>(t[12]);
    EXPECT_EQ(deform->slotIndex, 0);
    EXPECT_EQ(deform->attachment, Skin::getAttachment(skin, 0, "mesh"));
    ASSERT_EQ(deform->frameVerticesCount, 8);
    // For an unweighted mesh a frame holds complete positions, so a frame without "vertices"
    // repeats the mesh's scaled setup positions.
    EXPECT_EQ(floats(deform->frameVertices[0], 8), (std::vector<float>{0, 0, 20, 0, 20, 20, 0, 20}));
    // "offset" counts floats, not vertices. The values 1, 1 are scaled to 2, 2 and added at
    // indices 2 and 3, so (20, 0) becomes (22, 2) and the rest stays as in setup.
    EXPECT_EQ(floats(deform->frameVertices[1], 8), (std::vector<float>{0, 0, 22, 2, 20, 20, 0, 20}));
    auto* weightedDeform = static_cast<DeformTimeline*>(t[13]);
    ASSERT_EQ(weightedDeform->frameVerticesCount, 8); // 12 weighted floats / 3 * 2
    // For a weighted mesh a frame holds differences only, so a frame without "vertices" is all
    // zeros and not the setup positions.
    EXPECT_EQ(floats(weightedDeform->frameVertices[0], 8), std::vector<float>(8, 0));
    // The single value 5 is scaled to 10 and lands at index 1.
    EXPECT_EQ(floats(weightedDeform->frameVertices[1], 8), (std::vector<float>{0, 10, 0, 0, 0, 0, 0, 0}));

    auto* drawOrder = static_cast<DrawOrderTimeline*>(t[14]);
    ASSERT_NE(drawOrder->drawOrders[0], nullptr);
    // The array lists slot indices by drawing position. An offset of -1 moves s1 from position 1
    // to 0, and the slots not named fill the remaining positions in their old order.
    EXPECT_EQ(std::vector<int>(drawOrder->drawOrders[0], drawOrder->drawOrders[0] + 4), (std::vector<int>{1, 0, 2, 3}));
    EXPECT_EQ(drawOrder->drawOrders[1], nullptr); // setup order

    auto* events = static_cast<EventTimeline*>(t[15]);
    EXPECT_EQ(floats(events->frames, 2), (std::vector<float>{0.2f, 0.4f}));
    EventData* hit = SkeletonData::findEvent(data.get(), "hit");
    // The event refers to the shared definition by pointer, while its values are its own: the
    // first frame takes the defaults, the second replaces all three.
    EXPECT_EQ(events->events[0]->data, hit);
    EXPECT_EQ(events->events[0]->intValue, 3); // defaults from the event data
    EXPECT_EQ(events->events[0]->floatValue, 1.5f);
    EXPECT_STREQ(events->events[0]->stringValue, "boom");
    EXPECT_NE(events->events[0]->stringValue, hit->stringValue); // a copy
    EXPECT_EQ(events->events[1]->intValue, 7);
    EXPECT_EQ(events->events[1]->floatValue, 2);
    EXPECT_STREQ(events->events[1]->stringValue, "x");
}

// Five frames give four segments, and each frame's "curve" describes the segment that starts
// there. The frames cover stepped, an array that is too short, linear, a full Bezier curve, and a
// last frame whose curve has no segment to belong to.
TEST_F(SkeletonJsonTest, CurvesStepHoldAndShortArraysStayLinear) {
    const std::string json = R"({"bones": [{"name": "root"}], "animations": {"a": {"bones": {"root": {"rotate": [
      {"time": 0, "curve": "stepped"}, {"time": 1, "curve": [0.1, 0.2]}, {"time": 2, "curve": "linear"},
      {"time": 3, "curve": [0.25, 0, 0.75, 1]}, {"time": 4, "angle": 10, "curve": "stepped"}]}}}}})";
    DataPtr data = read(json);
    ASSERT_TRUE(data) << error();
    auto* rotate = static_cast<RotateTimeline*>(data->animations[0]->timelines[0]);
    const float* curves = rotate->curves;
    // Each segment takes `BEZIER_SIZE` floats and the first of them is the type, so multiplying by
    // that size leads to the type of segment 0, 1, 2 and 3.
    EXPECT_EQ(curves[0 * CurveTimeline::BEZIER_SIZE], CurveTimeline::CURVE_STEPPED);
    EXPECT_EQ(curves[1 * CurveTimeline::BEZIER_SIZE], CurveTimeline::CURVE_LINEAR);
    EXPECT_EQ(curves[2 * CurveTimeline::BEZIER_SIZE], CurveTimeline::CURVE_LINEAR);
    EXPECT_EQ(curves[3 * CurveTimeline::BEZIER_SIZE], CurveTimeline::CURVE_BEZIER);
    // The last frame's "curve" starts no segment and is not written past the table.
    EXPECT_EQ(CurveTimeline::getCurvePercent(rotate, 0, 0.7f), 0);
    // A linear segment returns the fraction it was given, while the stepped one above holds its
    // start value and returns 0.
    EXPECT_FLOAT_EQ(CurveTimeline::getCurvePercent(rotate, 2, 0.7f), 0.7f);
    EXPECT_EQ(data->animations[0]->duration, 4);
}

// Each case moves slots by an offset relative to their setup position and checks the complete
// order that results. In the third case, a goes from 0 to 1 and c from 2 to 0, leaving position 2
// for b, which reads as {2, 0, 1}.
TEST_F(SkeletonJsonTest, DrawOrderOffsets) {
    struct Case {
        const char* offsets;
        // The position in this list is the drawing position and the value is the slot index. The
        // empty offsets array must still give a written-out order, unlike a frame without
        // "offsets", which stores null.
        std::vector<int> order;
    } cases[] = {
        {R"([{"slot": "b", "offset": -1}])", {1, 0, 2}},
        {R"([{"slot": "a", "offset": 2}])", {1, 2, 0}},
        {R"([{"slot": "a", "offset": 1}, {"slot": "c", "offset": -2}])", {2, 0, 1}},
        {R"([])", {0, 1, 2}},
    };
    for (const Case& c : cases) {
        // The offsets text is spliced in as a JSON value, so each case has to be a complete array
        // with its brackets.
        const std::string json = std::string(R"({"bones": [{"name": "r"}], "slots": [{"name": "a", "bone": "r"},
      {"name": "b", "bone": "r"}, {"name": "c", "bone": "r"}], "animations": {"x": {"drawOrder": [{"offsets": )") +
                                 c.offsets + "}]}}}";
        DataPtr data = read(json);
        ASSERT_TRUE(data) << c.offsets << ": " << error();
        auto* timeline = static_cast<DrawOrderTimeline*>(data->animations[0]->timelines[0]);
        EXPECT_EQ(std::vector<int>(timeline->drawOrders[0], timeline->drawOrders[0] + 3), c.order) << c.offsets;
    }
}

// A base of two bones (root, hip), slots s0 (root) and s1 (hip), one default-skin mesh "m" on s0,
// one event "e", plus the extra top-level members.
std::string doc(const std::string& extra, const std::string& skins = "") {
    // `skins` is placed directly after the default skin, so it has to bring its own leading comma.
    // `extra` must not, because a comma is put before it when it is not empty. Slot s0 also holds
    // a region "r", which lets a test name an attachment that exists but is not a mesh.
    return R"({"bones": [{"name": "root"}, {"name": "hip", "parent": "root"}],
    "slots": [{"name": "s0", "bone": "root"}, {"name": "s1", "bone": "hip"}],
    "skins": {"default": {"s0": {"m": {"type": "mesh", "uvs": [0, 0, 1, 0, 1, 1], "triangles": [0, 1, 2],
      "vertices": [0, 0, 1, 0, 1, 1]}, "r": {}}})" +
           skins + R"(}, "events": {"e": {}})" + (extra.empty() ? "" : ", " + extra) + "}";
}
// Wraps `body` as the only animation, "a", in a form that fits the `extra` argument of `doc()`.
std::string anim(const std::string& body) { return R"("animations": {"a": {)" + body + "}}"; }

// Each case breaks one rule in an input that is otherwise acceptable and expects a null skeleton
// with the text for that rule. Together the cases serve as a list of the reader's checks, from
// broken syntax through bones, slots, constraints and skins to animation timelines.
TEST_F(SkeletonJsonTest, FailuresGiveNullAndTheReason) {
    // Some cases sit right at a limit. Mesh "m" has six coordinates, so offset 5 with two values
    // would end at 7. With two slots, moving s1 from 1 to 2 leaves the valid range 0 to 1.
    // Triangle index 2 is too large for two vertices. A child listed before its parent fails as
    // well, since a parent must already have been read.
    struct Case {
        std::string json;
        // The full expected text, except in the syntax case, which gives only the start because
        // the parser's own detail follows it.
        std::string error;
    } cases[] = {
        {"{\"bones\": [", "Invalid skeleton JSON: "},
        {R"({"skeleton": {}})", "Invalid skeleton JSON: no \"bones\""},
        {R"({"bones": [{"name": "hip", "parent": "root"}, {"name": "root"}]})", "Parent bone not found: root"},
        {R"({"bones": [{"x": 1}]})", "Invalid skeleton JSON: a bone has no \"name\""},
        {R"({"bones": [{"name": "root"}], "slots": [{"name": "s", "bone": "nope"}]})", "Slot bone not found: nope"},
        {doc(R"("ik": [{"name": "k", "bones": ["nope"], "target": "root"}])"), "IK bone not found: nope"},
        {doc(R"("ik": [{"name": "k", "bones": ["hip"], "target": "nope"}])"), "Target bone not found: nope"},
        {doc(R"("ik": [{"name": "k", "target": "root"}])"), "Invalid skeleton JSON: a constraint has no \"bones\""},
        {doc(R"("transform": [{"name": "k", "bones": ["nope"], "target": "root"}])"), "Transform bone not found: nope"},
        {doc(R"("transform": [{"name": "k", "bones": ["hip"], "target": "nope"}])"), "Target bone not found: nope"},
        {doc(R"("path": [{"name": "k", "bones": ["nope"], "target": "s0"}])"), "Path bone not found: nope"},
        {doc(R"("path": [{"name": "k", "bones": ["hip"], "target": "nope"}])"), "Target slot not found: nope"},
        {doc("", R"(, "x": {"s0": {"a": {"type": "sprite"}}})"), "Unknown attachment type: sprite"},
        {doc("", R"(, "x": {"s0": {"a": {"path": "missing"}}})"), "Region not found: missing"},
        {doc("", R"(, "x": {"s0": {"a": {"type": "mesh", "parent": "m", "skin": "other"}}})"), "Skin not found: other"},
        {doc("", R"(, "x": {"s0": {"a": {"type": "mesh", "parent": "ghost"}}})"), "Parent mesh not found: ghost"},
        {doc("", R"(, "x": {"s0": {"a": {"type": "mesh", "parent": "r"}}})"), "Parent mesh not found: r"},
        {doc("", R"(, "x": {"s0": {"a": {"type": "mesh", "uvs": [0, 0]}}})"),
         "Invalid skeleton JSON: a mesh needs \"triangles\" and \"uvs\""},
        {doc("", R"(, "x": {"s0": {"a": {"type": "mesh", "uvs": [0, 0, 1, 1], "triangles": [0, 1, 2],
         "vertices": [0, 0, 1, 1]}}})"),
         "Invalid skeleton JSON: triangle index out of range"},
        {doc("", R"(, "x": {"s0": {"a": {"type": "mesh", "uvs": [0, 0, 1, 1], "triangles": [0, 1, 1],
         "vertices": [1, 0, 1, 2, 1]}}})"),
         "Invalid skeleton JSON: malformed \"vertices\""},
        // Bone counts and indices beyond any whole number (1e39 is infinite as a float).
        {doc("", R"(, "x": {"s0": {"a": {"type": "mesh", "uvs": [0, 0, 1, 1], "triangles": [0, 1, 1],
         "vertices": [1, 1e39, 1, 2, 1, 1, 0, 3, 4, 1]}}})"),
         "Invalid skeleton JSON: malformed \"vertices\""},
        {doc("", R"(, "x": {"s0": {"a": {"type": "mesh", "uvs": [0, 0, 1, 1], "triangles": [0, 1, 1],
         "vertices": [-1e39, 0, 1, 2, 1, 1, 0, 3, 4, 1]}}})"),
         "Invalid skeleton JSON: malformed \"vertices\""},
        {doc("", R"(, "x": {"s0": {"a": {"type": "boundingbox", "vertexCount": 2}}})"),
         "Invalid skeleton JSON: malformed \"vertices\""},
        {doc("", R"(, "x": {"s0": {"a": {"type": "clipping", "vertexCount": -3}}})"),
         "Invalid skeleton JSON: bad \"vertexCount\""},
        {doc(anim(R"("slots": {"nope": {"attachment": [{}]}})")), "Slot not found: nope"},
        {doc(anim(R"("slots": {"s0": {"scale": [{}]}})")), "Invalid timeline type for a slot: scale"},
        {doc(anim(R"("slots": {"s0": {"color": [{"time": 0}]}})")),
         "Invalid skeleton JSON: a colour frame has no \"color\""},
        {doc(anim(R"("bones": {"nope": {"rotate": [{}]}})")), "Bone not found: nope"},
        {doc(anim(R"("bones": {"hip": {"color": [{}]}})")), "Invalid timeline type for a bone: color"},
        {doc(anim(R"("ik": {"nope": [{}]})")), "IK constraint not found: nope"},
        {doc(anim(R"("transform": {"nope": [{}]})")), "Transform constraint not found: nope"},
        {doc(anim(R"("paths": {"nope": {"mix": [{}]}})")), "Path constraint not found: nope"},
        {doc(anim(R"("deform": {"nope": {"s0": {"m": [{}]}}})")), "Skin not found: nope"},
        {doc(anim(R"("deform": {"default": {"nope": {"m": [{}]}}})")), "Slot not found: nope"},
        {doc(anim(R"("deform": {"default": {"s0": {"nope": [{}]}}})")), "Attachment not found: nope"},
        {doc(anim(R"("deform": {"default": {"s0": {"r": [{}]}}})")), "Attachment not found: r"},
        {doc(anim(R"("deform": {"default": {"s0": {"m": [{"offset": 5, "vertices": [1, 2]}]}}})")),
         "Invalid skeleton JSON: deform vertices out of range"},
        {doc(anim(R"("drawOrder": [{"offsets": [{"slot": "nope"}]}])")), "Slot not found: nope"},
        {doc(anim(R"("drawOrder": [{"offsets": [{"slot": "s1", "offset": 1}]}])")),
         "Invalid skeleton JSON: draw order offset out of range"},
        {doc(anim(R"("drawOrder": [{"offsets": [{"slot": "s1"}, {"slot": "s0"}]}])")),
         "Invalid skeleton JSON: draw order offsets out of slot order"},
        {doc(anim(R"("events": [{"time": 1, "name": "nope"}])")), "Event not found: nope"},
        {doc(anim(R"("rotate": 1, "bones": {"hip": {"rotate": [{}]}}, "events": [{"name": "nope"}])")),
         "Event not found: nope"},
    };
    // One reader serves all the cases, so each pass also shows that the earlier error has been
    // replaced. Plain expectations are used so that one failing case does not hide the rest.
    for (const Case& c : cases) {
        DataPtr data = read(c.json);
        EXPECT_FALSE(data) << c.json;
        // Finding the text at position 0 with `rfind` is a test for a prefix. The other cases are
        // compared whole, including the name at the end.
        if (c.error == "Invalid skeleton JSON: ")
            EXPECT_EQ(error().rfind(c.error, 0), 0u) << error();
        else
            EXPECT_EQ(error(), c.error) << c.json;
    }
}

// A linked mesh that names no skin looks for its parent in the default skin. Here only "alt"
// exists, so the lookup fails, and the message ends after the colon because the mesh gave no name
// to report.
TEST_F(SkeletonJsonTest, LinkedMeshWithoutSkinNeedsADefaultSkin) {
    const char* json = R"({"bones": [{"name": "root"}], "slots": [{"name": "s", "bone": "root"}],
    "skins": {"alt": {"s": {"a": {"type": "linkedmesh", "parent": "m"}}}}})";
    EXPECT_FALSE(read(json));
    EXPECT_EQ(error(), "Skin not found: ");
}

TEST_F(SkeletonJsonTest, AttachmentMissingWithoutLoaderErrorIsSkipped) {
    recording()->failWithError = false;
    // The entry "b" comes after the refused "a", so finding it shows that the reader went on with
    // the same slot instead of stopping there.
    DataPtr data = read(doc("", R"(, "x": {"s0": {"a": {"path": "missing"}, "b": {}}})"));
    ASSERT_TRUE(data) << error();
    Skin* x = SkeletonData::findSkin(data.get(), "x");
    EXPECT_EQ(Skin::getAttachment(x, 0, "a"), nullptr);
    EXPECT_NE(Skin::getAttachment(x, 0, "b"), nullptr);
}

// The prefix "Parent bone not found: " has 23 characters, so the uncut message would have 423. At
// the limit of 255, 232 letters of the name remain and the start of the message is kept.
TEST_F(SkeletonJsonTest, ErrorIsCutTo255CharactersAndResetByTheNextRead) {
    const std::string name(400, 'q');
    EXPECT_FALSE(read(R"({"bones": [{"name": "a", "parent": ")" + name + "\"}]}"));
    EXPECT_EQ(error().size(), 255u);
    EXPECT_EQ(error().rfind("Parent bone not found: qqq", 0), 0u);
    // An empty bone list is a valid skeleton, so this read succeeds and must clear the long error
    // left by the previous one.
    EXPECT_TRUE(read(R"({"bones": []})"));
    EXPECT_EQ(reader->error, nullptr);
}

TEST_F(SkeletonJsonTest, ReadsFilesAndReportsMissingOnes) {
    const std::string dir = testing_support::makeTempDir("skel_json_file");
    const std::string path = dir + "/hero.json";
    // No terminator in the bytes read: the reader must bound the parse itself.
    const std::string text = R"({"bones": [{"name": "root", "x": 1.5}]})";
    // Binary mode writes the bytes unchanged. The temporary stream closes at the end of the
    // statement, so the file is complete before the reader opens it.
    std::ofstream(path, std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size()));
    // Set by hand because the file function is called directly and not through `read()`, which
    // would otherwise set the scale. The root's x of 1.5 then becomes 3.
    reader->scale = 2;
    DataPtr data(SkeletonJson::readSkeletonDataFile(reader.get(), path.c_str()));
    ASSERT_TRUE(data) << error();
    EXPECT_EQ(data->bones[0]->x, 3);

    const std::string missing = dir + "/none.json";
    EXPECT_FALSE(SkeletonJson::readSkeletonDataFile(reader.get(), missing.c_str()));
    // Compared in full, so the temporary path has to be short enough for the message to stay
    // within the 255-character limit.
    EXPECT_EQ(error(), "Unable to read skeleton file: " + missing);
    // Creates a file with no content. It is reported as unreadable, with the same text as a
    // missing file, and not as invalid JSON.
    std::ofstream(dir + "/empty.json").close();
    EXPECT_FALSE(SkeletonJson::readSkeletonDataFile(reader.get(), (dir + "/empty.json").c_str()));
    EXPECT_EQ(error(), "Unable to read skeleton file: " + dir + "/empty.json");
}

} // namespace
