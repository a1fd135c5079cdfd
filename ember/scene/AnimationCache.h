#pragma once

#include <string>

#include "ember/core/Map.h"
#include "ember/core/Ref.h"
#include "ember/core/Value.h"
#include "ember/scene/Animation.h"

namespace ember {

// The process-wide registry of frame animations by name; reads animation
// property lists (formats 1 and 2) and the sprite sheets they list.
class AnimationCache : public Ref {
public:
    static AnimationCache* getInstance();
    static void destroyInstance();

    ~AnimationCache() override;
    bool init();

    void addAnimation(Animation* animation, const std::string& name);
    void removeAnimation(const std::string& name);
    Animation* getAnimation(const std::string& name) const;

    void addAnimationsWithFile(const std::string& plist);
    void addAnimationsWithDictionary(const ValueMap& dictionary, const std::string& plist);

protected:
    static AnimationCache* s_sharedCache;
    AnimationCache() = default;

    void parseVersion1(const ValueMap& animations);
    void parseVersion2(const ValueMap& animations);

    Map<std::string, Animation*> _animations;
};

} // namespace ember
