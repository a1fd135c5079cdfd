/*
 * Makes a double-scale fog sprite from a sheet frame, or a plain one without it, and empties both
 * rings on destruction.
 */
#include "game/battle/Fog.h"

#include "ember/scene/SpriteFrameCache.h"

Fog* Fog::create() {
    auto* fog = new Fog();
    ember::SpriteFrame* frame = ember::SpriteFrameCache::getInstance()->getSpriteFrameByName("fog_101.png");
    bool ready = frame ? fog->initWithSpriteFrame(frame) : fog->init();
    if (!ready) {
        delete fog;
        return nullptr;
    }
    fog->setScale(2.0f);
    return fog;
}

Fog::~Fog() { clearRings(); }

void Fog::clearRings() {
    ring1.clear();
    ring2.clear();
}
