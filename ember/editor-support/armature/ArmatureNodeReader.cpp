/*
 * Writes an armature node from a layout's XML into a FlatBuffers option table, checks such a
 * table, and builds a live armature from it. The table is handled through the slot numbers below
 * instead of generated accessors, so writer, reader and verifier must agree on slots and defaults.
 * One shared reader object does all of this, and a static initialiser offers it to the layout
 * loader. Loading passes the data file to ArmatureDataManager first, then initialises the
 * armature, then starts its movement.
 */
#include "ember/editor-support/armature/ArmatureNodeReader.h"

#include <flatbuffers/flatbuffers.h>
#include <tinyxml2.h>

#include <cstring>
#include <new>

#include "ember/core/ObjectFactory.h"
#include "ember/editor-support/armature/Armature.h"
#include "ember/editor-support/armature/ArmatureAnimation.h"
#include "ember/editor-support/armature/ArmatureDataManager.h"
#include "ember/editor-support/layout-loader/LayoutReaderTable.h"
#include "ember/editor-support/layout-loader/NodeReader.h"
#include "ember/editor-support/layout-loader/schema/NodeOptions_generated.h"
#include "ember/platform/FileUtils.h"

namespace {

ArmatureNodeReader* s_reader = nullptr;

// Field slots of the option table.
enum : flatbuffers::voffset_t {
    // A slot is an offset into the table's vtable: 4 bytes of header, then 2 bytes per field, so
    // field 3 sits at 4 + 3 * 2 = 10. Changing a number makes data already written unreadable.
    kNodeOptions = 4,
    kFileData = 6,
    kLoop = 8,
    kAutoPlay = 10,
    kMovementName = 12,
};

// Gives null if the table has no data file entry.
const studio::LybResourceData* fileDataOf(const flatbuffers::Table* options) {
    return options->GetPointer<const studio::LybResourceData*>(kFileData);
}

} // namespace

ArmatureNodeReader* ArmatureNodeReader::getInstance() {
    if (!s_reader) s_reader = new (std::nothrow) ArmatureNodeReader();
    return s_reader;
}

ember::Ref* ArmatureNodeReader::createInstance() { return getInstance(); }

namespace {

// Linking this library in gives the layout loader the reader it names.
const bool s_provided = ember::LayoutReaderTable::provide("ArmatureNodeReader", &ArmatureNodeReader::createInstance);

} // namespace

void ArmatureNodeReader::registerReader() {
    (void)s_provided;
    // ClassInfo is built as a temporary, so the registration is a side effect of constructing it.
    // It takes place only when provide returns true.
    if (ember::LayoutReaderTable::provide("ArmatureNodeReader", &ArmatureNodeReader::createInstance))
        ember::ObjectFactory::ClassInfo("ArmatureNodeReader", &ArmatureNodeReader::createInstance);
}

// Takes the part between the last separator and the last dot: "skeletons/hero.v2.json" gives
// "hero.v2". A dot that belongs to a folder is ignored, so "data.1/hero" gives "hero": the dot at
// 4 lies before the start at 7.
std::string ArmatureNodeReader::armatureNameFromPath(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    const size_t start = slash == std::string::npos ? 0 : slash + 1;
    const size_t dot = path.rfind('.');
    const size_t end = dot == std::string::npos || dot < start ? path.size() : dot;
    return path.substr(start, end - start);
}

flatbuffers::Offset<flatbuffers::Table> ArmatureNodeReader::createOptionsWithFlatBuffers(
    const tinyxml2::XMLElement* objectData, flatbuffers::FlatBufferBuilder* builder) {
    // Nested tables and strings must be complete before StartTable, because a FlatBufferBuilder
    // cannot build one object inside another. That is why the offsets are collected first.
    auto nodeOptions = studio::NodeReader::getInstance()->createOptionsWithFlatBuffers(objectData, builder);

    // An attribute missing from the XML means false, whereas a field missing from the finished
    // table reads as true.
    bool loop = false, autoPlay = false;
    std::string movementName, path;
    for (auto* attribute = objectData->FirstAttribute(); attribute; attribute = attribute->Next()) {
        // Only the exact text "True" counts; "true" or "1" gives false.
        if (std::strcmp(attribute->Name(), "IsLoop") == 0)
            loop = std::strcmp(attribute->Value(), "True") == 0;
        else if (std::strcmp(attribute->Name(), "IsAutoPlay") == 0)
            autoPlay = std::strcmp(attribute->Value(), "True") == 0;
        else if (std::strcmp(attribute->Name(), "CurrentAnimationName") == 0)
            movementName = attribute->Value();
    }
    // With several FileData children, the last one that has a Path wins.
    for (auto* child = objectData->FirstChildElement("FileData"); child; child = child->NextSiblingElement("FileData"))
        if (const char* value = child->Attribute("Path")) path = value;

    auto pathOffset = builder->CreateString(path);
    auto fileData = studio::CreateLybResourceData(*builder, pathOffset, 0, 0);
    auto nameOffset = builder->CreateString(movementName);
    const flatbuffers::uoffset_t start = builder->StartTable();
    builder->AddOffset(kNodeOptions, nodeOptions);
    builder->AddOffset(kFileData, fileData);
    // The last argument is the default. A value of 1 equals it and is normally left out of the
    // table, while 0 is stored. The reader must pass the same default to GetField, or omitted
    // values would change their meaning.
    builder->AddElement<uint8_t>(kLoop, loop ? 1 : 0, 1);
    builder->AddElement<uint8_t>(kAutoPlay, autoPlay ? 1 : 0, 1);
    builder->AddOffset(kMovementName, nameOffset);
    return flatbuffers::Offset<flatbuffers::Table>(builder->EndTable(start));
}

void ArmatureNodeReader::setPropsWithFlatBuffers(ember::Node* node, const flatbuffers::Table* options) {
    auto* armature = dynamic_cast<studio::Armature*>(node);
    if (!armature || !options) return;
    const studio::LybResourceData* file = fileDataOf(options);
    const std::string path = file && file->path() ? file->path()->str() : std::string();
    auto* files = ember::FileUtils::getInstance();
    // With no usable file the armature stays as it was created, and no movement is played.
    if (path.empty() || !files->isFileExist(path)) return;

    const std::string fullPath = files->fullPathForFilename(path);
    const size_t slash = fullPath.rfind('/');
    // For "/data/hero/hero.json" this adds "/data/hero" as a search path, before the file itself
    // is loaded. A path without a slash is added whole.
    files->addSearchPath(slash == std::string::npos ? fullPath : fullPath.substr(0, slash), false);
    studio::ArmatureDataManager::getInstance()->addArmatureFileInfo(fullPath);
    // init gets the file's base name, so renaming a data file changes which armature is asked for.
    // The file goes to the manager first so that its data can be there by now.
    armature->init(armatureNameFromPath(path));

    const auto* name = options->GetPointer<const flatbuffers::String*>(kMovementName);
    const std::string movement = name ? name->str() : std::string();
    if (movement.empty()) return;
    const bool loop = options->GetField<uint8_t>(kLoop, 1) != 0;
    if (options->GetField<uint8_t>(kAutoPlay, 1) != 0) {
        armature->getAnimation()->play(movement, -1, loop ? 1 : 0);
    } else {
        // Without auto-play the movement is still started and then held at frame 0, which selects
        // it without letting it run. The loop option has no effect on this path.
        armature->getAnimation()->play(movement, -1, -1);
        armature->getAnimation()->pauseAtFrame(0);
    }
}

ember::Node* ArmatureNodeReader::createNodeWithFlatBuffers(const flatbuffers::Table* options) {
    studio::Armature* armature = studio::Armature::create();
    // Null options still yield a plain armature; a failed creation yields null.
    if (!armature || !options) return armature;
    setPropsWithFlatBuffers(armature, options);
    // The common options come last, so they act on an armature that has already been through init.
    // They are applied even if the data file was not found.
    studio::NodeReader::getInstance()->setPropsWithFlatBuffers(
        armature, options->GetPointer<const flatbuffers::Table*>(kNodeOptions));
    return armature;
}

bool ArmatureNodeReader::verifyOptions(flatbuffers::Verifier& verifier, const flatbuffers::Table* options) const {
    // Checks the vtable before any field is looked up through it. It pairs with EndTable at the
    // end of the chain below.
    if (!options->VerifyTableStart(verifier)) return false;
    const auto* nodeOptions = options->GetPointer<const studio::LybWidgetOptions*>(kNodeOptions);
    const auto* name = options->GetPointer<const flatbuffers::String*>(kMovementName);
    // An absent field passes; a present one must have both its offset and its target inside the
    // buffer. The chain stops at the first failure.
    return options->VerifyOffset(verifier, kNodeOptions) && verifier.VerifyTable(nodeOptions) &&
           options->VerifyOffset(verifier, kFileData) && verifier.VerifyTable(fileDataOf(options)) &&
           options->VerifyField<uint8_t>(verifier, kLoop, 1) && options->VerifyField<uint8_t>(verifier, kAutoPlay, 1) &&
           options->VerifyOffset(verifier, kMovementName) && verifier.VerifyString(name) && verifier.EndTable();
}
