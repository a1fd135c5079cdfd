/*
 * Turns sprite sheet dictionaries into named SpriteFrames and looks them up by name or alias.
 * Loading narrows step by step: a file gives a dictionary and a texture path, the path gives a
 * texture, and the last overload builds the frames from the entries. _framesByName holds the
 * frames, _aliases maps other names to frame names, and _loadedSheets remembers sheet names so
 * that a second load is skipped. init has to run before the file loaders, which insert into the
 * set it creates.
 */
#include "ember/scene/SpriteFrameCache.h"

#include <cmath>
#include <cstdlib>
#include <new>
#include <unordered_map>

#include "ember/core/EngineBootstrap.h"
#include "ember/core/Log.h"
#include "ember/platform/NinePatchImageParser.h"
#include "ember/core/Types.h"
#include "ember/core/Utils.h"
#include "ember/platform/FileUtils.h"
#include "ember/platform/Image.h"
#include "ember/renderer/Texture2D.h"
#include "ember/renderer/TextureCache.h"
#include "ember/scene/PolygonInfo.h"
#include "ember/scene/SpriteFrame.h"

namespace ember {

namespace {

using PF = Texture2D::PixelFormat;

// Built on first use and kept for the process.
const std::unordered_map<std::string, PF>& pixelFormatsByName() {
    // Held through a pointer, the map has no destructor run at exit, so code that runs late can
    // still read it. Two spellings may share a format, as RGB5A1 and RGBA5551 do.
    static const auto* table = new std::unordered_map<std::string, PF>{
        {"RGBA8888", PF::RGBA8888}, {"RGBA4444", PF::RGBA4444},
        {"RGB5A1", PF::RGB5A1},     {"RGBA5551", PF::RGB5A1},
        {"RGB565", PF::RGB565},     {"A8", PF::A8},
        {"ALPHA", PF::A8},          {"I8", PF::I8},
        {"AI88", PF::AI88},         {"ALPHA_INTENSITY", PF::AI88},
        {"RGB888", PF::RGB888},
    };
    return *table;
}

// Gives null both for a missing key and for a value of another type, so callers need one test.
const ValueMap* findMap(const ValueMap& map, const char* key) {
    const Value* value = findValue(map, key);
    return value && value->getType() == Value::Type::MAP ? &value->asValueMap() : nullptr;
}

// A missing key reads as 0, and the helpers below likewise fall back to 0, false or an empty
// string; a frame without offsetX has no horizontal offset.
float floatAt(const ValueMap& map, const char* key) {
    const Value* value = findValue(map, key);
    return value ? value->asFloat() : 0.0f;
}

int intAt(const ValueMap& map, const char* key) {
    const Value* value = findValue(map, key);
    return value ? value->asInt() : 0;
}

bool boolAt(const ValueMap& map, const char* key) {
    const Value* value = findValue(map, key);
    return value ? value->asBool() : false;
}

std::string stringAt(const ValueMap& map, const char* key) {
    const Value* value = findValue(map, key);
    return value ? value->asString() : std::string();
}

} // namespace

SpriteFrameCache* SpriteFrameCache::s_sharedCache = nullptr;

SpriteFrameCache* SpriteFrameCache::getInstance() {
    if (!s_sharedCache) {
        s_sharedCache = new (std::nothrow) SpriteFrameCache();
        if (s_sharedCache) s_sharedCache->init();
    }
    return s_sharedCache;
}

void SpriteFrameCache::destroyInstance() { safeRelease(s_sharedCache); }

SpriteFrameCache::SpriteFrameCache() = default;

SpriteFrameCache::~SpriteFrameCache() {
    _framesByName.clear();
    delete _loadedSheets;
}

bool SpriteFrameCache::init() {
    _framesByName.reserve(20);
    _aliases.reserve(20);
    if (!_loadedSheets) _loadedSheets = new std::set<std::string>();
    return true;
}

// Compares the name as given to the loader, not the resolved path, so two spellings of one file
// count as two sheets.
bool SpriteFrameCache::isSpriteFramesWithFileLoaded(const std::string& plist) const {
    return _loadedSheets && _loadedSheets->count(plist) != 0;
}

void SpriteFrameCache::addSpriteFramesWithFile(const std::string& plist) {
    FileUtils* files = FileUtils::getInstance();
    const std::string fullPath = files->fullPathForFilename(plist);
    if (fullPath.empty()) {
        logFileFault(plist, "SpriteFrameCache: %s: no such sprite sheet; its frames are left out", plist.c_str());
        return;
    }
    if (isSpriteFramesWithFileLoaded(plist)) return;

    const ValueMap dictionary = files->getValueMapFromFile(fullPath);
    std::string texturePath;
    if (const ValueMap* metadata = findMap(dictionary, "metadata"))
        texturePath = stringAt(*metadata, "textureFileName");

    if (!texturePath.empty()) {
        texturePath = files->fullPathFromRelativeFile(texturePath, plist);
    } else {
        // ui.plist takes ui.png; a name without an extension just gains one.
        texturePath = plist;
        const size_t dot = texturePath.find_last_of('.');
        const size_t slash = texturePath.find_last_of('/');
        // A dot counts only after the last slash: ui.v2/sheet keeps its directory and becomes
        // ui.v2/sheet.png, while img/ui.plist becomes img/ui.png.
        if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) texturePath.erase(dot);
        texturePath += ".png";
    }

    addSpriteFramesWithDictionary(dictionary, texturePath);
    // From here on the same name returns early, until removeSpriteFramesFromFile erases it.
    _loadedSheets->insert(plist);
}

// The caller's texture path is used in place of textureFileName in the metadata; pixelFormat still
// applies, as the next overload reads it.
void SpriteFrameCache::addSpriteFramesWithFile(const std::string& plist, const std::string& textureFileName) {
    if (isSpriteFramesWithFileLoaded(plist)) return;
    FileUtils* files = FileUtils::getInstance();
    const ValueMap dictionary = files->getValueMapFromFile(files->fullPathForFilename(plist));
    addSpriteFramesWithDictionary(dictionary, textureFileName);
    _loadedSheets->insert(plist);
}

// Loads the texture under the pixel format the sheet names. A missing or unknown name leaves the
// current default in force, and without a texture no frames are added.
void SpriteFrameCache::addSpriteFramesWithDictionary(const ValueMap& dictionary, const std::string& texturePath) {
    std::string formatName;
    if (const ValueMap* metadata = findMap(dictionary, "metadata")) formatName = stringAt(*metadata, "pixelFormat");

    TextureCache* textures = TextureCache::getCurrent();
    if (!textures) return;

    Texture2D* texture = nullptr;
    const auto& formats = pixelFormatsByName();
    auto named = formats.find(formatName);
    if (named != formats.end()) {
        // The default format is shared state of Texture2D, so it is changed only around addImage
        // and then put back for later loads.
        const PF previous = Texture2D::getDefaultAlphaPixelFormat();
        Texture2D::setDefaultAlphaPixelFormat(named->second);
        texture = textures->addImage(texturePath);
        Texture2D::setDefaultAlphaPixelFormat(previous);
    } else {
        texture = textures->addImage(texturePath);
    }

    if (texture) addSpriteFramesWithDictionary(dictionary, texture);
}

// The metadata's format number selects the keys read: 0 has separate numbers, 1 and 2 have
// strings, and 3 adds aliases, a mesh and an anchor. Without metadata the format stays 0.
void SpriteFrameCache::addSpriteFramesWithDictionary(const ValueMap& dictionary, Texture2D* texture) {
    const ValueMap* frames = findMap(dictionary, "frames");
    if (!frames) return;

    int format = 0;
    Size textureSize;
    if (const ValueMap* metadata = findMap(dictionary, "metadata")) {
        format = intAt(*metadata, "format");
        if (const Value* size = findValue(*metadata, "size")) textureSize = utils::sizeFromString(size->asString());
    }

    std::string texturePath;
    if (TextureCache* textures = TextureCache::getCurrent()) texturePath = textures->getTextureFilePath(texture);
    NinePatchImageParser parser;
    // Read only when the first nine-patch name turns up and then shared by the rest; after a
    // failed read the next such name tries again.
    Image* image = nullptr;

    for (const auto& entry : *frames) {
        const std::string& name = entry.first;
        // A frame already cached wins over the sheet's; its aliases are not taken either.
        if (_framesByName.at(name)) continue;
        // An entry that is not a dictionary cannot describe a frame.
        if (entry.second.getType() != Value::Type::MAP) continue;
        const ValueMap& frameDict = entry.second.asValueMap();

        SpriteFrame* frame = nullptr;
        if (format == 0) {
            const float x = floatAt(frameDict, "x");
            const float y = floatAt(frameDict, "y");
            const float w = floatAt(frameDict, "width");
            const float h = floatAt(frameDict, "height");
            const float ox = floatAt(frameDict, "offsetX");
            const float oy = floatAt(frameDict, "offsetY");
            // The sign is dropped, so -64 gives an original width of 64.
            const int ow = std::abs(intAt(frameDict, "originalWidth"));
            const int oh = std::abs(intAt(frameDict, "originalHeight"));
            frame = SpriteFrame::createWithTexture(texture, Rect(x, y, w, h), false, Vec2(ox, oy),
                                                   Size(static_cast<float>(ow), static_cast<float>(oh)));
        } else if (format == 1 || format == 2) {
            const Rect rect = utils::rectFromString(stringAt(frameDict, "frame"));
            const bool rotated = format == 2 && boolAt(frameDict, "rotated");
            const Vec2 offset = utils::pointFromString(stringAt(frameDict, "offset"));
            const Size sourceSize = utils::sizeFromString(stringAt(frameDict, "sourceSize"));
            frame = SpriteFrame::createWithTexture(texture, rect, rotated, offset, sourceSize);
        } else if (format == 3) {
            const Size spriteSize = utils::sizeFromString(stringAt(frameDict, "spriteSize"));
            const Vec2 spriteOffset = utils::pointFromString(stringAt(frameDict, "spriteOffset"));
            const Size spriteSourceSize = utils::sizeFromString(stringAt(frameDict, "spriteSourceSize"));
            const Rect textureRect = utils::rectFromString(stringAt(frameDict, "textureRect"));
            const bool textureRotated = boolAt(frameDict, "textureRotated");

            const Value* aliases = findValue(frameDict, "aliases");
            if (aliases && aliases->getType() == Value::Type::VECTOR) {
                // An alias stores the frame's name rather than the frame, so lookup goes back
                // through _framesByName. A later frame using the same alias replaces it.
                for (const Value& alias : aliases->asValueVector()) _aliases[alias.asString()] = Value(name);
            }

            // The position comes from textureRect but the size from spriteSize: a textureRect at
            // 10, 20 sized 30 by 40, with a spriteSize of 32 by 42, gives 10, 20, 32, 42.
            frame = SpriteFrame::createWithTexture(
                texture, Rect(textureRect.origin.x, textureRect.origin.y, spriteSize.width, spriteSize.height),
                textureRotated, spriteOffset, spriteSourceSize);

            if (frame && findValue(frameDict, "vertices")) {
                const std::vector<int> vertices = parseIntegerList(stringAt(frameDict, "vertices"));
                const std::vector<int> verticesUV = parseIntegerList(stringAt(frameDict, "verticesUV"));
                const std::vector<int> triangles = parseIntegerList(stringAt(frameDict, "triangles"));
                PolygonInfo info;
                initializePolygonInfo(textureSize, spriteSourceSize, vertices, verticesUV, triangles, info);
                frame->setPolygonInfo(info);
            }
            if (frame) {
                if (const Value* anchor = findValue(frameDict, "anchor"))
                    frame->setAnchorPoint(utils::pointFromString(anchor->asString()));
            }
        }
        // Unknown formats build nothing; the entry is skipped.
        if (!frame) continue;

        // Cap insets are worked out from the image within the frame's pixel rectangle, and are
        // handed to the texture together with the frame.
        if (NinePatchImageParser::isNinePatchImage(name)) {
            if (!image) {
                image = new (std::nothrow) Image();
                if (image && !image->initWithImageFile(texturePath)) {
                    image->release();
                    image = nullptr;
                }
            }
            if (image && texture) {
                parser.setSpriteFrameInfo(image, frame->getRectInPixels(), frame->isRotated());
                texture->addSpriteFrameCapInset(frame, parser.parseCapInset());
            }
        }

        _framesByName.insert(name, frame);
    }

    if (image) image->release();
}

// Reads the sheet again to learn which names to drop. If that yields nothing, the frames and the
// loaded mark both stay. Aliases are not erased; they find nothing once their frame is gone.
void SpriteFrameCache::removeSpriteFramesFromFile(const std::string& plist) {
    FileUtils* files = FileUtils::getInstance();
    const ValueMap dictionary = files->getValueMapFromFile(files->fullPathForFilename(plist));
    if (dictionary.empty()) return;
    removeSpriteFramesFromDictionary(dictionary);
    if (_loadedSheets) _loadedSheets->erase(plist);
}

// Goes by name alone, so a frame that another sheet put in under the same name is removed too.
void SpriteFrameCache::removeSpriteFramesFromDictionary(const ValueMap& dictionary) {
    const ValueMap* frames = findMap(dictionary, "frames");
    if (!frames) return;
    std::vector<std::string> held;
    for (const auto& entry : *frames)
        if (_framesByName.at(entry.first)) held.push_back(entry.first);
    for (const std::string& name : held) _framesByName.erase(name);
}

// A frame's own name wins over an alias. Aliases are followed one step only: the stored key must
// itself be a frame name, or the result is null.
SpriteFrame* SpriteFrameCache::getSpriteFrameByName(const std::string& name) const {
    if (SpriteFrame* frame = _framesByName.at(name)) return frame;
    auto alias = _aliases.find(name);
    if (alias == _aliases.end()) return nullptr;
    const std::string key = alias->second.asString();
    return key.empty() ? nullptr : _framesByName.at(key);
}

// Splits at single spaces, so "10 20 30" gives 10, 20 and 30, and two spaces in a row give a 0
// between. Empty text gives one 0, not an empty list. For the last number space is npos, and
// substr cuts the count to what is left.
std::vector<int> SpriteFrameCache::parseIntegerList(const std::string& text) {
    std::vector<int> result;
    size_t start = 0;
    while (true) {
        const size_t space = text.find(' ', start);
        result.push_back(std::atoi(text.substr(start, space - start).c_str()));
        if (space == std::string::npos) break;
        start = space + 1;
    }
    return result;
}

// Builds the mesh arrays and hands them to info. The y values are flipped against the sprite
// height: with height 100, y 30 and scale 2 the vertex sits at (100 - 30) / 2 = 35. Texture
// coordinates are fractions of the texture size, so 64 of 256 gives 0.25. If an allocation fails,
// info is left as it was.
void SpriteFrameCache::initializePolygonInfo(const Size& textureSize, const Size& spriteSize,
                                             const std::vector<int>& vertices, const std::vector<int>& verticesUV,
                                             const std::vector<int>& triangles, PolygonInfo& info) {
    const float scale = kContentScaleFactor;
    // An odd value at the end of the list is dropped.
    const size_t pairs = vertices.size() / 2;
    auto* verts = new (std::nothrow) TexturedVertex[pairs];
    auto* indices = new (std::nothrow) unsigned short[triangles.size()];
    if (!verts || !indices) {
        delete[] verts;
        delete[] indices;
        return;
    }
    // A sheet without a texture size (or short UV lists) would divide by zero
    // or read past the list: those coordinates stay 0.
    const bool haveUV = textureSize.width != 0.0f && textureSize.height != 0.0f;
    for (size_t i = 0; i < pairs; ++i) {
        TexturedVertex& v = verts[i];
        v.position = Vec3(vertices[2 * i] / scale, (spriteSize.height - vertices[2 * i + 1]) / scale, 0.0f);
        v.color = Color4B::WHITE;
        if (haveUV && 2 * i + 1 < verticesUV.size())
            v.texCoord = TexCoord(verticesUV[2 * i] / textureSize.width, verticesUV[2 * i + 1] / textureSize.height);
        else
            v.texCoord = TexCoord(0.0f, 0.0f);
    }
    for (size_t i = 0; i < triangles.size(); ++i) indices[i] = static_cast<unsigned short>(triangles[i]);

    // Whatever info held before is released first; from here it owns the new arrays, so this
    // method does not delete them.
    info.releaseVertsAndIndices();
    info.ownsVertices = true;
    info.triangles.verts = verts;
    info.triangles.indices = indices;
    info.triangles.vertCount = static_cast<int32_t>(pairs);
    info.triangles.indexCount = static_cast<int32_t>(triangles.size());
    // The rectangle keeps the size as passed in, not divided by the scale as the positions are.
    info.rect = Rect(0.0f, 0.0f, spriteSize.width, spriteSize.height);
}

} // namespace ember
