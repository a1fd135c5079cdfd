#pragma once

#include "game/battle/Movable.h"

// The class the battle world instantiates for units and buildings.
class EnemyBase : public Movable {
public:
    // Not autoreleased, like Movable::create.
    static EnemyBase* create(int32_t type, int32_t hp, int32_t speed, const std::string& frameName);
    ~EnemyBase() override;

    void onCreate() override {}
    virtual void walkForward();
    virtual void tick(float) {}
};
