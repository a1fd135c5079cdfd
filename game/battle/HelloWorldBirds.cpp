/*
 * Sends a flock of twenty birds up and to the right across the battle. Every bird gets a random
 * look, place, size and flight around a triangular formation, is added to unitNode and removes
 * itself when its flight ends. No pointer to a bird is kept, so nothing has to be cleaned up
 * later.
 */
#include <cstdlib>
#include <string>

#include "ember/scene/ActionProperty.h"
#include "ember/scene/ActionSequence.h"
#include "ember/scene/Sprite.h"
#include "game/battle/EffectNodes.h"
#include "game/battle/HelloWorld.h"
#include "game/shell/GameManager.h"

void HelloWorld::launchBirds() {
    // Subtracting the layer's position ties the start to the screen instead of the map: with the
    // layer at x -300, bx is 400.
    const float bx = static_cast<float>(static_cast<int>(100.0f - getPositionX()));
    const float by = static_cast<float>(static_cast<int>(-400.0f - getPositionY()));
    int row = 1, column = 0;
    for (int i = 0; i < 20; ++i) {
        // The generator is drawn in the same order whether or not the frames load, so that
        // a battle's later random choices do not depend on the bundle.
        const int look = std::rand() % 3;
        const int jx = std::rand() % 400;
        const int jy = std::rand() % 400;
        const float x = bx - row * 45.0f + column * 90.0f + jx + 200.0f;
        const float y = by - row * 90.0f - column * 100.0f + jy + 200.0f;
        const float rotation = static_cast<float>(std::rand() % 30 + 20);
        const float scale = static_cast<float>(std::rand() % 60) * 0.01f + 0.7f;
        const int mx = std::rand() % 200 + 2000;
        const int my = std::rand() % 400 + 2200;
        const float nextScale = static_cast<float>(std::rand() % 60) * 0.01f + 0.7f;
        // Row n holds n birds, so the twenty fill rows 1 to 5 and five places of row 6.
        if (++column == row) {
            ++row;
            column = 0;
        }
        ember::Sprite* bird = ember::Sprite::createWithSpriteFrameName("bird0.png");
        // The skip comes after the draws and the row count, so a missing bird leaves a gap and
        // does not shift the others.
        if (!bird || !unitNode) continue;
        GameManager::getInstance()->playAnimation(bird, "bird" + std::to_string(look), true, false);
        unitNode->addChild(bird);
        bird->setPosition(ember::Vec2(x, y));
        bird->setRotation(rotation);
        bird->setScale(scale);
        // Larger birds fly faster, as if nearer: scale 0.7 takes about 2.9 seconds and scale 1.25
        // takes 1.6.
        bird->runAction(ember::Sequence::create(
            ember::DelayTime::create(0.3f),
            ember::MoveBy::create(2.0f / scale, ember::Vec2(static_cast<float>(mx), static_cast<float>(my))),
            removeSelf(bird), nullptr));
        // Runs beside the flight. A bird above scale 1 is removed before this change of size is
        // complete.
        bird->runAction(
            ember::Sequence::create(ember::DelayTime::create(0.3f), ember::ScaleTo::create(2.0f, nextScale), nullptr));
    }
}
