#include "ember/core/Log.h"
#include "ember/editor-support/layout-loader/SceneLoader.h"
#include "ember/widgets/Text.h"
#include "ember/widgets/Widget.h"
#include "game/hud/HudLayer.h"
#include "game/shell/LanguageManager.h"

// A PvP battle whose link broke, or that the opponent's game broke, has no result: the box says
// why, and its one button (or the back key) leads back to the menu.
void HudLayer::showLostLink(const char* textKey) {
    if (getChildByName("lostLinkPopup")) return;
    ember::Node* box = ember::SceneLoader::getInstance()->createNode("MessageBox.lyb");
    if (!box) {
        ember::log("HudLayer: cannot load MessageBox.lyb");
        return;
    }
    box->setName("lostLinkPopup");
    box->setPosition(ember::Vec2((winSize.width - box->getContentSize().width) / 2.0f,
                                 (winSize.height - box->getContentSize().height) / 2.0f));
    addChild(box, 1000);
    LanguageManager* language = LanguageManager::getInstance();
    if (auto* text = dynamic_cast<ember::ui::Text*>(findNamed(box, "lblDescription")))
        language->setTextByKey(text, textKey);
    if (ember::Node* no = findNamed(box, "btnNo")) no->setVisible(false);
    auto* ok = dynamic_cast<ember::ui::Widget*>(findNamed(box, "btnYes"));
    if (!ok) return;
    ok->setPositionX(box->getContentSize().width / 2.0f);
    if (auto* label = dynamic_cast<ember::ui::Text*>(ok->getChildByName("lbl"))) language->setTextByKey(label, "ok");
    ok->addClickEventListener([this](ember::Ref* sender) {
        if (auto* button = dynamic_cast<ember::ui::Widget*>(sender)) button->setEnabled(false);
        leaveToTitle();
    });
}
