#pragma once

#include "ember/core/Vector.h"
#include "ember/scene/Sprite.h"

// The sprite that covers one 100 x 100-point cell of the battle map in the fog of war.
class Fog : public ember::Sprite {
public:
    // Not autoreleased: the caller holds the first reference.
    static Fog* create();
    ~Fog() override;

    // The neighbour lists retain one another's cells, so a grid holds itself: the world
    // empties them when it drops the grid (HelloWorld::clearFogCells).
    void clearRings();

    ember::Vector<Fog*> ring1;
    ember::Vector<Fog*> ring2;
    float corner[2] = {0.0f, 0.0f};
    int32_t fogLevel = 0;
    int32_t shownLevel = 0;
};
