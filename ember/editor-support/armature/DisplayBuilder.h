#pragma once

#include <string>

namespace studio {

class Bone;
class DecorativeDisplay;
class Skin;

// Makes the display nodes of a bone from their data and refreshes the current one.
class DisplayBuilder {
public:
    static void createDisplay(Bone* bone, DecorativeDisplay* display);
    static void updateDisplay(Bone* bone, float dt, bool dirty);

    static void createSpriteDisplay(Bone* bone, DecorativeDisplay* display);
    static void setupSpriteDisplay(Bone* bone, DecorativeDisplay* display, const std::string& name, Skin* skin);
    static void createArmatureDisplay(Bone* bone, DecorativeDisplay* display);
    static void createParticleDisplay(Bone* bone, DecorativeDisplay* display);
    static void updateParticleDisplay(Bone* bone, float dt);
    static void updateArmatureDisplay(Bone* bone, float dt);
};

} // namespace studio
