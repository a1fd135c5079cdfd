// The shared small animations of pages and battles, each a fixed composition of actions
// run on the node given (never on GameManager, which is in no scene).
#include <cmath>
#include <cstdlib>

#include "ember/core/EventDispatcher.h"
#include "ember/core/EventListenerTouch.h"
#include "ember/core/Touch.h"
#include "ember/director/Director.h"
#include "ember/scene/ActionEase.h"
#include "ember/scene/ActionInstant.h"
#include "ember/scene/ActionProperty.h"
#include "ember/scene/ActionSequence.h"
#include "ember/scene/Animate.h"
#include "ember/scene/AnimationCache.h"
#include "ember/scene/Sprite.h"
#include "ember/text-tilemap-particles/Label.h"
#include "ember/widgets/Text.h"
#include "ember/widgets/Widget.h"
#include "game/shell/GameManager.h"
#include "game/shell/LanguageManager.h"

using namespace ember;

namespace {

// Source alpha, one.
const BlendFunc kAdditive = {0x0302, 1};

// Meant as the last step of a sequence run on the same node. The lambda keeps only a raw pointer,
// so it must not be run from an action that can outlive the node.
CallFunc* removeSelf(Node* node) {
    return CallFunc::create([node]() { node->removeFromParent(); });
}

// Gives 0 to modulo - 1. A modulo of 0 would divide by zero, which is why callers that pass a
// measured size raise it to at least 1 first.
int random(int modulo) { return std::rand() % modulo; }

} // namespace

// The angle in degrees of the direction that points from "to" back towards "from", since the
// second point is subtracted from the first. With from (10, 0) and to (0, 0) it is 0; with the two
// swapped it is about 180.
double GameManager::getAngle(const Vec2& from, const Vec2& to) {
    const float radians = std::atan2(from.y - to.y, from.x - to.x);
    return static_cast<double>(radians * 180.0f) / 3.14;
}

float GameManager::getDistance(const Vec2& a, const Vec2& b) { return a.distance(b); }

// The scales are absolute, so the node swings between 1.1 and 0.9 whatever scale it had before.
// One swing up and down takes 1.2 seconds and repeats until the action is stopped.
void GameManager::runPulseAction(Node* node) {
    node->runAction(
        RepeatForever::create(Sequence::create(ScaleTo::create(0.6f, 1.1f), ScaleTo::create(0.6f, 0.9f), nullptr)));
}

// Stretches one axis while squeezing the other, around the scale the node has at the call, so call
// it while the node is at its resting scale. For a 100 by 50 node k is 0.05 * 50 = 2.5 and k / w
// is 0.025: x goes to 1.025 times its scale while y goes to 0.975 times, then the reverse. Each
// half takes one period.
void GameManager::runSquashStretchWithPeriod(Node* node, float period) {
    const float sx = node->getScaleX();
    const float sy = node->getScaleY();
    const Size size = node->getContentSize();
    const float w = size.width;
    // The width is the divisor below, so a node without one stays still.
    if (w <= 0) return;
    const float k = 0.05f * std::min(size.width, size.height);
    node->runAction(
        RepeatForever::create(Sequence::create(ScaleTo::create(period, sx * (1 + k / w), sy * (1 - k / w)),
                                               ScaleTo::create(period, sx * (1 - k / w), sy * (1 + k / w)), nullptr)));
}

void GameManager::runSquashStretch(Node* node) { runSquashStretchWithPeriod(node, 0.3f); }

// Two sequences with the same delay run side by side, a fade of 0.3 seconds and a growth of 0.4.
// Opacity and scale are set at once, so the node stays hidden during the delay. The easing
// overshoots a little before settling at scale 1, whatever scale the node had before.
void GameManager::runPopInAction(Node* node, float delay) {
    node->setOpacity(0);
    node->runAction(Sequence::create(DelayTime::create(delay), FadeIn::create(0.3f), nullptr));
    node->setScale(0.1f);
    node->runAction(
        Sequence::create(DelayTime::create(delay), EaseBackOut::create(ScaleTo::create(0.4f, 1.0f)), nullptr));
}

// The popup goes in at z 1000 and the backdrop at 999, so the backdrop covers the layer's lower
// children but never the popup.
void GameManager::showPopupWithBackdrop(Node* popup, Node* layer) {
    layer->addChild(popup, 1000);
    // The popup takes every tap its own controls leave: nothing under it answers while it shows
    // (a raid's surrender button beside its result would leave the raid). The listener goes
    // with the popup.
    auto* swallow = EventListenerTouchOneByOne::create();
    swallow->setSwallowTouches(true);
    // Returning true claims the touch, and swallowing then keeps it from listeners further down. A
    // popup that is hidden but still attached returns false and lets touches through.
    swallow->onTouchBegan = [popup](Touch*, Event*) { return popup->isVisible(); };
    popup->getEventDispatcher()->addEventListenerWithSceneGraphPriority(swallow, popup);
    popup->setScale(0.1f);
    popup->runAction(Sequence::create(ScaleTo::create(0.2f, 1.1f), ScaleTo::create(0.05f, 0.95f),
                                      ScaleTo::create(0.05f, 1.0f), nullptr));
    Sprite* backdrop = Sprite::create("whiteRect.png");
    // The popup is already added and animating here, so a missing picture costs only the backdrop.
    if (!backdrop) return;
    layer->addChild(backdrop, 999);
    backdrop->setOpacity(0);
    backdrop->setColor(Color3B(0, 0, 0));
    backdrop->setTag(7899);
    // The screen size is used directly as the scale factor, so a picture of 1 by 1 already fills
    // the screen and a larger one reaches beyond it.
    backdrop->setScale(screenSize.width, screenSize.height);
    backdrop->setPosition(Vec2(screenSize.width * 0.5f, screenSize.height * 0.5f));
}

// A layer shows one message at a time: tag 9900 marks the current one, and a new message removes
// it at once instead of waiting for its fade.
void GameManager::showMessage(const std::string& text, Node* layer) {
    if (Node* previous = layer->getChildByTag(9900)) previous->removeFromParent();
    // The pixel font has no Hangul and no kana: those languages' messages take the labels' font.
    const int language = LanguageManager::getInstance()->getSelectedLanguage();
    Label* label = Label::createWithTTF(text, language == 8 || language == 9 ? "BMDOHYEON.ttf" : "visitor1.ttf", 26);
    if (!label) return;
    layer->addChild(label, 2002);
    label->enableOutline(Color4B(0, 0, 0, 255), 8);
    label->setTextColor(Color4B(255, 255, 255, 255));
    label->setTag(9900);
    const Size win = Director::getInstance()->getWinSize();
    // Only a label wider than the window gets a fixed width, which makes it wrap. The bounding box
    // includes the scale while the dimensions do not, hence the division.
    if (label->getBoundingBox().size.width > win.width)
        label->setDimensions(win.width / label->getScale(), label->getDimensions().height);
    // Subtracting the layer's x keeps the text centred in the window when the layer is scrolled
    // sideways. With a window 800 wide and the layer at -200, the label sits at 600 in the layer,
    // which is 400 on screen.
    label->setPosition(Vec2(win.width / 2 - layer->getPositionX(), win.height * 0.25f));
    // The message lives 4.5 seconds: 0.5 rising, 3 standing and 1 fading, after which it removes
    // itself.
    label->runAction(Sequence::create(MoveBy::create(0.5f, Vec2(0, 10)), DelayTime::create(3.0f), FadeOut::create(1.0f),
                                      removeSelf(label), nullptr));
}

// Throws count sprites from one point, each in its own random direction but all over the same
// distance, so they end on a circle around the start. Every sprite runs its move, spin and fade at
// the same time and removes itself at the end.
void GameManager::burstSprites(Node* parent, const std::string& frameName, const Vec2& position, int count,
                               float distance, float duration) {
    for (int i = 0; i < count; ++i) {
        Sprite* sprite = Sprite::createWithSpriteFrameName(frameName);
        // Every round asks for the same frame, so one failure ends the whole burst.
        if (!sprite) return;
        parent->addChild(sprite);
        sprite->setPosition(position);
        const int angle = random(360);
        sprite->setRotation(static_cast<float>(angle));
        const float radians = angle * 3.14f / 180.0f;
        // The easing starts fast and slows towards the end, which makes the sprites look flung.
        sprite->runAction(EaseOut::create(
            MoveBy::create(duration, Vec2(std::cos(radians) * distance, std::sin(radians) * distance)), 2.0f));
        sprite->runAction(RotateBy::create(duration, static_cast<float>(random(360) - 180)));
        // The wait and the fade add up to the full duration, so the sprite goes just as its move
        // and spin finish. With a duration of 0.9 it waits 0.6 and fades for 0.3.
        sprite->runAction(Sequence::create(DelayTime::create(2 * duration / 3), FadeOut::create(duration / 3),
                                           removeSelf(sprite), nullptr));
    }
}

void GameManager::playAnimation(Sprite* sprite, const std::string& name, bool loop, bool removeWhenDone) {
    // Comes before the lookup, so an unknown name still halts what runs under tag 0.
    // runNudgeAction uses that tag too, so a nudge in progress on this sprite also ends here.
    sprite->stopAllActionsByTag(0);
    Animation* animation = AnimationCache::getInstance()->getAnimation(name);
    if (!animation) return;
    Animate* animate = Animate::create(animation);
    if (!animate) return;
    // A loop never finishes, so it takes precedence and removeWhenDone is not looked at.
    if (loop) {
        Action* forever = RepeatForever::create(animate);
        forever->setTag(0);
        sprite->runAction(forever);
        return;
    }
    animate->setTag(0);
    if (removeWhenDone)
        sprite->runAction(Sequence::create(animate, removeSelf(sprite), nullptr));
    else
        sprite->runAction(animate);
}

// Six quick moves lasting 0.26 seconds in all. Both directions are measured from 5% of the
// unscaled width, so a node 200 wide jumps by multiples of 10 whatever its height.
void GameManager::runNudgeAction(Node* node) {
    const float x = 0.05f * node->getContentSize().width;
    Action* nudge =
        Sequence::create(MoveBy::create(0.05f, Vec2(x, x)), MoveBy::create(0.05f, Vec2(-2 * x, -x)),
                         MoveBy::create(0.03f, Vec2(1.5f * x, 0)), MoveBy::create(0.05f, Vec2(-x, x)),
                         MoveBy::create(0.05f, Vec2(1.5f * x, -x)), MoveBy::create(0.03f, Vec2(-0.5f * x, 0)), nullptr);
    nudge->setTag(0);
    node->runAction(nudge);
}

// The first half step goes left, each round swings the full distance right and back, and the last
// half step cancels the first, so the node ends where it began. The duration is that of one move,
// not of the whole shake: count 3, distance 10 and duration 0.05 give 8 moves in 0.4 seconds,
// between 5 left and 5 right. A count of 0 leaves just the two half steps.
void GameManager::runShakeAction(Node* node, int count, float distance, float duration) {
    Vector<FiniteTimeAction*> steps;
    steps.pushBack(MoveBy::create(duration, Vec2(-distance / 2, 0)));
    for (int i = 0; i < count; ++i) {
        steps.pushBack(MoveBy::create(duration, Vec2(distance, 0)));
        steps.pushBack(MoveBy::create(duration, Vec2(-distance, 0)));
    }
    steps.pushBack(MoveBy::create(duration, Vec2(distance / 2, 0)));
    node->runAction(Sequence::create(steps));
}

// Centres both nodes with their gap on centerX, then shifts them by offset. Widths 40 and 60 with
// gap 10 around 100 start at 45, so the centres go to 65 and 125. This holds for nodes anchored at
// their middle, with widths taken after scaling.
void GameManager::centerNodePair(Node* a, Node* b, float gap, float centerX, float offset) {
    const float wa = a->getContentSize().width * a->getScaleX();
    const float wb = b->getContentSize().width * b->getScaleX();
    const float left = centerX - (wa + wb + gap) / 2;
    a->setPositionX(left + wa / 2 + offset);
    b->setPositionX(left + wa + gap + wb / 2 + offset);
}

// Only the position is carried over; scale, z order, tag and name are not. If the old node has no
// parent, the new one is left unattached and unmoved. The old node goes last because removal may
// free it, and its position is needed first.
void GameManager::replaceNode(Node* oldNode, Node* newNode) {
    Node* parent = oldNode->getParent();
    if (!parent) return;
    newNode->setPosition(oldNode->getPosition());
    parent->addChild(newNode);
    oldNode->removeFromParent();
}

void GameManager::slideInPopup(Node* panel) {
    const Size size = panel->getContentSize();
    panel->setContentSize(Size(308, size.height));
    panel->runAction(EaseInOut::create(ResizeTo::create(0.3f, size), 2.0f));
    Node* parent = panel->getParent();
    if (!parent) return;
    for (Node* child : parent->getChildren()) {
        if (child == panel || child->getName() == "btnBlock") continue;
        child->setOpacity(0);
        child->runAction(Sequence::create(DelayTime::create(0.2f), FadeIn::create(0.3f), nullptr));
    }
}

// Accepts null. The recursion follows only children that are texts themselves, so a text below
// some other kind of child is not reached.
void GameManager::shrinkTextToFit(ui::Text* text) {
    if (!text) return;
    if (auto* label = dynamic_cast<Label*>(text->getVirtualRenderer())) label->setOverflow(Label::Overflow::SHRINK);
    // The copies that draw a language's outline behind the text shrink with it: at the full size
    // they were cut by the box around the shrunk text.
    for (Node* child : text->getChildren())
        if (auto* copy = dynamic_cast<ui::Text*>(child)) shrinkTextToFit(copy);
}

void GameManager::enableWidget(ui::Widget* widget) { widget->setEnabled(true); }

void GameManager::addSparkleSweep(Node* layer) {
    const float W = screenSize.width;
    const int H = std::max(1, static_cast<int>(screenSize.height));
    auto colour = []() { return Color3B(180 + random(50), 170 + random(50), 80 + random(50)); };
    const struct {
        const char* file;
        int z;
        int opacityBase;
        float scaleStep;
        float delayFactor;
        float delayBase;
        float moveFactor;
        float moveBase;
    } kinds[2] = {{"whiteBigCircle.png", 1000, 200, 0.02f, 1.3f, 0.5f, 0.33f, 0.07f},
                  {"whiteCircle.png", -10, 150, 0.01f, 1.2f, 0.0f, 0.6f, 0.1f}};
    for (const auto& kind : kinds) {
        for (int i = 0; i < 100; ++i) {
            Sprite* circle = Sprite::create(kind.file);
            // Leaves only the inner loop, so the other kind, with its own picture, is still tried.
            if (!circle) break;
            layer->addChild(circle, kind.z);
            // The highest sum is 200 + 54 = 254, which still fits the byte.
            circle->setOpacity(static_cast<uint8_t>(kind.opacityBase + random(55)));
            const float scaleX = (70 + random(130)) * kind.scaleStep;
            circle->setScale(scaleX, scaleX * 0.5f);
            circle->setColor(colour());
            circle->setBlendFunc(kAdditive);
            const float s = circle->getContentSize().width * scaleX;
            const float direction = random(2) ? 1.0f : -1.0f;
            // The drawn width s is also the distance outside the edge, so a circle starts out of
            // sight and travels 2 * s + W to the same distance beyond the other side. With W 800
            // and s 100 it goes from -100 to 900, or back.
            circle->setPosition(Vec2(direction > 0 ? -s : s + W, static_cast<float>(random(H))));
            const float delay = random(100) * kind.delayFactor * 0.01f + kind.delayBase;
            const float move = ((70 + random(30)) * 0.01f) * kind.moveFactor + kind.moveBase;
            circle->runAction(Sequence::create(DelayTime::create(delay),
                                               MoveBy::create(move, Vec2(direction * (2 * s + W), 0)),
                                               removeSelf(circle), nullptr));
        }
    }
}

// Scatters 50 sparkles over the node, each rising and fading in its own endless rhythm until it is
// removed or its actions are stopped.
void GameManager::addRisingSparkles(Node* node) {
    const int width = std::max(1, static_cast<int>(node->getContentSize().width));
    const int height = std::max(1, static_cast<int>(node->getContentSize().height));
    for (int i = 0; i < 50; ++i) {
        Sprite* sparkle = Sprite::create(random(2) ? "whiteGlowCircle.png" : "whiteSmallCircle.png");
        if (!sparkle) break;
        node->addChild(sparkle);
        sparkle->setScale(random(10) * 0.1f);
        const auto opacity = static_cast<uint8_t>(random(200));
        sparkle->setOpacity(opacity);
        const Vec2 start(static_cast<float>(random(width)), static_cast<float>(random(height)));
        sparkle->setPosition(start);
        sparkle->setColor(Color3B(255, 251, 141));
        sparkle->setBlendFunc(kAdditive);
        // The rise and the fade below both last m seconds a round, 1.0 to 1.9. The equal length
        // keeps them in step, so the sparkle is transparent at the moment it jumps back to its
        // start.
        const float m = random(10) * 0.1f + 1.0f;
        sparkle->runAction(RepeatForever::create(Sequence::create(
            MoveBy::create(m, Vec2(0, static_cast<float>(60 + random(60)))), MoveTo::create(0, start), nullptr)));
        // About half the sparkles brighten fully and the others only to their own random opacity.
        // The quarter in, quarter hold and half out below add up to m.
        FiniteTimeAction* fade = random(2) ? static_cast<FiniteTimeAction*>(FadeIn::create(m / 4))
                                           : static_cast<FiniteTimeAction*>(FadeTo::create(m / 4, opacity));
        sparkle->runAction(
            RepeatForever::create(Sequence::create(fade, DelayTime::create(m / 4), FadeOut::create(m / 2), nullptr)));
    }
}

// Two sets of five ellipses turn behind the node in opposite directions, 40 and 20 degrees a
// second. Both axes are scaled from the node's width, so their shape does not depend on its
// height: a width of 100 gives ellipses of 170 by 45 and 280 by 80.
void GameManager::addRotatingRings(Node* node) {
    const float b = node->getContentSize().width;
    const Vec2 centre(node->getContentSize().width * 0.5f, node->getContentSize().height * 0.5f);
    const struct {
        float width, height;
        uint8_t opacity;
        float turn;
    } rings[2] = {{1.7f, 0.45f, 210, 40.0f}, {2.8f, 0.8f, 120, -20.0f}};
    for (const auto& ring : rings) {
        for (int i = 0; i < 5; ++i) {
            Sprite* ellipse = Sprite::create("whiteBigCircle.png");
            // Both rings use this picture, so there is nothing left to try.
            if (!ellipse) return;
            const Size size = ellipse->getContentSize();
            if (size.width > 0 && size.height > 0)
                ellipse->setScale(b * ring.width / size.width, b * ring.height / size.height);
            node->addChild(ellipse, -1);
            ellipse->setColor(Color3B(255, 255, 0));
            ellipse->setBlendFunc(kAdditive);
            ellipse->setOpacity(ring.opacity);
            ellipse->setPosition(centre);
            // Steps of 72 degrees spread the five evenly over the full turn.
            ellipse->setRotation(72.0f * i);
            ellipse->runAction(RepeatForever::create(RotateBy::create(1.0f, ring.turn)));
        }
    }
}
