/*
 * Builds a button with an outlined X at (60, 60), the middle of its 120-point square; the caller
 * gets null without a button, but a bare button without the label.
 */
#include "game/shell/CloseButton.h"

#include "ember/widgets/Button.h"
#include "ember/widgets/Text.h"

ember::ui::Button* makeCloseButton() {
    auto* close = ember::ui::Button::create("uiPanel_c84632.png");
    if (!close) return nullptr;
    close->setScale9Enabled(true);
    close->setContentSize(ember::Size(120.0f, 120.0f));
    if (auto* x = ember::ui::Text::create("X", "BMDOHYEON.ttf", 64.0f)) {
        x->setName("lblX");
        x->enableOutline(ember::Color4B(0, 0, 0, 255), 3);
        x->setPosition(ember::Vec2(60.0f, 60.0f));
        close->addChild(x);
    }
    return close;
}
