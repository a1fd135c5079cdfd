// Special attacks of heroes: the skill visual that runs until the hit, the timed
// sequence of skill hits, and what each hit shows or does.
#include <cmath>
#include <cstdlib>
#include <initializer_list>

#include "ember/core/Log.h"
#include "ember/core/StringUtils.h"
#include "ember/scene/ActionEase.h"
#include "ember/scene/ActionInstant.h"
#include "ember/scene/ActionProperty.h"
#include "ember/scene/ActionSequence.h"
#include "ember/scene/SpriteFrameCache.h"
#include "game/battle/EffectNodes.h"
#include "game/battle/HelloWorld.h"
#include "game/battle/Movable.h"
#include "game/battle/internal/MovableShared.h"
#include "game/shell/GameManager.h"

using namespace ember;

namespace {

// Gives 0 to modulo - 1, so modulo has to be positive: zero would be a division by zero.
int random(int modulo) { return std::rand() % modulo; }

bool isOneOf(int type, std::initializer_list<int> types) {
    for (int t : types)
        if (t == type) return true;
    return false;
}

// The hit delay of a special attack and the extra hits some heroes deal with it.
struct SpecialHit {
    // The list only refers to its numbers. Rows initialised inside a table keep theirs as long as
    // the table lives; a row assigned later from a braced list would point at numbers that are
    // gone.
    std::initializer_list<int> types;
    float delay;
    // Waits before three further hits, each counted from the hit before it. Type 49 hits about
    // 0.83, 0.97 and 1.1 seconds after runExtraSpecialHits starts. Three zeros mean no further
    // hits, but a single zero is a hit without a wait: type 60 strikes at 1.0 and then twice at
    // about 1.37.
    float extra[3];
};

// A type stands in one row at most, so the row order does not matter. Types without a row, such as
// 56, take the caller's delay and have no extra hits.
const SpecialHit kSpecialHits[] = {
    {{47}, 1.3f, {}},
    {{48, 61}, 0.8666667f, {}},
    {{49}, 0.7f, {0.8333333f, 0.13333334f, 0.13333334f}},
    {{50, 83}, 1.3333334f, {}},
    {{51}, 1.6f, {}},
    {{52}, 1.1f, {}},
    {{53}, 0.9f, {}},
    {{54}, 1.2f, {1.3333334f, 0.13333334f, 0.13333334f}},
    {{55, 85}, 1.0666667f, {}},
    {{57}, 0.7f, {0.8333333f, 0.13333334f, 0.13333334f}},
    {{58, 82}, 1.5f, {}},
    {{59}, 1.4f, {}},
    {{60}, 0.6333333f, {1.0f, 0.36666667f, 0.0f}},
    {{62, 71}, 0.8333333f, {}},
    {{63}, 1.4f, {1.5333333f, 0.13333334f, 0.13333334f}},
    {{64}, 0.8333333f, {1.0f, 0.16666667f, 0.16666667f}},
    {{65}, 1.0333333f, {}},
    {{66, 84}, 1.1333333f, {}},
    {{67, 77, 88}, 0.8f, {}},
    {{72}, 0.6666667f, {}},
    {{73, 86}, 0.76666665f, {}},
    {{74, 76}, 0.93333334f, {}},
    {{75, 90}, 1.0f, {}},
    {{78}, 1.4666667f, {}},
    {{79}, 0.96666664f, {}},
    {{80}, 1.9f, {}},
    {{81}, 1.0f, {1.1333333f, 0.13333334f, 0.13333334f}},
    {{87}, 1.2666667f, {}},
    {{89}, 1.3666667f, {}},
    {{91}, 1.5333333f, {}},
};

const SpecialHit* specialHitOf(int type) {
    for (const SpecialHit& row : kSpecialHits)
        if (isOneOf(type, row.types)) return &row;
    return nullptr;
}

// Skill hits: the first after `first`, then `count` more every `step`; a negative first
// runs none. `effect` is what the hits show.
struct SkillHits {
    std::initializer_list<int> types;
    float first;
    int count;
    float step;
    int effect;
};

// Type 49 hits at about 0.67, 0.8, 0.93 and 1.07 seconds: one first and three more. The types need
// not match those of kSpecialHits: 56 is only here, while 61, 63, 73 and 74 are only there.
const SkillHits kSkillHits[] = {
    {{47}, 0.94f, 0, 0, 17},
    {{48}, 0.8333333f, 0, 0, 18},
    {{66}, 1.0333333f, 0, 0, 18},
    {{88}, 0.8f, 0, 0, 18},
    {{49}, 0.6666667f, 3, 0.13333334f, 21},
    {{50}, 1.3333334f, 0, 0, 19},
    {{51}, 1.6f, 3, 0.06666667f, 21},
    {{52}, 1.0f, 0, 0, 20},
    {{53, 75}, 0.8f, 0, 0, 22},
    {{54, 79}, 0.96666664f, 0, 0, 22},
    {{55}, 1.0666667f, 0, 0, 25},
    {{56}, 1.1666666f, 0, 0, 26},
    {{57}, 0.6333333f, 3, 0.13333334f, 21},
    {{58}, 1.5f, 0, 0, 24},
    {{59}, 1.5f, 0, 0, 21},
    {{60}, 0.6333333f, 2, 0.36666667f, 22},
    {{62, 76, 77}, 0.8333333f, 0, 0, 27},
    {{64}, 0.8333333f, 3, 0.16666667f, 28},
    {{65}, 1.0333333f, 0, 0, 27},
    {{67}, -1.0f, 0, 0, 29},
    {{71}, -1.0f, 0, 0, 27},
    {{72}, 0.56666666f, 0, 0, 16},
    {{78}, 1.4333333f, 0, 0, 21},
    {{80}, 1.8f, 0, 0, 16},
    {{81}, 1.0f, 3, 0.13333334f, 21},
    {{82}, 1.4f, 0, 0, 16},
    {{83}, 1.3333334f, 0, 0, 27},
    {{84}, 1.0666667f, 0, 0, 21},
    {{86}, 0.73333335f, 0, 0, 21},
    {{85}, 1.0666667f, 0, 0, 16},
    {{87}, 1.3f, 0, 0, 16},
    {{89}, 0.6666667f, 0, 0, 30},
    {{90}, 0.9f, 0, 0, 22},
    {{91}, 1.4333333f, 0, 0, 16},
};

const SkillHits* skillHitsOf(int type) {
    for (const SkillHits& row : kSkillHits)
        if (isOneOf(type, row.types)) return &row;
    return nullptr;
}

// An ice shard thrown aside from a point, spinning and fading.
void throwShard(Node* parent, const Vec2& at, float reach) {
    Sprite* shard = placeSprite(parent, StringUtils::formatString("iceCrystalPart%d.png", random(2)), at, 2);
    if (!shard) return;
    const float aside = static_cast<float>(random(static_cast<int>(2 * reach) + 1)) - reach;
    const float spin = static_cast<float>(random(200) - 100);
    shard->runAction(EaseOut::create(MoveBy::create(0.3f, Vec2(aside, reach * 0.5f)), 2.0f));
    shard->runAction(RotateBy::create(0.3f, spin));
    // The wait and the fade add up to the 0.3 seconds of the move and the spin; a longer move
    // would be cut off by the removal.
    shard->runAction(Sequence::create(DelayTime::create(0.2f), FadeOut::create(0.1f), removeSelf(shard), nullptr));
}

} // namespace

float Movable::getSpecialHitDelay(int type, float plainDelay) {
    const SpecialHit* row = specialHitOf(type);
    return row ? row->delay : plainDelay;
}

// Strings three delayed calls of fireProjectile into one sequence on the hero. A type without a
// row, or with three zeros, starts nothing.
void Movable::runExtraSpecialHits() {
    const SpecialHit* row = specialHitOf(unitType);
    if (!row || (row->extra[0] == 0.0f && row->extra[1] == 0.0f && row->extra[2] == 0.0f)) return;
    auto hit = [this]() { return CallFunc::create([this]() { fireProjectile(); }); };
    auto* hits = Sequence::create(DelayTime::create(row->extra[0]), hit(), DelayTime::create(row->extra[1]), hit(),
                                  DelayTime::create(row->extra[2]), hit(), nullptr);
    hits->setTag(actionTag);
    runAction(hits);
}

// Starts two independent things: the visual, which the scheduler repeats until stopSkillVisual,
// and the hits, which run as one action sequence. onSkillHit and dealSpecialHit read skillTarget,
// so a later change of target does not redirect hits already under way.
void Movable::launchHeroSkill(int kind) {
    skillKind = kind;
    skillTarget = target;
    // Shows the first visual at once, since the schedule below waits one interval first. It must
    // follow the assignment of skillKind, which picks the visual.
    updateSkill(0.0f);
    schedule(EMBER_SCHEDULE_SELECTOR(Movable::updateSkill), kind == 0 ? 0.3f : 0.2f);
    if (const SkillHits* hits = skillHitsOf(unitType)) {
        skillEffect = hits->effect;
        // A row with a negative first, such as 67, still sets skillEffect but queues no hit. A
        // type without a row leaves skillEffect as it was.
        if (hits->first >= 0.0f) {
            Vector<FiniteTimeAction*> steps;
            steps.pushBack(DelayTime::create(hits->first));
            steps.pushBack(CallFunc::create([this]() { onSkillHit(); }));
            for (int i = 0; i < hits->count; ++i) {
                steps.pushBack(DelayTime::create(hits->step));
                steps.pushBack(CallFunc::create([this]() { onSkillHit(); }));
            }
            runAction(Sequence::create(steps));
        }
    }
    HelloWorld* w = world();
    // Type 51 also sends four arrows from 200 above straight down to spots within 50 of the
    // target's present position. The last argument grows from 2.8 to 2.98, so no two arrows share
    // it.
    if (unitType != 51 || !w || !skillTarget) return;
    for (int i = 0; i < 4; ++i) {
        const float aside = static_cast<float>(random(100) - 50);
        const Vec2 to = skillTarget->getPosition() + Vec2(aside, 0.0f);
        w->launchProjectile("heroArrow.png", "arrowBuried.png", to + Vec2(0.0f, 200.0f), to, attack, isEnemy, this,
                            0.1f, -90.0f, 2.8f + 0.06f * static_cast<float>(i));
    }
}

// Ends only the repeating visual. Hits queued by launchHeroSkill are a separate action and still
// arrive, and sprites already placed finish their own fades.
void Movable::stopSkillVisual() { unschedule(EMBER_SCHEDULE_SELECTOR(Movable::updateSkill)); }

// Places a few short-lived sprites per tick for the current skillKind. They go under unitNode
// rather than on the hero, so they stay where they appeared when the hero moves on, and each is
// taken away by its own removeSelf step.
void Movable::updateSkill(float) {
    HelloWorld* w = world();
    if (!w) {
        log("world is not valied");
        return;
    }
    if (skillKind < 0 || skillKind > 4 || !w->unitNode) return;
    const float e = 50.0f * w->unitScale;
    // With unitScale 0.5, e is 25 and the spread 50, which puts sprites from 25 left to 24 right
    // of the hero. The lower bound of 1 keeps random's modulo above zero at a very small scale.
    const int spread = std::max(1, static_cast<int>(2.0f * e));
    auto around = [&]() { return getPosition() + Vec2(static_cast<float>(random(spread)) - e, 0.0f); };
    Node* parent = w->unitNode;
    switch (skillKind) {
        case 0: {
            Sprite* aura = placeSprite(parent, "lightningAura0.png", around(), 2);
            if (!aura) return;
            aura->setRotation(static_cast<float>(random(360)));
            if (getScaleX() != 0.0f) aura->setScale(1.0f / getScaleX());
            GameManager::getInstance()->playAnimation(aura, "auraLightning", false, true);
            // A sheet without the animation still takes the sprite away.
            aura->runAction(Sequence::create(DelayTime::create(1.0f), removeSelf(aura), nullptr));
            break;
        }
        case 1:
            for (int i = 0; i < 2; ++i) {
                Sprite* glint = placeSprite(parent, "whiteCircle.png", around(), 2);
                if (!glint) return;
                const float scale = 0.2f + static_cast<float>(random(10)) * 0.01f;
                glint->setScale(scale);
                glint->runAction(Sequence::create(TintTo::create(0.05f, 255, 255, 255),
                                                  TintTo::create(0.05f, 255, 160, 0),
                                                  TintTo::create(0.05f, 255, 233, 0), nullptr));
                glint->runAction(
                    Sequence::create(DelayTime::create(0.2f), ScaleTo::create(0.1f, 1.4f * scale), nullptr));
                glint->runAction(
                    Sequence::create(DelayTime::create(0.18f), FadeOut::create(0.14f), removeSelf(glint), nullptr));
            }
            break;
        case 2:
            for (int i = 0; i < 2; ++i) {
                // Kept in a variable because each call of around rolls a new spot, and the shard
                // has to start where the flash is.
                const Vec2 at = around();
                Sprite* flash = placeSprite(parent, "whiteBigCircle.png", at, 2);
                if (!flash) return;
                flash->setColor(Color3B(12, 175, 239));
                flash->setOpacity(150);
                flash->setScale(0.3f);
                flash->runAction(JumpBy::create(0.3f, Vec2::ZERO, 20.0f, 1));
                flash->runAction(Sequence::create(DelayTime::create(2.0f), ScaleTo::create(1.0f, 0.42f), nullptr));
                // A flash lives 3 seconds while ticks come every 0.2, so a long skill has about 30
                // on the field at once: 15 ticks of two.
                flash->runAction(
                    Sequence::create(DelayTime::create(2.0f), FadeOut::create(1.0f), removeSelf(flash), nullptr));
                throwShard(parent, at, 30.0f);
            }
            break;
        case 3:
            for (int i = 0; i < 3; ++i) {
                Sprite* glow = placeSprite(parent, "whiteBigCircle.png", around() + Vec2(0.0f, 30.0f * i), 2);
                if (!glow) return;
                glow->setColor(Color3B(6, 129, 48));
                glow->setOpacity(200);
                glow->setScale(0.4f);
                glow->runAction(TintTo::create(0.3f, 121, 255, 137));
                glow->runAction(
                    Sequence::create(DelayTime::create(0.2f), FadeOut::create(0.1f), removeSelf(glow), nullptr));
            }
            break;
        case 4: {
            Sprite* burst = placeSprite(parent, "yellowBall.png", getPosition(), 2);
            if (!burst) return;
            const float width = burst->getContentSize().width;
            // Fits the burst to 1.3 times the hero's content width: a hero 100 wide and a picture
            // 50 wide give 2.6. A picture without width is left alone to avoid dividing by zero.
            if (width > 0.0f) burst->setScale(1.3f * getContentSize().width / width);
            burst->setOpacity(0);
            burst->runAction(
                Sequence::create(FadeIn::create(0.18f), FadeOut::create(0.14f), removeSelf(burst), nullptr));
            for (int i = 0; i < 3; ++i) {
                Sprite* ball = placeSprite(parent, "yellowBall.png", around(), 2);
                if (!ball) return;
                const float scale = 0.8f + static_cast<float>(random(6)) * 0.1f;
                ball->setScale(scale);
                ball->runAction(
                    Sequence::create(DelayTime::create(0.2f), ScaleTo::create(0.1f, 1.4f * scale), nullptr));
                ball->runAction(
                    Sequence::create(DelayTime::create(0.2f), FadeOut::create(0.14f), removeSelf(ball), nullptr));
            }
            break;
        }
        default:
            break;
    }
}

// Positions are read at the hit, not at launch, so the effect appears where the target stands by
// then. Without a target nothing happens, not even effect 26, which works around the hero.
void Movable::onSkillHit() {
    HelloWorld* w = world();
    if (!skillTarget || !w) return;
    const Vec2 p = skillTarget->getPosition();
    const Vec2 s = getPosition();
    const float z = w->unitScale;
    const float side = facingLeft ? -1.0f : 1.0f;
    switch (skillEffect) {
        case 17:
            w->showEffectAt(17, p);
            break;
        case 18:
            w->showEffect(18, s + Vec2(side * 100.0f, 100.0f) * z, 180.0f);
            break;
        case 19:
            for (int i = 0; i < 6; ++i) {
                Vec2 at = p;
                if (i > 0) {
                    // The first burst is on the target, the other five lie 72 degrees apart on a
                    // flattened ring. With z at 1, i = 2 gives an offset of about 31 sideways and
                    // 48 up.
                    const float radians = static_cast<float>(72 * (i - 1)) * 3.14159265f / 180.0f;
                    at += Vec2(std::cos(radians) * 100.0f * z, std::sin(radians) * 50.0f);
                }
                showIceBurst(at);
            }
            break;
        case 20:
            w->showEffect(20, p + Vec2(0.0f, 50.0f * z), 180.0f);
            break;
        case 21:
            if (unitType == 51) {
                const float dx = static_cast<float>(random(100) - 50);
                const float rotation = static_cast<float>(random(10) - 95);
                w->showEffect(21, s + Vec2(dx, 100.0f) * z, rotation);
            } else {
                const float dy = static_cast<float>(random(100) - 50);
                float rotation = static_cast<float>(random(30) - 15);
                if (facingLeft) rotation += 180.0f;
                w->showEffect(21, p + Vec2(0.0f, z * dy), rotation);
            }
            break;
        case 23: {
            const float rotation = 30.0f + static_cast<float>(random(30));
            w->showEffect(23, p + Vec2(0.0f, 30.0f * z), rotation);
            break;
        }
        // This hit heals instead of showing an effect: it passes ten times the attack, 120 for an
        // attack of 12, and the hero's own position rather than the target's.
        case 26:
            w->healNear(this, s, 10 * attack, 3);
            break;
        case 30:
            w->showLaser(s + Vec2(side * 20.0f, 70.0f), p);
            break;
        default:
            w->showEffect(skillEffect, p + Vec2(0.0f, 30.0f * z), 180.0f);
            break;
    }
}

// Two shards fly aside while one crystal rises 150 and fades over the same 0.6 seconds. Effect 19
// calls this six times per hit.
void Movable::showIceBurst(const Vec2& at) {
    HelloWorld* w = world();
    if (!w || !w->unitNode) return;
    for (int i = 0; i < 2; ++i) throwShard(w->unitNode, at, 30.0f);
    Sprite* crystal = placeSprite(w->unitNode, "iceCrystal.png", at, 5);
    if (!crystal) return;
    crystal->runAction(MoveBy::create(0.6f, Vec2(0.0f, 150.0f)));
    crystal->runAction(Sequence::create(FadeOut::create(0.6f), removeSelf(crystal), nullptr));
}

void Movable::healNearbyAlly() {
    if (HelloWorld* w = world()) w->healFirstNear(this, getPosition(), 100);
}

// The type decides the form and the strength of the hit; a type in none of the lists, such as 49,
// deals nothing here. The lists share no type, so their order is free. Products are cut to whole
// numbers: an attack of 15 at 1.5 times gives 22.
void Movable::dealSpecialHit() {
    HelloWorld* w = world();
    if (!w || !skillTarget) return;
    const Vec2 at = skillTarget->getPosition();
    const float power = static_cast<float>(attack);
    if (isOneOf(unitType, {47, 48, 50, 62, 65, 66, 75, 76, 77, 79, 91})) {
        w->damageArea(at, 10500, static_cast<int>(1.5f * power), isEnemy, this);
    } else if (isOneOf(unitType, {72, 80, 82, 85, 87})) {
        w->damageArea(at, 14500, static_cast<int>(2.0f * power), isEnemy, this);
    } else if (isOneOf(unitType, {52, 53, 55, 58})) {
        w->damageArea(at, 100, 3 * attack, isEnemy, this);
    } else if (isOneOf(unitType, {59, 89, 78})) {
        Movable* victim = skillTarget;
        // True is taken as a death, reported to the world before the hero goes idle. An attack of
        // 10 passes 40 for type 78 and 60 for 59 and 89.
        if (victim->receiveDamage((unitType == 78 ? 4 : 6) * attack, this)) {
            w->onUnitDied(victim);
            goIdle();
        }
    }
}

// Turns a projectile along its path by comparing its position with that of the previous call. A
// zero lastFlightPosition stands for no previous position, so the first call only records one.
void Movable::updateProjectileRotation(float) {
    const Vec2 position = getPosition();
    if (lastFlightPosition == Vec2::ZERO) {
        lastFlightPosition = position;
        return;
    }
    const Vec2 d = position - lastFlightPosition;
    const float degrees = std::atan2(d.y, d.x) * 180.0f / 3.14159265f;
    // Moving straight down gives -90 degrees and so a rotation of 0: the unturned picture points
    // down. Moving right gives a rotation of -90.
    setRotation(-90.0f - degrees);
    lastFlightPosition = position;
}
