/*
 * Converts a sprite's editor XML into a LybSpriteOptions table and builds a Sprite from such a
 * table. The writer gathers the image reference and blend factors from child elements and leaves
 * the common node properties to NodeReader. The setter applies those node properties first, then
 * the image, the blend function, and last the colour and flips, which it takes from the node
 * options. Creating a node is just making an empty sprite and running the setter on it.
 */
#include "ember/editor-support/layout-loader/SpriteReader.h"

#include <tinyxml2.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "ember/editor-support/layout-loader/LayoutXmlConverter.h"
#include "ember/editor-support/layout-loader/NodeReader.h"
#include "ember/editor-support/layout-loader/schema/ReaderOptions_generated.h"
#include "ember/platform/FileUtils.h"
#include "ember/scene/Sprite.h"
#include "ember/scene/SpriteFrameCache.h"

namespace studio {

// Created on first use and shared afterwards; a failed allocation returns null and is tried again
// on the next call.
SpriteReader* SpriteReader::getInstance() {
    static SpriteReader* s_instance = nullptr;
    if (!s_instance) s_instance = new (std::nothrow) SpriteReader();
    return s_instance;
}

ember::Ref* SpriteReader::createInstance() { return getInstance(); }

// The comparison is exact and case-sensitive, so "normal" gives 1.
int SpriteReader::parseResourceType(const std::string& typeName) {
    return (typeName == "Normal" || typeName == "Default") ? 0 : 1;
}

flatbuffers::Offset<flatbuffers::Table> SpriteReader::createOptionsWithFlatBuffers(
    const tinyxml2::XMLElement* objectData, flatbuffers::FlatBufferBuilder* builder) {
    // NodeReader writes its table into the same builder, so it has to be finished before the
    // sprite's table is started.
    auto nodeOptions = NodeReader::getInstance()->createOptionsWithFlatBuffers(objectData, builder);

    std::string path, plist;
    int resourceType = 0;
    // These stand when the XML has no BlendFunc element. Each factor is replaced on its own, so an
    // element with just Src="770" stores 770 and 771.
    int src = 1, dst = 771; // GL_ONE, GL_ONE_MINUS_SRC_ALPHA

    for (auto* child = objectData->FirstChildElement(); child; child = child->NextSiblingElement()) {
        const std::string element = child->Name();
        if (element == "FileData") {
            for (auto* attribute = child->FirstAttribute(); attribute; attribute = attribute->Next()) {
                const std::string key = attribute->Name();
                if (key == "Path")
                    path = attribute->Value();
                else if (key == "Plist")
                    plist = attribute->Value();
                else if (key == "Type")
                    resourceType = parseResourceType(attribute->Value());
            }
            // Runs after all attributes are read, since the type and the sheet name may come in
            // either order.
            recordSpriteSheet(builder, resourceType, plist);
        } else if (element == "BlendFunc") {
            for (auto* attribute = child->FirstAttribute(); attribute; attribute = attribute->Next()) {
                if (std::strcmp(attribute->Name(), "Src") == 0)
                    src = std::atoi(attribute->Value());
                else if (std::strcmp(attribute->Name(), "Dst") == 0)
                    dst = std::atoi(attribute->Value());
            }
        }
    }

    // Without a FileData element these are empty strings, and the setter then loads no image.
    auto pathOffset = builder->CreateString(path);
    auto plistOffset = builder->CreateString(plist);
    auto fileNameData = CreateLybResourceData(*builder, pathOffset, plistOffset, resourceType);
    // A struct, not a table: it is copied inline into the options, which is why its address is
    // passed and no offset is needed.
    const LybBlendFunc blendFunc(src, dst);
    auto options = CreateLybSpriteOptions(*builder, flatbuffers::Offset<LybWidgetOptions>(nodeOptions.o), fileNameData,
                                          &blendFunc);
    return flatbuffers::Offset<flatbuffers::Table>(options.o);
}

// Does nothing if the node is not a Sprite or the options are null. The table's type is not
// checked, so it must be a LybSpriteOptions.
void SpriteReader::setPropsWithFlatBuffers(ember::Node* node, const flatbuffers::Table* spriteOptions) {
    auto* sprite = dynamic_cast<ember::Sprite*>(node);
    auto* options = reinterpret_cast<const LybSpriteOptions*>(spriteOptions);
    if (!sprite || !options) return;

    const LybWidgetOptions* nodeOptions = options->nodeOptions();
    NodeReader::getInstance()->setPropsWithFlatBuffers(sprite,
                                                       reinterpret_cast<const flatbuffers::Table*>(nodeOptions));

    // A table without the resource or its path loads nothing.
    const LybResourceData* file = options->fileNameData();
    const std::string path = (file && file->path()) ? file->path()->str() : std::string();
    if (!path.empty()) {
        // A local name is not looked up among the frames: the sprite stays empty then.
        if (file->resourceType() == 0) {
            if (ember::FileUtils::getInstance()->isFileExist(path)) sprite->setTexture(path);
        } else if (file->resourceType() == 1) {
            // The frame has to be in the cache already; a name that is not found leaves the
            // sprite's image alone.
            if (ember::SpriteFrame* frame = ember::SpriteFrameCache::getInstance()->getSpriteFrameByName(path))
                sprite->setSpriteFrame(frame);
        }
    }

    // Comes after the image, so the stored factors stand whatever loading the image did to them. A
    // table without them keeps the sprite's own.
    if (const LybBlendFunc* blend = options->blendFunc())
        sprite->setBlendFunc(
            ember::BlendFunc{static_cast<uint32_t>(blend->src()), static_cast<uint32_t>(blend->dst())});

    // Colour and flips live in the node options, so there is nothing left to do without them.
    if (!nodeOptions) return;
    if (const LybColor* color = nodeOptions->color()) {
        // Only values that differ from opaque white are applied. A stored (255, 255, 0) with alpha
        // 255 sets the colour but makes no opacity call.
        if (color->a() != 255) sprite->setOpacity(color->a());
        if (color->r() != 255 || color->g() != 255 || color->b() != 255)
            sprite->setColor(ember::Color3B(color->r(), color->g(), color->b()));
    }
    // The flags only switch flipping on; a false flag leaves the sprite's current state.
    if (nodeOptions->flipX()) sprite->setFlippedX(true);
    if (nodeOptions->flipY()) sprite->setFlippedY(true);
}

ember::Node* SpriteReader::createNodeWithFlatBuffers(const flatbuffers::Table* spriteOptions) {
    ember::Sprite* sprite = ember::Sprite::create();
    if (!sprite) return nullptr;
    setPropsWithFlatBuffers(sprite, spriteOptions);
    return sprite;
}

// Checks the table's structure inside the buffer, not whether the image it names exists.
bool SpriteReader::verifyOptions(flatbuffers::Verifier& verifier, const flatbuffers::Table* options) const {
    return verifier.VerifyTable(reinterpret_cast<const LybSpriteOptions*>(options));
}

} // namespace studio
