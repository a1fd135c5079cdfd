#pragma once

#include <string>

#include "ember/text-tilemap-particles/Label.h"

namespace ember {
namespace ui {

// What a label shows besides its font: its words, area, alignment, colours and effects. A label
// refused a font file forgets all of it; a widget that falls back to the system font takes it
// first and gives it back after.
struct LabelLook {
    std::string text;
    Size area;
    TextHAlignment horizontal = TextHAlignment::LEFT;
    TextVAlignment vertical = TextVAlignment::TOP;
    Label::Overflow overflow = Label::Overflow::NONE;
    Color4B letters;
    Color3B tint;
    uint8_t opacity = 255;
    bool outlined = false;
    Color4F outlineColour;
    float outlineSize = 0.0f;
    bool shadowed = false;
    Color4F shadowColour;
    Size shadowOffset;
    float shadowBlur = 0.0f;

    static LabelLook of(const Label* label);
    // The look back on `label`, now in the system font `name` at `size`.
    void giveBackInSystemFont(Label* label, const std::string& name, float size) const;
};

} // namespace ui
} // namespace ember
