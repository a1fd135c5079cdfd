/*
 * Takes a snapshot of a label's text, layout, colours and effects, and later puts it back on a
 * label together with a system font. The label must not be null in either step.
 */
#include "ember/widgets/LabelLook.h"

namespace ember {
namespace ui {

LabelLook LabelLook::of(const Label* label) {
    LabelLook look;
    look.text = label->getString();
    look.area = label->getDimensions();
    look.horizontal = label->getHorizontalAlignment();
    look.vertical = label->getVerticalAlignment();
    look.overflow = label->getOverflow();
    look.letters = label->getTextColor();
    look.tint = label->getColor();
    look.opacity = label->getOpacity();
    // An outline counts only if it is the active effect and has a width above zero; the effect
    // type alone is not enough.
    look.outlined = label->getLabelEffectType() == LabelEffect::OUTLINE && label->getOutlineSize() > 0.0f;
    look.outlineColour = label->getEffectColor();
    look.outlineSize = label->getOutlineSize();
    look.shadowed = label->isShadowEnabled();
    look.shadowColour = label->getShadowColor();
    look.shadowOffset = label->getShadowOffset();
    look.shadowBlur = label->getShadowBlurRadius();
    return look;
}

void LabelLook::giveBackInSystemFont(Label* label, const std::string& name, float size) const {
    label->setSystemFontName(name);
    label->setSystemFontSize(size);
    label->setDimensions(area.width, area.height);
    label->setAlignment(horizontal, vertical);
    label->setOverflow(overflow);
    label->setTextColor(letters);
    label->setColor(tint);
    label->setOpacity(opacity);
    // The width is passed on as an int, so 2.7 becomes 2.
    if (outlined) label->enableOutline(Color4B(outlineColour), static_cast<int>(outlineSize));
    if (shadowed) label->enableShadow(Color4B(shadowColour), shadowOffset, static_cast<int>(shadowBlur));
    // The text goes in after font, area and effects, and the refresh is requested last, when all
    // settings are in place.
    label->setString(text);
    label->requestSystemFontRefresh();
}

} // namespace ui
} // namespace ember
