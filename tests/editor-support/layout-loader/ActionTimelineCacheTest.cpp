/*
 * Builds binary and JSON layouts in memory, hands them to the action timeline cache or the layout
 * loader, and checks the actions that come back. Small helpers wrap one kind of frame table in a
 * key, keys in a timeline and timelines in a finished buffer, whose bytes then travel as
 * ember::Data. The cache is one shared instance, so what a test stores under a name stays there
 * for the tests after it. Several tests read one common sample layout, and two of them address its
 * timelines by position, so adding a timeline to the sample shifts the indexes they expect.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ember/core/Data.h"
#include "ember/editor-support/layout-loader/ActionTimeline.h"
#include "ember/editor-support/layout-loader/ActionTimelineCache.h"
#include "ember/editor-support/layout-loader/Frame.h"
#include "ember/editor-support/layout-loader/Timeline.h"
#include "LayoutFixture.h"
#include "support/FuzzSeeds.h"

using namespace layout_test;
using namespace studio;
using ember::Node;
using studio::timeline::ActionTimeline;
using studio::timeline::ActionTimelineCache;

namespace {

using Line = flatbuffers::Offset<LybTimeline>;
using Key = flatbuffers::Offset<LybFrame>;

// One slot per kind of frame table. A slot left at its null offset makes FlatBuffers omit that
// field, so a test fills the one it needs and the key simply lacks the others.
struct Members {
    flatbuffers::Offset<LybPointFrame> point;
    flatbuffers::Offset<LybScaleFrame> scale;
    flatbuffers::Offset<LybColorFrame> color;
    flatbuffers::Offset<LybTextureFrame> texture;
    flatbuffers::Offset<LybEventFrame> event;
    flatbuffers::Offset<LybIntFrame> integer;
    flatbuffers::Offset<LybBoolFrame> boolean;
    flatbuffers::Offset<LybInnerActionFrame> inner;
    flatbuffers::Offset<LybBlendFrame> blend;
};

// The slots are passed by position. Each has its own offset type, so a swapped pair fails to
// compile instead of writing a wrong key.
Key key(Builder& b, const Members& m) {
    return CreateLybFrame(b, m.point, m.scale, m.color, m.texture, m.event, m.integer, m.boolean, m.inner, m.blend);
}

// The string and the vector are finished as arguments, before the timeline table is opened,
// because FlatBuffers cannot nest them inside an open table. An empty list is written as a missing
// field, not as a vector of length zero.
Line line(Builder& b, const char* property, int tag, const std::vector<Key>& frames) {
    return CreateLybTimeline(b, b.CreateString(property), tag, frames.empty() ? 0 : b.CreateVector(frames));
}

// The pair is a FlatBuffers struct, stored inline in the frame table, so pointing at a local is
// enough. The `true` is the tween flag.
Key scaleKey(Builder& b, int index, float x, float y) {
    const LybVec2 value(x, y);
    Members m;
    m.scale = CreateLybScaleFrame(b, index, true, &value);
    return key(b, m);
}

// For properties that select the point table, such as Position. A scale key under that property
// would be skipped by the reader, and the other way round the pair would go unread.
Key pointKey(Builder& b, int index, float x, float y) {
    const LybVec2 value(x, y);
    Members m;
    m.point = CreateLybPointFrame(b, index, true, &value);
    return key(b, m);
}

// The name has to stay valid until layoutWith has written it into the buffer; the tests pass
// literals.
struct Info {
    const char* name;
    int start, end;
};

// A whole layout: optional node tree, the action and its animation list.
std::vector<uint8_t> layoutWith(Builder& b, flatbuffers::Offset<LybNodeAction> action,
                                const std::vector<Info>& infos = {}, Tree root = 0) {
    // The entries are all written before the outer table is made. With no infos the list field is
    // omitted, just as a root of 0 omits the node tree.
    std::vector<flatbuffers::Offset<LybAnimationInfo>> list;
    for (const Info& info : infos)
        list.push_back(CreateLybAnimationInfo(b, b.CreateString(info.name), info.start, info.end));
    // Finish closes the buffer, so a builder serves for one layout only. The bytes are copied out
    // because the builder owns its memory and frees it when it is destroyed.
    b.Finish(CreateLybParseBinary(b, 0, root, action, list.empty() ? 0 : b.CreateVector(list)));
    return std::vector<uint8_t>(b.GetBufferPointer(), b.GetBufferPointer() + b.GetSize());
}

// Every buffer that passes through here is also offered as a fuzz seed, the damaged ones included.
// An empty vector skips the copy, since its data() may be null, and yields a default Data.
ember::Data dataOf(const std::vector<uint8_t>& bytes) {
    testing_support::recordFuzzSeed("LayoutFuzz", bytes);
    ember::Data data;
    if (!bytes.empty()) data.copy(bytes.data(), static_cast<ssize_t>(bytes.size()));
    return data;
}

// One timeline per property, in no particular order, with the awkward values.
std::vector<uint8_t> everyFrameKind() {
    Builder b;
    std::vector<Line> lines;
    {
        Members m;
        // Easing type 3 has to come back as the tween type of the decoded z-order frame.
        m.integer = CreateLybIntFrame(b, 0, true, 7, CreateLybEasingData(b, 3));
        lines.push_back(line(b, "ZOrder", 1, {key(b, m)}));
    }
    {
        Members m;
        // The first flag is tween, the second the visibility itself.
        m.boolean = CreateLybBoolFrame(b, 2, false, false);
        lines.push_back(line(b, "VisibleForFrame", 1, {key(b, m)}));
    }
    {
        const LybVec2 position(1, 2);
        // The two control points must come back flattened in x, y order, as the four floats 0.1,
        // 0.2, 0.3, 0.4, next to tween type -1.
        const std::vector<LybVec2> points{LybVec2(0.1f, 0.2f), LybVec2(0.3f, 0.4f)};
        Members m;
        m.point =
            CreateLybPointFrame(b, 4, true, &position, CreateLybEasingData(b, -1, b.CreateVectorOfStructs(points)));
        Members missing; // the property selects pointFrame, which this key lacks
        missing.scale = CreateLybScaleFrame(b, 8, true, &position);
        lines.push_back(line(b, "Position", 2, {key(b, m), key(b, missing)}));
    }
    lines.push_back(line(b, "Scale", 2, {scaleKey(b, 5, 2, 3)}));
    // Several properties share the scale table and differ only in how its pair is read: here 10
    // and 20 become the skew on x and y, and for AnchorPoint below the pair is the anchor.
    lines.push_back(line(b, "RotationSkew", 2, {scaleKey(b, 0, 10, 20)}));
    {
        // Easing table without a type: custom curve.
        const LybVec2 anchor(0, 1);
        // Finishing the builder with no field added gives a table that is present but empty. It is
        // made before the scale frame because that table cannot be open meanwhile. The decoded
        // frame must show tween type -1 and no easing parameters.
        LybEasingDataBuilder easing(b);
        auto untyped = easing.Finish();
        Members m;
        m.scale = CreateLybScaleFrame(b, 0, true, &anchor, untyped);
        lines.push_back(line(b, "AnchorPoint", 2, {key(b, m)}));
    }
    {
        // Red, green and blue are the last three components, 10, 20 and 30. The leading 9 differs
        // from them, so a reader that is off by one place shows up in the red value.
        const LybColor color(9, 10, 20, 30);
        Members m;
        m.color = CreateLybColorFrame(b, 1, true, &color);
        lines.push_back(line(b, "CColor", 3, {key(b, m)}));
    }
    {
        Members named, unnamed;
        named.event = CreateLybEventFrame(b, 3, true, b.CreateString("boom"));
        // An empty event name is still an event: this key must yield a frame, which is why the
        // timeline is expected to hold two.
        unnamed.event = CreateLybEventFrame(b, 6, true, b.CreateString(""));
        lines.push_back(line(b, "FrameEvent", 3, {key(b, named), key(b, unnamed)}));
    }
    {
        Members m;
        // 300 does not fit a byte, and the frame must keep 300 - 256 = 44. The easing type 5 is
        // there to prove that alpha frames ignore it, as their tween type stays 0.
        m.integer = CreateLybIntFrame(b, 0, true, 300, CreateLybEasingData(b, 5));
        lines.push_back(line(b, "Alpha", 3, {key(b, m)}));
    }
    {
        Members m;
        // Carries both a single frame index, 12, and an animation name. The decoded frame must
        // keep both and report that it is entered by name.
        m.inner = CreateLybInnerActionFrame(b, 0, true, 1, b.CreateString("walk"), 12);
        lines.push_back(line(b, "ActionValue", 4, {key(b, m)}));
    }
    {
        const LybBlendFunc additive(770, 1);
        Members set, unset;
        set.blend = CreateLybBlendFrame(b, 0, true, &additive);
        // Only the frame index is given. Without a blend struct the key is not dropped; its frame
        // takes the fallback pair {1, 771}.
        unset.blend = CreateLybBlendFrame(b, 9);
        lines.push_back(line(b, "BlendFunc", 4, {key(b, set), key(b, unset)}));
    }
    // Neither this property nor the next selects a frame table, yet they end differently: the
    // nameless timeline vanishes and the unknown one stays without frames. Both carry a
    // well-formed scale key, so the outcome depends on the property alone.
    lines.push_back(line(b, "", 9, {scaleKey(b, 0, 1, 1)}));
    lines.push_back(line(b, "Mystery", 9, {scaleKey(b, 0, 1, 1)}));

    auto action = CreateLybNodeAction(b, 60, 2.0f, b.CreateVector(lines));
    // The name "walk" appears twice with different bounds, so a test can tell which entry won: 0
    // to 30 means the first, 5 to 6 the second.
    return layoutWith(b, action, {{"walk", 0, 30}, {"run", 31, 60}, {"walk", 5, 6}});
}

// Describes each timeline as kind plus action tag, such as "Position3". The kind is taken from the
// first frame alone; a timeline with no frames, or with frames of another type, reads "none".
std::vector<std::string> tagsAndKinds(const ember::Vector<timeline::Timeline*>& timelines) {
    std::vector<std::string> out;
    for (timeline::Timeline* t : timelines) {
        std::string kind = "none";
        if (!t->getFrames().empty()) {
            timeline::Frame* f = t->getFrames().at(0);
            if (dynamic_cast<timeline::PositionFrame*>(f))
                kind = "Position";
            else if (dynamic_cast<timeline::ScaleFrame*>(f))
                kind = "Scale";
        }
        out.push_back(kind + std::to_string(t->getActionTag()));
    }
    return out;
}

// `line` counts in the action's own order, not in the order the sample writes. A missing timeline,
// a missing frame and a frame of another type all give null, so one ASSERT_NE covers the three.
template <class T>
T* frameOf(ActionTimeline* action, size_t line, size_t index = 0) {
    const auto& timelines = action->getTimelines();
    if (line >= timelines.size() || index >= timelines.at(line)->getFrames().size()) return nullptr;
    return dynamic_cast<T*>(timelines.at(line)->getFrames().at(index));
}

} // namespace

// Adds the shared cache and per-test names to the layout fixture. The cache pointer is borrowed:
// the tests neither create nor destroy the instance.
class ActionTimelineCacheTest : public LayoutFixture {
protected:
    ActionTimelineCache* cache = ActionTimelineCache::getInstance();
    // The cache outlives every test: each test uses names of its own.
    std::string nameFor(const std::string& file) const {
        // Gives, for example, "LoaderPicksTheTimelineFormatByExtension_a.b.lyb". The file part
        // goes last so that its extension survives, as the loader chooses the format by it. It
        // needs a running test, because current_test_info() is null outside one.
        return std::string(testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" + file;
    }
};

// The sample writes thirteen timelines starting with ZOrder, and twelve come out sorted by
// property name with ZOrder last. This is the order of the cached action that loadActionFromBinary
// returns; clones are ordered by tag instead, as a later test shows.
TEST_F(ActionTimelineCacheTest, BinaryActionHoldsItsTimelinesInPropertyOrder) {
    ActionTimeline* action = cache->loadActionFromBinary(dataOf(everyFrameKind()), nameFor("all.lyb"));
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->getDuration(), 60);
    EXPECT_FLOAT_EQ(action->getTimeSpeed(), 2.0f);

    ASSERT_TRUE(action->hasAnimationInfo("walk"));
    EXPECT_EQ(action->getAnimationInfo("walk").startIndex, 0); // the first of a repeated name stays
    EXPECT_EQ(action->getAnimationInfo("walk").endIndex, 30);
    ASSERT_TRUE(action->hasAnimationInfo("run"));
    EXPECT_EQ(action->getAnimationInfo("run").endIndex, 60);

    // Empty property left out; "Mystery" kept, frameless, at its byte-wise place.
    const std::vector<std::pair<int, size_t>> expected{
        {4, 1}, // ActionValue
        {3, 1}, // Alpha
        {2, 1}, // AnchorPoint
        {4, 2}, // BlendFunc
        {3, 1}, // CColor
        {3, 2}, // FrameEvent
        {9, 0}, // Mystery
        {2, 1}, // Position: the key without a point frame is skipped
        {2, 1}, // RotationSkew
        {2, 1}, // Scale
        {1, 1}, // VisibleForFrame
        {1, 1}, // ZOrder
    };
    const auto& timelines = action->getTimelines();
    // Has to stop the test on a mismatch, since the loop below indexes the timelines by the
    // expected count.
    ASSERT_EQ(timelines.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(timelines.at(i)->getActionTag(), expected[i].first) << "timeline " << i;
        EXPECT_EQ(timelines.at(i)->getFrames().size(), expected[i].second) << "timeline " << i;
    }
}

// The indexes follow the sorted property names, from 0 for ActionValue to 11 for ZOrder. Index 6,
// Mystery, is passed over because it has no frame to read.
TEST_F(ActionTimelineCacheTest, BinaryFramesCarryTheirValuesAndEasing) {
    ActionTimeline* action = cache->loadActionFromBinary(dataOf(everyFrameKind()), nameFor("all.lyb"));
    ASSERT_NE(action, nullptr);
    ASSERT_EQ(action->getTimelines().size(), 12u);

    auto* inner = frameOf<timeline::InnerActionFrame>(action, 0);
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->getInnerActionType(), 1);
    EXPECT_EQ(inner->getSingleFrameIndex(), 12);
    EXPECT_TRUE(inner->isEnterWithName());
    EXPECT_EQ(inner->getAnimationName(), "walk");

    auto* alpha = frameOf<timeline::AlphaFrame>(action, 1);
    ASSERT_NE(alpha, nullptr);
    EXPECT_EQ(alpha->getAlpha(), 44);    // 300, low byte
    EXPECT_EQ(alpha->getTweenType(), 0); // alpha frames read no easing

    auto* anchor = frameOf<timeline::AnchorPointFrame>(action, 2);
    ASSERT_NE(anchor, nullptr);
    EXPECT_EQ(anchor->getAnchorPoint(), ember::Vec2(0, 1));
    EXPECT_EQ(anchor->getTweenType(), -1);
    EXPECT_TRUE(anchor->getEasingParams().empty());

    auto* additive = frameOf<timeline::BlendFuncFrame>(action, 3, 0);
    auto* fallback = frameOf<timeline::BlendFuncFrame>(action, 3, 1);
    ASSERT_NE(additive, nullptr);
    ASSERT_NE(fallback, nullptr);
    // The extra parentheses keep the preprocessor from splitting the braced value at its comma
    // into two macro arguments.
    EXPECT_EQ(additive->getBlendFunc(), (ember::BlendFunc{770, 1}));
    EXPECT_EQ(fallback->getBlendFunc(), (ember::BlendFunc{1, 771}));
    EXPECT_EQ(fallback->getFrameIndex(), 9u);

    auto* color = frameOf<timeline::ColorFrame>(action, 4);
    ASSERT_NE(color, nullptr);
    EXPECT_EQ(color->getColor().r, 10);
    EXPECT_EQ(color->getColor().g, 20);
    EXPECT_EQ(color->getColor().b, 30);

    auto* boom = frameOf<timeline::EventFrame>(action, 5, 0);
    auto* silent = frameOf<timeline::EventFrame>(action, 5, 1);
    ASSERT_NE(boom, nullptr);
    ASSERT_NE(silent, nullptr);
    EXPECT_EQ(boom->getEvent(), "boom");
    EXPECT_EQ(silent->getEvent(), "");

    auto* position = frameOf<timeline::PositionFrame>(action, 7);
    ASSERT_NE(position, nullptr);
    EXPECT_EQ(position->getPosition(), ember::Vec2(1, 2));
    EXPECT_EQ(position->getFrameIndex(), 4u);
    EXPECT_TRUE(position->isTween());
    EXPECT_EQ(position->getTweenType(), -1);
    // An exact comparison works here: the floats are written and read back without arithmetic, so
    // no rounding enters.
    EXPECT_EQ(position->getEasingParams(), (std::vector<float>{0.1f, 0.2f, 0.3f, 0.4f}));

    auto* skew = frameOf<timeline::RotationSkewFrame>(action, 8);
    ASSERT_NE(skew, nullptr);
    EXPECT_FLOAT_EQ(skew->getSkewX(), 10);
    EXPECT_FLOAT_EQ(skew->getSkewY(), 20);

    auto* scale = frameOf<timeline::ScaleFrame>(action, 9);
    ASSERT_NE(scale, nullptr);
    EXPECT_FLOAT_EQ(scale->getScaleX(), 2);
    EXPECT_FLOAT_EQ(scale->getScaleY(), 3);
    EXPECT_EQ(scale->getFrameIndex(), 5u);

    auto* visible = frameOf<timeline::VisibleFrame>(action, 10);
    ASSERT_NE(visible, nullptr);
    EXPECT_FALSE(visible->isVisible());
    EXPECT_FALSE(visible->isTween());
    EXPECT_EQ(visible->getFrameIndex(), 2u);

    auto* zOrder = frameOf<timeline::ZOrderFrame>(action, 11);
    ASSERT_NE(zOrder, nullptr);
    EXPECT_EQ(zOrder->getZOrder(), 7);
    EXPECT_EQ(zOrder->getTweenType(), 3);
}

// loadActionFromBinary returns the cached action itself, createActionFromBinary a clone of it. The
// cached one is ordered by property, and the two Position lines keep their written order, tag 3
// before tag 1. The clone is ordered by tag, and Position3 stays ahead of Scale3 because equal
// tags keep the order they had.
TEST_F(ActionTimelineCacheTest, RequestsCloneOneCachedActionOrderedByTag) {
    Builder b;
    std::vector<Line> lines{line(b, "Scale", 3, {scaleKey(b, 0, 2, 2)}), line(b, "Position", 3, {pointKey(b, 0, 1, 1)}),
                            line(b, "Position", 1, {pointKey(b, 0, 5, 5)})};
    // No speed field: the action is frozen. The vector is written before the table opens.
    auto timelines = b.CreateVector(lines);
    LybNodeActionBuilder nodeAction(b);
    nodeAction.add_duration(10);
    nodeAction.add_timelines(timelines);
    const std::vector<uint8_t> bytes = layoutWith(b, nodeAction.Finish());
    const std::string name = nameFor("order.lyb");

    // Loading first puts the action in the cache, so both create calls below are hits.
    ActionTimeline* cached = cache->loadActionFromBinary(dataOf(bytes), name);
    ASSERT_NE(cached, nullptr);
    EXPECT_EQ(tagsAndKinds(cached->getTimelines()), (std::vector<std::string>{"Position3", "Position1", "Scale3"}));
    EXPECT_EQ(cached->getTimeSpeed(), 0.0f);

    ActionTimeline* first = cache->createActionFromBinary(dataOf(bytes), name);
    // A hit reads nothing of the data it is given.
    ActionTimeline* second = cache->createActionFromBinary(ember::Data(), name);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_NE(first, cached);
    EXPECT_EQ(cache->loadActionFromBinary(ember::Data(), name), cached);
    EXPECT_EQ(tagsAndKinds(second->getTimelines()), (std::vector<std::string>{"Position1", "Position3", "Scale3"}));
    EXPECT_EQ(second->getDuration(), 10);
    // The clones must not share timelines, because a timeline is bound to a node: running one
    // action would otherwise rebind the other.
    EXPECT_NE(first->getTimelines().at(0), second->getTimelines().at(0));

    // Storing under the name again replaces the cached action.
    ActionTimeline* replacement = ActionTimeline::create();
    replacement->setDuration(99);
    cache->storeAction(name, replacement);
    // 99 can only come from the replacement, as the action cached before it has duration 10.
    EXPECT_EQ(cache->createActionFromBinary(ember::Data(), name)->getDuration(), 99);
}

// Type 0 names a file that is looked up and replaced by its full path. Type 1 names an image
// within a sheet and is kept as written, provided the sheet's file is found. Type 2 gives an empty
// name although both files exist. A name that fails to resolve does not remove the frame, so
// frames and cases stay aligned.
TEST_F(ActionTimelineCacheTest, TextureFramesResolveByResourceType) {
    save("tex.png", {1, 2, 3});
    // The content is no usable sheet, so the type 1 case also shows that the file only has to
    // exist for the name to resolve.
    save("sheet.plist", {'<', '>'});
    struct Case {
        int type;
        const char* path;
        const char* plist;
        // A std::string rather than a literal, since the first case builds its path from the test
        // directory at run time.
        std::string expected;
    };
    const std::vector<Case> cases{
        {0, "tex.png", "", dir + "/tex.png"},
        {0, "gone.png", "", ""},
        {1, "hero_01.png", "sheet.plist", "hero_01.png"},
        {1, "hero_01.png", "nosheet.plist", ""},
        {2, "tex.png", "sheet.plist", ""},
    };
    Builder b;
    std::vector<Key> keys;
    // All keys go into one timeline with the same frame index 0. They must keep their written
    // order, because the loop at the end matches frame i to case i.
    for (const Case& c : cases) {
        auto resource = CreateLybResourceData(b, b.CreateString(c.path), b.CreateString(c.plist), c.type);
        Members m;
        m.texture = CreateLybTextureFrame(b, 0, true, resource);
        keys.push_back(key(b, m));
    }
    std::vector<Line> lines{line(b, "FileData", 1, keys)};
    // This returns a clone, so the texture names are checked after copying, not just after
    // decoding.
    ActionTimeline* action = cache->createActionFromBinary(
        dataOf(layoutWith(b, CreateLybNodeAction(b, 1, 1, b.CreateVector(lines)))), nameFor("tex.lyb"));
    ASSERT_NE(action, nullptr);
    ASSERT_EQ(action->getTimelines().size(), 1u);
    ASSERT_EQ(action->getTimelines().at(0)->getFrames().size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        auto* frame = frameOf<timeline::TextureFrame>(action, 0, i);
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame->getTextureName(), cases[i].expected) << "case " << i;
    }
}

TEST_F(ActionTimelineCacheTest, TruncatedOrGarbageBinaryGivesNullWithALog) {
    const std::vector<uint8_t> good = everyFrameKind();
    // The half buffer still has its root table near the front, but offsets in it lead past the
    // cut. In the second, 0xeeeeeeee as root offset points far beyond 64 bytes. The third is
    // shorter than the four bytes a root offset takes.
    const std::vector<std::vector<uint8_t>> bad{
        std::vector<uint8_t>(good.begin(), good.begin() + good.size() / 2),
        std::vector<uint8_t>(64, 0xee),
        std::vector<uint8_t>(3, 0),
    };
    for (size_t i = 0; i < bad.size(); ++i) {
        // Each case needs a name of its own: the good load that closes the round stays cached, and
        // a later round under the same name would be a hit and never look at its bad bytes.
        const std::string name = nameFor("bad" + std::to_string(i) + ".lyb");
        // GoogleTest allows one stderr capture at a time, so each one must be read back before the
        // next begins.
        testing::internal::CaptureStderr();
        ActionTimeline* action = cache->createActionFromBinary(dataOf(bad[i]), name);
        const std::string out = testing::internal::GetCapturedStderr();
        EXPECT_EQ(action, nullptr) << "case " << i;
        EXPECT_NE(out.find("not a valid binary layout"), std::string::npos) << "case " << i;
        // A failure is not cached: good data under the same name loads.
        EXPECT_NE(cache->createActionFromBinary(dataOf(good), name), nullptr) << "case " << i;
    }
    // Empty data is a failure only on a miss, and it is logged with a message of its own. On a
    // hit, as in the cloning test above, it is accepted.
    testing::internal::CaptureStderr();
    EXPECT_EQ(cache->createActionFromBinary(ember::Data(), nameFor("empty.lyb")), nullptr);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("has no data"), std::string::npos);
}

// There is no expectation in the loop: the test passes when every call returns, and a memory
// checker reports a stray read. It calls the decoder directly with no name, so no result can be
// stored under one.
TEST_F(ActionTimelineCacheTest, EveryCorruptedByteIsSafe) {
    const std::vector<uint8_t> good = everyFrameKind();
    // One capture around the whole loop keeps the rejection logs out of the test output; the text
    // is then thrown away.
    testing::internal::CaptureStderr();
    for (size_t i = 0; i < good.size(); ++i) {
        std::vector<uint8_t> bytes = good;
        // XOR with a nonzero mask changes the byte whatever its value: 0x00 becomes 0xa5 and 0xff
        // becomes 0x5a.
        bytes[i] ^= 0xa5;
        // Either rejected or decoded, never read out of bounds.
        cache->buildActionFromBinary(bytes.data(), bytes.size());
    }
    testing::internal::GetCapturedStderr();
}

// The first text lists two timelines and the action still has none. A missing action object, a
// null duration and a speed given as text all fall back to duration 0 and speed 1. This differs
// from the binary format, where a missing speed gives 0.
TEST_F(ActionTimelineCacheTest, JsonActionTakesDurationAndSpeedOnly) {
    struct Case {
        const char* text;
        int duration;
        float speed;
    };
    const std::vector<Case> cases{
        {R"({"action":{"duration":40,"speed":0.5,"timelines":[{"frameType":"PositionFrame","actionTag":3,
            "frames":[{"frameIndex":0,"tween":true}]},{"actionTag":4}]}})",
         40, 0.5f},
        {R"({"nodeTree":{}})", 0, 1.0f},
        {R"({"action":{"duration":null,"speed":"fast"}})", 0, 1.0f},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const std::string name = nameFor("case" + std::to_string(i) + ".json");
        testing_support::recordFuzzSeed("TimelineJsonFuzz", std::string(cases[i].text));
        ActionTimeline* action = cache->createActionFromJson(name, cases[i].text);
        ASSERT_NE(action, nullptr) << "case " << i;
        EXPECT_EQ(action->getDuration(), cases[i].duration) << "case " << i;
        EXPECT_FLOAT_EQ(action->getTimeSpeed(), cases[i].speed) << "case " << i;
        EXPECT_TRUE(action->getTimelines().empty()) << "case " << i;
        // Cached: a second request ignores its text and still gets its own action.
        ActionTimeline* again = cache->createActionFromJson(name, "not json");
        ASSERT_NE(again, nullptr);
        EXPECT_NE(again, action);
        EXPECT_EQ(again->getDuration(), cases[i].duration);
    }
}

TEST_F(ActionTimelineCacheTest, MalformedJsonGivesNullWithALog) {
    // A text cut off in the middle, an empty one, and a list with a gap between its commas. The
    // text also goes into the cache name, so the three cases never share an entry.
    for (const char* text : {"{\"action\": {\"duration\": 4", "", "[1,,2]"}) {
        testing::internal::CaptureStderr();
        testing_support::recordFuzzSeed("TimelineJsonFuzz", std::string(text));
        ActionTimeline* action = cache->createActionFromJson(nameFor(std::string("bad") + text + ".json"), text);
        const std::string out = testing::internal::GetCapturedStderr();
        EXPECT_EQ(action, nullptr) << text;
        EXPECT_NE(out.find("is not valid JSON"), std::string::npos) << text;
    }
}

// The extension is what follows the last dot, so "a.b.lyb" counts as binary.
TEST_F(ActionTimelineCacheTest, LoaderPicksTheTimelineFormatByExtension) {
    Builder b;
    const std::vector<uint8_t> bytes = layoutWith(b, CreateLybNodeAction(b, 12, 1.0f));
    const std::string json = R"({"action":{"duration":7}})";
    ember::Data text;
    text.copy(reinterpret_cast<const unsigned char*>(json.data()), static_cast<ssize_t>(json.size()));

    ActionTimeline* binary = loader->createTimeline(dataOf(bytes), nameFor("a.b.lyb"));
    ASSERT_NE(binary, nullptr);
    EXPECT_EQ(binary->getDuration(), 12);
    ActionTimeline* fromJson = loader->createTimeline(text, nameFor("a.ExportJson"));
    ASSERT_NE(fromJson, nullptr);
    EXPECT_EQ(fromJson->getDuration(), 7);
    // The bytes are the ones that loaded above, so the null comes from the name alone: "LYB" fails
    // on letter case, and the next name has no dot and therefore no extension.
    EXPECT_EQ(loader->createTimeline(dataOf(bytes), nameFor("a.LYB")), nullptr);
    EXPECT_EQ(loader->createTimeline(dataOf(bytes), nameFor("lyb")), nullptr);
}

// A project node loads a second layout from its own file and binds that layout's action to the
// nested subtree. The action carries the tag of the project node, which is how the test finds it,
// and waits at frame 0 until it is told to play.
TEST_F(ActionTimelineCacheTest, NestedLayoutHoldsItsAnimationAtFrameZero) {
    const std::string innerFile = nameFor("inner.lyb");
    {
        Builder b;
        Common moving = named("moving");
        // Action tag 5 is the link between this node and the two timelines below. The node's own
        // position is (0, 0), so the (10, 20) seen after loading must have been set by the key at
        // frame 0.
        moving.actionTag = 5;
        moving.position = LybVec2(0, 0);
        auto root = plain(b, "innerRoot", {node(b, "Node", asTable(common(b, moving)))});
        Members alpha0, alpha30;
        alpha0.integer = CreateLybIntFrame(b, 0, true, 128);
        alpha30.integer = CreateLybIntFrame(b, 30, true, 255);
        std::vector<Line> lines{line(b, "Position", 5, {pointKey(b, 0, 10, 20), pointKey(b, 30, 50, 60)}),
                                line(b, "Alpha", 5, {key(b, alpha0), key(b, alpha30)})};
        save(innerFile, layoutWith(b, CreateLybNodeAction(b, 30, 1.0f, b.CreateVector(lines)), {}, root));
    }
    // A new builder for the outer layout, since the inner one is already finished. The inner file
    // has to be saved before load() runs, because the outer layout refers to it by name.
    Builder b;
    Common outer = named("nested");
    outer.tag = 42;
    auto fast = CreateLybProjectNodeOptions(b, common(b, outer), b.CreateString(innerFile), 0.5f);
    Common missingOptions = named("missing");
    missingOptions.tag = 43;
    // This file does not exist. The options are otherwise like the ones above, so any difference
    // between the two nodes comes from the missing file.
    auto missing = CreateLybProjectNodeOptions(b, common(b, missingOptions), b.CreateString("gone.lyb"), 0.5f);
    auto bytes =
        finish(b, plain(b, "root", {node(b, "ProjectNode", asTable(fast)), node(b, "ProjectNode", asTable(missing))}));
    Node* root = load(bytes);
    ASSERT_NE(root, nullptr);
    scene->addChild(root);

    Node* nested = root->getChildByName("nested");
    ASSERT_NE(nested, nullptr);
    Node* moving = nested->getChildByName("moving");
    ASSERT_NE(moving, nullptr);
    auto* action = dynamic_cast<ActionTimeline*>(nested->getActionByTag(42));
    ASSERT_NE(action, nullptr);
    // 0.5 comes from the project node's options and replaces the speed 1.0 stored in the inner
    // file.
    EXPECT_FLOAT_EQ(action->getTimeSpeed(), 0.5f);
    EXPECT_FALSE(action->isPlaying());
    EXPECT_EQ(action->getCurrentFrame(), 0);
    EXPECT_EQ(moving->getPosition(), ember::Vec2(10, 20));
    EXPECT_EQ(moving->getOpacity(), 128);

    // Paused: frames pass and nothing moves.
    for (int i = 0; i < 5; ++i) frame();
    EXPECT_EQ(moving->getPosition(), ember::Vec2(10, 20));

    // Bound to the nested subtree: the game can play it.
    action->gotoFrameAndPause(30);
    // Frame 30 is the second position key, so the node takes that key's value as it stands.
    EXPECT_EQ(moving->getPosition(), ember::Vec2(50, 60));

    // A nested file that cannot be found costs only the content: the node is still created under
    // its name, without an action.
    Node* stand = root->getChildByName("missing");
    ASSERT_NE(stand, nullptr);
    EXPECT_EQ(stand->getActionByTag(43), nullptr);
}
