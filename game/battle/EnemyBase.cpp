/*
 * Builds units through Movable's setup and turns their facing into movement flags.
 */
#include "game/battle/EnemyBase.h"

#include "ember/core/Scheduler.h"

EnemyBase* EnemyBase::create(int32_t type, int32_t hp, int32_t speed, const std::string& frameName) {
    auto* unit = new EnemyBase();
    unit->init(type, hp, frameName, static_cast<float>(speed));
    unit->sightRangeSq = 100;
    unit->facingLeft = false;
    // Named with its class because the override here is empty and would skip Movable's own step.
    unit->Movable::onCreate();
    return unit;
}

EnemyBase::~EnemyBase() { unschedule(EMBER_SCHEDULE_SELECTOR(EnemyBase::tick)); }

void EnemyBase::walkForward() {
    moveLeft = facingLeft;
    moveRight = !facingLeft;
}
