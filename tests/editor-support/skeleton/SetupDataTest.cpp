/*
 * Exercises the setup records without posing a skeleton: lookups by name, defaults and string
 * copies, skin entries, and release through an attachment loader. The builder does not free its
 * data, so each test that uses it ends by disposing the data itself. The disposal tests rely on
 * callbacks that count, with a loader and timelines made for that purpose. The loader has to
 * outlive the data, because the attachments point back to it.
 */
#include <gtest/gtest.h>

#include "SkeletonFixtures.h"
#include "ember/editor-support/skeleton/Animation.h"
#include "ember/editor-support/skeleton/AttachmentLoader.h"
#include "ember/editor-support/skeleton/BoundingBoxAttachment.h"
#include "ember/editor-support/skeleton/Event.h"
#include "ember/editor-support/skeleton/EventData.h"
#include "ember/editor-support/skeleton/MeshAttachment.h"
#include "ember/editor-support/skeleton/RegionAttachment.h"

namespace {

using skeltest::DataBuilder;

// Each kind of record has its own list and its own lookup. Index lookups return -1 on a miss,
// pointer lookups return null.
TEST(SkelSetupData, LookupsAreCaseSensitiveFirstMatchAndMissReturnsNone) {
    DataBuilder build;
    build.bone("root", nullptr);
    build.bone("arm", "root");
    build.bone("arm", "root"); // a duplicate name resolves to the first
    build.slot("body", "root");
    build.skin("default");
    // The builder has no helper for events and animations, so they are appended straight to the
    // data's lists.
    skeltest::append(build.data->events, build.data->eventsCount, skel::EventData::create("step"));
    skeltest::append(build.data->animations, build.data->animationsCount, skel::Animation::create("walk", 0));
    build.ik("reach", 0, {"arm"}, "root");
    build.transform("follow", 1, {"arm"}, "root");
    build.slot("rope", "root");
    build.path("along", 2, {"arm"}, "rope");
    skel::SkeletonData* data = build.data;

    // Bones 1 and 2 are both called "arm"; the search stops at the first.
    EXPECT_EQ(skel::SkeletonData::findBoneIndex(data, "arm"), 1);
    EXPECT_EQ(skel::SkeletonData::findBone(data, "arm"), data->bones[1]);
    EXPECT_EQ(skel::SkeletonData::findSlotIndex(data, "rope"), 1);
    EXPECT_EQ(skel::SkeletonData::findSlot(data, "body"), data->slots[0]);
    EXPECT_EQ(skel::SkeletonData::findSkin(data, "default"), data->defaultSkin);
    EXPECT_EQ(skel::SkeletonData::findEvent(data, "step"), data->events[0]);
    EXPECT_EQ(skel::SkeletonData::findAnimation(data, "walk"), data->animations[0]);
    EXPECT_EQ(skel::SkeletonData::findIkConstraint(data, "reach"), data->ikConstraints[0]);
    EXPECT_EQ(skel::SkeletonData::findTransformConstraint(data, "follow"), data->transformConstraints[0]);
    EXPECT_EQ(skel::SkeletonData::findPathConstraint(data, "along"), data->pathConstraints[0]);

    EXPECT_EQ(skel::SkeletonData::findBoneIndex(data, "leg"), -1);
    EXPECT_EQ(skel::SkeletonData::findSlotIndex(data, "Body"), -1);
    EXPECT_EQ(skel::SkeletonData::findSkin(data, "Default"), nullptr);
    // A null name is a plain miss, not an error.
    EXPECT_EQ(skel::SkeletonData::findBone(data, nullptr), nullptr);
    EXPECT_EQ(skel::SkeletonData::findEvent(data, "Step"), nullptr);
    EXPECT_EQ(skel::SkeletonData::findAnimation(data, "run"), nullptr);
    // "follow" does exist, but as a transform constraint, so the IK lookup must not find it.
    EXPECT_EQ(skel::SkeletonData::findIkConstraint(data, "follow"), nullptr);
    skel::SkeletonData::dispose(data);
}

// The records are made without a SkeletonData, so each one is disposed by hand, users before what
// they point to: the slot before its bone, the event before its data.
TEST(SkelSetupData, RecordDefaultsAndOwnedCopies) {
    // An array rather than a literal, because the test overwrites its first letter after the
    // record has been created.
    char name[] = "hand";
    // The index is stored as given; here 3 is accepted with no list of bones behind it.
    skel::BoneData* bone = skel::BoneData::create(3, name, nullptr);
    name[0] = 'b'; // the record holds its own copy
    EXPECT_STREQ(bone->name, "hand");
    EXPECT_EQ(bone->index, 3);
    EXPECT_EQ(bone->scaleX, 1);
    EXPECT_EQ(bone->scaleY, 1);
    EXPECT_EQ(bone->transformMode, skel::TransformMode::NORMAL);

    skel::SlotData* slot = skel::SlotData::create(0, "slot", bone);
    EXPECT_EQ(slot->color.r, 1);
    EXPECT_EQ(slot->color.a, 1);
    EXPECT_EQ(slot->darkColor, nullptr);
    EXPECT_EQ(slot->blendMode, skel::BlendMode::NORMAL);
    skel::SlotData::setAttachmentName(slot, "first");
    // Setting a name again replaces the earlier one, and null removes it, leaving the slot without
    // a setup attachment.
    skel::SlotData::setAttachmentName(slot, "second");
    EXPECT_STREQ(slot->attachmentName, "second");
    skel::SlotData::setAttachmentName(slot, nullptr);
    EXPECT_EQ(slot->attachmentName, nullptr);
    // Attached just before the dispose, so that the release runs with a dark colour present. The
    // test does not free the colour itself.
    slot->darkColor = skel::Color::create();
    skel::SlotData::dispose(slot);

    skel::IkConstraintData* ik = skel::IkConstraintData::create("ik");
    EXPECT_EQ(ik->bendDirection, 1);
    EXPECT_EQ(ik->mix, 1);
    skel::IkConstraintData::dispose(ik);

    skel::EventData* eventData = skel::EventData::create("hit");
    eventData->stringValue = skel::skelStrdup("boom", "test", __LINE__);
    skel::Event* event = skel::Event::create(0.5f, eventData);
    EXPECT_EQ(event->data, eventData);
    EXPECT_EQ(event->time, 0.5f);
    // The event carries its own string next to the one in its data, so each dispose has a separate
    // block to release.
    event->stringValue = skel::skelStrdup("bang", "test", __LINE__);
    skel::Event::dispose(event);
    skel::EventData::dispose(eventData);
    skel::BoneData::dispose(bone);
}

// All three attachments are named "box", so only the pointers show which entry was found. An entry
// is identified by slot index and key together.
TEST(SkelSkin, NewestEntryWinsAndLookupMatchesSlotAndKey) {
    skel::Skin* skin = skel::Skin::create("default");
    skel::Attachment* first = skel::BoundingBoxAttachment::create("box");
    skel::Attachment* second = skel::BoundingBoxAttachment::create("box");
    skel::Attachment* other = skel::BoundingBoxAttachment::create("box");
    skel::Skin::addAttachment(skin, 0, "box", first);
    // Same slot and key as the first entry: it hides that one from lookups without removing it,
    // and the skin still owns both.
    skel::Skin::addAttachment(skin, 0, "box", second);
    skel::Skin::addAttachment(skin, 1, "box", other);
    EXPECT_EQ(skel::Skin::getAttachment(skin, 0, "box"), second);
    EXPECT_EQ(skel::Skin::getAttachment(skin, 1, "box"), other);
    EXPECT_EQ(skel::Skin::getAttachment(skin, 2, "box"), nullptr);
    EXPECT_EQ(skel::Skin::getAttachment(skin, 0, "Box"), nullptr);
    skel::Skin::dispose(skin); // disposes all three attachments
}

// A loader that only counts the engine data it is asked to release.
struct CountingLoader {
    // Must stay the first member: the callbacks receive a pointer to the base and cast it back to
    // the whole struct.
    skel::AttachmentLoader base;
    // Starts at 0 because the struct is allocated with skelCalloc; nothing else sets it.
    int released;
};

// Called with the loader that the attachment names, so the count shows how many attachments
// reached this loader. The attachment itself is not touched.
void releaseAttachment(skel::AttachmentLoader* loader, skel::Attachment*) {
    ++reinterpret_cast<CountingLoader*>(loader)->released;
}
void disposeCountingLoader(skel::AttachmentLoader* loader) { skel::AttachmentLoader::deinit(loader); }
// Always returning null without an error lets a test see what createAttachment does to the error
// texts on its own.
skel::Attachment* createNothing(skel::AttachmentLoader*, skel::Skin*, skel::AttachmentType, const char*, const char*) {
    return nullptr;
}

// A timeline kind that only records its disposal.
int disposedTimelines = 0;
// Frees the timeline block itself after deinit, so it must only be given timelines allocated by
// the runtime allocator.
void disposeTestTimeline(skel::Timeline* timeline) {
    ++disposedTimelines;
    skel::Timeline::deinit(timeline);
    skel::skelFree(timeline);
}

// Follows one dispose call from the skeleton data through both skins and the animation down to the
// callbacks.
TEST(SkelSetupData, DisposeReleasesConfiguredAttachmentsOnceEachAndAnimations) {
    CountingLoader* loader =
        static_cast<CountingLoader*>(skel::skelCalloc(1, sizeof(CountingLoader), "test", __LINE__));
    // The null stands for the configure step. The test skips it and sets attachmentLoader on the
    // attachments by hand.
    skel::AttachmentLoader::init(&loader->base, disposeCountingLoader, createNothing, nullptr, releaseAttachment);

    DataBuilder build;
    build.bone("root", nullptr);
    build.slot("body", "root");
    skel::Skin* skin = build.skin("default");
    skel::Skin* extra = build.skin("armour");
    skel::RegionAttachment* region = skel::RegionAttachment::create("head");
    region->path = skel::skelStrdup("head.png", "test", __LINE__);
    region->attachmentLoader = &loader->base;
    skel::MeshAttachment* mesh = skel::MeshAttachment::create("cape");
    mesh->attachmentLoader = &loader->base;
    // Three points with two coordinates each, which is why verticesCount is 6 and not 3.
    mesh->vertices = skeltest::copyFloats({0, 0, 1, 0, 1, 1});
    mesh->verticesCount = 6;
    skel::MeshAttachment* linked = skel::MeshAttachment::create("cape2");
    linked->attachmentLoader = &loader->base;
    // The linked mesh refers to the other mesh and sits in a different skin, so the release has to
    // cope with both in one pass and report each only once.
    skel::MeshAttachment::setParentMesh(linked, mesh);
    skel::Skin::addAttachment(skin, 0, "head", region);
    skel::Skin::addAttachment(skin, 0, "cape", mesh);
    skel::Skin::addAttachment(extra, 0, "cape", linked);
    skel::Skin::addAttachment(extra, 0, "box", skel::BoundingBoxAttachment::create("box")); // not configured

    // Creates room for exactly two timelines; the loop below has to fill both places.
    skel::Animation* animation = skel::Animation::create("walk", 2);
    for (int i = 0; i < 2; ++i) {
        skel::Timeline* timeline = static_cast<skel::Timeline*>(skel::skelCalloc(1, sizeof(skel::Timeline), "test", 1));
        // The type is arbitrary, and the last two operations are null because the animation is
        // never applied, only disposed.
        skel::Timeline::init(timeline, skel::TimelineType::ROTATE, disposeTestTimeline, nullptr, nullptr);
        animation->timelines[i] = timeline;
    }
    skeltest::append(build.data->animations, build.data->animationsCount, animation);
    build.data->version = skel::skelStrdup("3.6.53", "test", 1);
    build.data->hash = skel::skelStrdup("abc", "test", 1);

    disposedTimelines = 0;
    skel::SkeletonData::dispose(build.data);
    // The region, the mesh and the linked mesh count, 3 in all. The box has no loader and is not
    // reported. Read before the loader is disposed, as the counter lives inside it.
    EXPECT_EQ(loader->released, 3);
    EXPECT_EQ(disposedTimelines, 2);
    skel::AttachmentLoader::dispose(&loader->base);
}

TEST(SkelAttachmentLoader, CreateClearsErrorsAndUnknownTypeIsReported) {
    CountingLoader* loader =
        static_cast<CountingLoader*>(skel::skelCalloc(1, sizeof(CountingLoader), "test", __LINE__));
    skel::AttachmentLoader::init(&loader->base, disposeCountingLoader, createNothing, nullptr, nullptr);
    // 9 is cast to the enum to play a type the loader does not know; its number comes back as text
    // in the second error.
    skel::AttachmentLoader::setUnknownTypeError(&loader->base, static_cast<skel::AttachmentType>(9));
    EXPECT_STREQ(loader->base.error1, "Unknown attachment type: ");
    EXPECT_STREQ(loader->base.error2, "9");
    // The null result comes from createNothing. The errors left from the line above must be gone
    // afterwards, so that an old failure is not taken for one of this call.
    EXPECT_EQ(skel::AttachmentLoader::createAttachment(&loader->base, nullptr, skel::AttachmentType::REGION, "a", "a"),
              nullptr);
    EXPECT_EQ(loader->base.error1, nullptr);
    EXPECT_EQ(loader->base.error2, nullptr);
    // Optional operations that are not set do nothing.
    skel::AttachmentLoader::configureAttachment(&loader->base, nullptr);
    skel::AttachmentLoader::disposeAttachment(&loader->base, nullptr);
    skel::AttachmentLoader::dispose(&loader->base);
}

} // namespace
