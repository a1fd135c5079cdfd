// Short visual effects of the battle and the laser beam of some hero skills. Every sprite
// an effect makes removes itself with its last action; the world keeps nothing.
#include <cmath>
#include <cstdlib>

#include "ember/scene/ActionEase.h"
#include "ember/scene/ActionInstant.h"
#include "ember/scene/ActionProperty.h"
#include "ember/scene/ActionSequence.h"
#include "ember/scene/Animate.h"
#include "ember/scene/AnimationCache.h"
#include "ember/scene/Sprite.h"
#include "ember/scene/SpriteFrameCache.h"
#include "game/battle/EffectNodes.h"
#include "game/battle/HelloWorld.h"
#include "game/shell/GameManager.h"

using namespace ember;

namespace {

// Source alpha, one.
const BlendFunc kAdditive = {0x0302, 1};

// The returned action captures the bare node pointer, so it belongs in a sequence run by that same
// node, which keeps the node alive until the call.
CallFunc* show(Node* node) {
    return CallFunc::create([node]() { node->setVisible(true); });
}

// Gives 0 to modulo - 1, so callers subtract half to centre a spread: random(200) - 100 runs from
// -100 to 99. The modulo must not be zero.
int random(int modulo) { return std::rand() % modulo; }

// Plays the animation and takes the sprite away after the given time.
void animateFor(Sprite* sprite, const char* animation, float life) {
    // Without the animation the sprite still shows its still frame for the whole life.
    if (Animation* frames = AnimationCache::getInstance()->getAnimation(animation))
        sprite->runAction(Animate::create(frames));
    // Removal has its own clock, so a life shorter than the animation cuts it off and a longer one
    // holds the sprite after it.
    sprite->runAction(Sequence::create(DelayTime::create(life), removeSelf(sprite), nullptr));
}

// Plays the animation once and takes the sprite away at its end (at once without it).
void animateOnce(Sprite* sprite, const char* animation) {
    Animation* frames = AnimationCache::getInstance()->getAnimation(animation);
    // With no animation there is no end to wait for. The sprite may be gone on return, so callers
    // set rotation, anchor and other actions before calling animateOnce.
    if (!frames) {
        sprite->removeFromParent();
        return;
    }
    sprite->runAction(Sequence::create(Animate::create(frames), removeSelf(sprite), nullptr));
}

} // namespace

void HelloWorld::showEffectAt(int id, const Vec2& point) { showEffect(id, point, 0.0f); }

// Picks the effect by id, and an id without a case draws nothing. Only 15, 18, 21 and 24 use the
// angle; the others ignore it.
void HelloWorld::showEffect(int id, const Vec2& point, float angle) {
    std::rand();
    // The helpers below rely on this check: showLightning reads the z order of unitNode without
    // testing it again.
    if (!unitNode) return;
    switch (id) {
        case 2:
            if (Sprite* s = placeSprite(unitNode, "zindelyFastExplosion0.png", point, 5)) {
                s->setScale(0.7f);
                animateFor(s, "zindelyExplosion", 0.56f);
            }
            break;
        case 3:
            GameManager::getInstance()->playSound(9);
            if (Sprite* s = placeSprite(unitNode, "zindelyExplosion0.png", point, 5))
                animateFor(s, "zindelyExplosionBig", 0.56f);
            break;
        case 15:
            if (Sprite* s = placeSprite(unitNode, "zindelyHitEffect0.png", point, 5)) {
                s->setRotation(angle);
                animateFor(s, "zindelyHitEffect", 0.24f);
            }
            break;
        case 16:
            // Seven blasts scatter around the point, each axis off by -100 to 99 times unitScale;
            // at a scale of 0.5 that is -50 to 49.5. A sprite that fails skips only its own blast.
            for (int i = 0; i < 7; ++i) {
                Vec2 at = point + Vec2(static_cast<float>(random(200) - 100), static_cast<float>(random(200) - 100)) *
                                      unitScale;
                if (Sprite* s = placeSprite(unitNode, "groundExplosion0.png", at, 5))
                    animateFor(s, "fireExplosion", 0.56f);
            }
            break;
        case 17:
            showLightning(point);
            break;
        case 18:
            if (Sprite* s = placeSprite(unitNode, "explosionDirection0.png", point, 11)) {
                s->setRotation(angle);
                animateOnce(s, "firebomb");
            }
            break;
        case 20:
        case 25:
            showBite(point, id == 20 ? Color3B(0, 240, 255) : Color3B(235, 20, 25));
            break;
        case 21:
            if (Sprite* s = placeSprite(unitNode, "blueSlash0.png", point, 5)) {
                s->setRotation(angle);
                animateOnce(s, "blueslash");
            }
            break;
        case 22:
        case 27:
            if (Sprite* s = placeSprite(unitNode, "hitWithCircle0.png", point, 5)) {
                // 27 is the picture of 22 given a fixed quarter turn, whatever angle was passed.
                if (id == 27) s->setRotation(-90.0f);
                animateFor(s, "hitWithCircle", 0.42f);
            }
            break;
        case 24:
            if (Sprite* s = placeSprite(unitNode, "greenHit0.png", point, 5)) {
                s->setRotation(angle);
                // Must start before animateOnce, which may remove the sprite. The growth stops
                // early if the animation ends before 0.42 s.
                s->runAction(ScaleTo::create(0.42f, 3.0f));
                animateOnce(s, "greenHit");
            }
            // Stands outside the sprite check, so the leaves fly even when the hit sprite could
            // not be made.
            GameManager::getInstance()->burstSprites(unitNode, "leaf.png", point, 7, 100.0f, 0.7f);
            break;
        case 26:
            showHealing(point);
            break;
        case 28:
            showPurpleBalls(point);
            break;
        case 29:
            showSplash(point);
            break;
        default:
            break;
    }
}

void HelloWorld::showLightning(const Vec2& point) {
    // The bottom-centre anchor makes the bolt rise from 49 below the point, and the glow further
    // down uses the same foot so that the two line up.
    if (Sprite* bolt = placeSprite(unitNode, "lightning0.png", point + Vec2(0.0f, -49.0f), 11)) {
        bolt->setAnchorPoint(Vec2(0.5f, 0.0f));
        animateOnce(bolt, "effectLightning");
    }
    if (Sprite* shade = placeSprite(this, "whiteBigCircle.png", point + Vec2(0.0f, 100.0f), 0)) {
        shade->setColor(Color3B(0, 0, 0));
        shade->setScale(4.0f);
        shade->setOpacity(60);
        shade->setVisible(false);
        // Hidden for 0.3 s, held for 0.1 s and faded over 0.3 s, so the shade is gone at 0.7 s.
        shade->runAction(Sequence::create(DelayTime::create(0.3f), show(shade), DelayTime::create(0.1f),
                                          FadeOut::create(0.3f), removeSelf(shade), nullptr));
    }
    if (Sprite* flash = placeSprite(this, "whiteBigCircle.png", point, 0)) {
        flash->setBlendFunc(kAdditive);
        flash->setColor(Color3B(80, 250, 255));
        flash->setOpacity(120);
        flash->setVisible(false);
        flash->runAction(Sequence::create(DelayTime::create(0.24f), show(flash), ScaleTo::create(0.1f, 2.0f),
                                          FadeOut::create(0.2f), removeSelf(flash), nullptr));
    }
    for (int i = 0; i < 5; ++i) {
        Sprite* fleck = placeSprite(this, "whiteBigCircle.png", point, 0);
        if (!fleck) break;
        fleck->setBlendFunc(kAdditive);
        fleck->setColor(Color3B(0, 240, 250));
        fleck->setScale(0.2f);
        fleck->setOpacity(120);
        // A random whole degree turned into radians; 90 sends the fleck 180 straight up.
        const float radians = static_cast<float>(random(360)) * 3.14159265f / 180.0f;
        fleck->runAction(MoveBy::create(0.2f, Vec2(std::cos(radians), std::sin(radians)) * 180.0f));
        // The flight ends at 0.2 s, the fleck rests until 0.34 s and is gone at 0.54 s, together
        // with the flash.
        fleck->runAction(Sequence::create(DelayTime::create(0.34f), FadeOut::create(0.2f), removeSelf(fleck), nullptr));
    }
    // One above the order of unitNode, while the shade, flash and flecks are placed at 0.
    if (Sprite* glow =
            placeSprite(this, "lightning5.png", point + Vec2(0.0f, -49.0f), unitNode->getLocalZOrder() + 1)) {
        glow->setAnchorPoint(Vec2(0.5f, 0.0f));
        glow->setOpacity(30);
        glow->setVisible(false);
        glow->runAction(Sequence::create(DelayTime::create(0.3f), show(glow), DelayTime::create(0.1f),
                                         FadeOut::create(0.3f), removeSelf(glow), nullptr));
    }
}

// Both rows of teeth hang on the point by their bottom edge and the second is turned half round,
// so they mirror each other. Shrinking from double size draws them in towards the point like
// closing jaws.
void HelloWorld::showBite(const Vec2& point, const Color3B& tint) {
    for (int i = 0; i < 2; ++i) {
        Sprite* teeth = placeSprite(unitNode, "whiteSharpTeeth.png", point, 5);
        if (!teeth) return;
        teeth->setAnchorPoint(Vec2(0.5f, 0.0f));
        if (i == 1) teeth->setRotation(180.0f);
        teeth->setColor(tint);
        teeth->setScale(2.0f);
        // The back ease overshoots, so the teeth dip below full size before settling on it.
        teeth->runAction(EaseBackOut::create(ScaleTo::create(0.2f, 1.0f)));
        teeth->setOpacity(0);
        teeth->runAction(FadeTo::create(0.1f, 100));
        // Starts with the fade to 100, which ends at 0.1 s; the teeth hold until 0.3 s and are
        // gone at 0.9 s.
        teeth->runAction(Sequence::create(DelayTime::create(0.3f), FadeOut::create(0.6f), removeSelf(teeth), nullptr));
    }
}

void HelloWorld::showHealing(const Vec2& point) {
    if (Sprite* glow = placeSprite(unitNode, "yellowBall.png", point, 5)) {
        glow->setScale(5.0f, 1.5f);
        glow->setOpacity(0);
        glow->runAction(Sequence::create(FadeIn::create(0.18f), DelayTime::create(0.3f), FadeOut::create(0.14f),
                                         removeSelf(glow), nullptr));
    }
    for (int i = 0; i < 8; ++i) {
        Vec2 at = point + Vec2(static_cast<float>(random(60) - 30), static_cast<float>(random(40) - 20));
        Sprite* ball = placeSprite(unitNode, "yellowBall.png", at, 5);
        if (!ball) break;
        const float delay = static_cast<float>(random(3)) * 0.01f;
        // Gives 0.3 to 0.8. A draw of 2 makes s 0.5, so the ball starts at 0.5 by 1.0 and
        // stretches to 0.7 by 1.7.
        const float s = static_cast<float>(random(6)) * 0.1f + 0.3f;
        ball->setScale(s, 2.0f * s);
        ball->setOpacity(0);
        ball->runAction(Sequence::create(DelayTime::create(delay), FadeIn::create(0.05f), nullptr));
        ball->runAction(Sequence::create(DelayTime::create(delay), MoveBy::create(0.3f, Vec2(0.0f, 70.0f)), nullptr));
        ball->runAction(Sequence::create(DelayTime::create(delay), ScaleTo::create(0.1f, 1.4f * s, 3.4f * s), nullptr));
        // Ends 0.32 s after the delay, just past the 0.3 s rise. Removal belongs on the longest
        // sequence, or it would cut the others short.
        ball->runAction(
            Sequence::create(DelayTime::create(0.18f + delay), FadeOut::create(0.14f), removeSelf(ball), nullptr));
    }
    GameManager::getInstance()->burstSprites(unitNode, "yellowBall.png", point, 7, 100.0f, 0.3f);
}

void HelloWorld::showPurpleBalls(const Vec2& point) {
    for (int i = 0; i < 10; ++i) {
        // Lays the balls in a column from 60 above the point (i = 0) to 75 below it (i = 9), each
        // up to 20 off to the side.
        Vec2 at = point + Vec2(static_cast<float>(random(40) - 20), 60.0f - 15.0f * static_cast<float>(i));
        Sprite* ball = placeSprite(unitNode, "purpleBall.png", at, 5);
        if (!ball) return;
        ball->setColor(Color3B(153, 105, 241));
        ball->setOpacity(0);
        const float scale = static_cast<float>(random(5)) * 0.1f + 0.5f;
        // Half of a random 0.5 to 0.9; the ScaleBy below later multiplies it by 1.5.
        ball->setScale(scale * 0.5f);
        // Staggers the balls from the top down, the last one starting at 0.27 s.
        const float start = 0.03f * static_cast<float>(i);
        ball->runAction(Sequence::create(DelayTime::create(start),
                                         CallFunc::create([ball]() { ball->setOpacity(255); }), DelayTime::create(1.0f),
                                         TintTo::create(0.5f, 85, 36, 191), nullptr));
        ball->runAction(
            Sequence::create(DelayTime::create(start + 0.7f), ScaleBy::create(0.8f, 1.5f, 1.5f, 1.0f), nullptr));
        // The longest sequence, so it carries the removal: sink, drift back half way, hold and
        // fade take 3 s after the start. The tint and the growth both end at 1.5 s, well before
        // it.
        ball->runAction(Sequence::create(DelayTime::create(start),
                                         EaseOut::create(MoveBy::create(0.5f, Vec2(0.0f, -20.0f)), 2.0f),
                                         EaseIn::create(MoveBy::create(1.0f, Vec2(0.0f, 10.0f)), 2.0f),
                                         DelayTime::create(1.0f), FadeOut::create(0.5f), removeSelf(ball), nullptr));
    }
}

void HelloWorld::showSplash(const Vec2& point) {
    if (Sprite* splash = placeSprite(unitNode, "waterSplash0.png", point, 5)) {
        splash->setScale(0.8f);
        // Growth and turn run side by side, so the splash lasts 0.1 s in total.
        splash->runAction(
            Sequence::create(Spawn::createWithTwoActions(ScaleTo::create(0.1f, 1.0f), RotateBy::create(0.1f, 30.0f)),
                             removeSelf(splash), nullptr));
    }
    if (Sprite* flash = placeSprite(unitNode, "waterSplash1.png", point, 5)) {
        flash->setOpacity(0);
        // Fades in from 0.09 to 0.1 s, just as the first splash goes, so the second picture takes
        // over without a gap.
        flash->runAction(Sequence::create(DelayTime::create(0.09f), FadeIn::create(0.01f), DelayTime::create(0.1f),
                                          FadeOut::create(0.05f), removeSelf(flash), nullptr));
    }
    for (int i = 0; i < 10; ++i) {
        Sprite* drop = placeSprite(unitNode, "waterSplash0.png", point, 5);
        if (!drop) return;
        const float degrees = 36.0f * static_cast<float>(i);
        const float radians = degrees * 3.14159265f / 180.0f;
        // Sprite rotation runs opposite to the angle given to cos and sin, hence the minus that
        // turns each drop along its flight.
        drop->setRotation(-degrees);
        drop->setOpacity(0);
        drop->runAction(MoveBy::create(0.2f, Vec2(std::cos(radians), std::sin(radians)) * 100.0f));
        // Adds up to 0.2 s, the length of the flight, so a drop vanishes as it arrives.
        drop->runAction(Sequence::create(FadeIn::create(0.03f), DelayTime::create(0.1f), FadeOut::create(0.07f),
                                         removeSelf(drop), nullptr));
    }
}

void HelloWorld::showLaser(const Vec2& from, const Vec2& to) {
    Sprite* beam = placeSprite(unitNode, "laser0.png", from, 5);
    if (!beam) return;
    // Anchored at the middle of its left edge, the beam turns and stretches about its start and
    // stays fixed there.
    beam->setAnchorPoint(Vec2(0.0f, 0.5f));
    beam->setRotation(180.0f - static_cast<float>(GameManager::getAngle(from, to)));
    const float width = beam->getContentSize().width;
    // Stretches only the length: a 200 wide frame over a distance of 300 gets 1.5. A frame without
    // width keeps its scale, which avoids a division by zero.
    if (width > 0.0f) beam->setScaleX(from.distance(to) / width);
    if (Animation* frames = AnimationCache::getInstance()->getAnimation("laser"))
        beam->runAction(Animate::create(frames));
    beam->runAction(Sequence::create(DelayTime::create(0.49f), removeSelf(beam), nullptr));
}
