#pragma once

#include <string>

#include "ember/scene/Sprite.h"
#include "ember/scene/SpriteFrame.h"
#include "ember/widgets/Widget.h"

// How the image widgets (check buttons, sliders) fill their sprites.
namespace ember {
namespace ui {

// Loads a file or a sprite frame, as type says, into a sprite.
inline void loadInto(Sprite* sprite, const std::string& name, Widget::TextureResType type) {
    switch (type) {
        case Widget::TextureResType::LOCAL:
            sprite->setTexture(name);
            break;
        case Widget::TextureResType::PLIST:
            sprite->setSpriteFrame(name);
            break;
        default:
            break;
    }
}

// Shows what another sprite shows.
inline void takeFrameOf(Sprite* to, const Sprite* from) {
    if (SpriteFrame* frame = from->getSpriteFrame()) to->setSpriteFrame(frame);
}

} // namespace ui
} // namespace ember
