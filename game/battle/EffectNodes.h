#pragma once

#include <string>

#include "ember/core/Geometry.h"
#include "ember/scene/ActionInstant.h"
#include "ember/scene/Sprite.h"
#include "ember/scene/SpriteFrameCache.h"

// Sprites of the battle's effects: made from the loaded sheets and gone with their last action.

// The last action of an effect or a dead unit: it takes its node out of the scene.
inline ember::CallFunc* removeSelf(ember::Node* node) {
    return ember::CallFunc::create([node]() { node->removeFromParent(); });
}

// A sprite of a sheet frame at a point of the parent; null when the sheets lack the frame.
inline ember::Sprite* placeSprite(ember::Node* parent, const std::string& frame, const ember::Vec2& at, int z) {
    if (!parent || !ember::SpriteFrameCache::getInstance()->getSpriteFrameByName(frame)) return nullptr;
    ember::Sprite* sprite = ember::Sprite::createWithSpriteFrameName(frame);
    if (!sprite) return nullptr;
    sprite->setPosition(at);
    parent->addChild(sprite, z);
    return sprite;
}
