#pragma once

#include <cstdint>

#include "ember/core/Geometry.h"
#include "ember/scene/Sprite.h"

namespace ember {

class Renderer;
class Texture2D;

// One laid-out letter of a label, handed out by Label::getLetter so a caller
// can move, tint or hide it. It never draws itself: its quad lives in the
// label's batch node atlas and is drawn with the rest of the text.
class LabelLetter : public Sprite {
public:
    static LabelLetter* create();
    static LabelLetter* createWithTexture(Texture2D* texture, const Rect& rect, bool rotated = false);

    ~LabelLetter() override;

    void setVisible(bool visible) override;
    bool isLetterVisible() const { return _letterVisible; }
    using Sprite::draw;
    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override {}
    void updateTransform() override;
    void updateColor() override;

protected:
    LabelLetter() = default;

    bool _letterVisible = true;
};

} // namespace ember
