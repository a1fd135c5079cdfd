#pragma once

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ember/core/Geometry.h"
#include "ember/core/Map.h"
#include "ember/core/Ref.h"
#include "ember/core/Value.h"
#include "ember/scene/SpriteFrame.h"

namespace ember {

class PolygonInfo;
class Texture2D;

// The process-wide registry of sprite frames by name. Reads sprite sheets
// (property lists of formats 0 to 3) with their textures, keeps alias names
// and remembers which sheets it loaded. Main thread only.
class SpriteFrameCache : public Ref {
public:
    static SpriteFrameCache* getInstance();
    static void destroyInstance();

    ~SpriteFrameCache() override;
    bool init();

    void addSpriteFramesWithFile(const std::string& plist);
    void addSpriteFramesWithFile(const std::string& plist, const std::string& textureFileName);
    void addSpriteFramesWithDictionary(const ValueMap& dictionary, const std::string& texturePath);
    void addSpriteFramesWithDictionary(const ValueMap& dictionary, Texture2D* texture);

    void removeSpriteFramesFromFile(const std::string& plist);
    void removeSpriteFramesFromDictionary(const ValueMap& dictionary);

    SpriteFrame* getSpriteFrameByName(const std::string& name) const;

    bool isSpriteFramesWithFileLoaded(const std::string& plist) const;
    size_t getSpriteFrameCount() const { return _framesByName.size(); }

    // Splits at every single space; empty pieces read as 0.
    static std::vector<int> parseIntegerList(const std::string& text);
    static void initializePolygonInfo(const Size& textureSize, const Size& spriteSize, const std::vector<int>& vertices,
                                      const std::vector<int>& verticesUV, const std::vector<int>& triangles,
                                      PolygonInfo& info);

protected:
    static SpriteFrameCache* s_sharedCache;
    SpriteFrameCache();

    Map<std::string, SpriteFrame*> _framesByName;
    ValueMap _aliases;
    std::set<std::string>* _loadedSheets = nullptr;
};

} // namespace ember
