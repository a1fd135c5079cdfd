/*
 * Builds the popup that offers three support cards during a battle and carries the player's choice
 * to the battle world. A card's index is stored as its widgets' tag, and 4 plus that tag is the
 * support number, 4 to 6. A ticket settles the choice at once: the stored count drops, the world
 * gets the number and the popup closes. A video takes longer: it is started with the number, the
 * reward sets a flag, and a later update hands GameManager's videoType to the world. Both routes
 * end by closing the popup and resuming the battle that opening it paused.
 */
#include <algorithm>
#include <string>

#include "ember/core/Log.h"
#include "ember/platform/UserDefault.h"
#include "ember/scene/ActionEase.h"
#include "ember/scene/ActionProperty.h"
#include "ember/scene/Layer.h"
#include "ember/scene/Sprite.h"
#include "ember/widgets/Button.h"
#include "ember/widgets/Text.h"
#include "game/battle/HelloWorld.h"
#include "game/hud/HudLayer.h"
#include "game/shell/CloseButton.h"
#include "game/shell/GameManager.h"
#include "game/shell/LanguageManager.h"
#include "game/shell/PPLabel.h"
#include "game/shell/ios/PlatformBridge.h"

namespace {

const ember::Color3B kCardText(78, 78, 78);

struct CardUnits {
    int first;
    int second;
};

// The unit types pictured on a card: the early, middle and late campaign show their own troops.
CardUnits cardUnits(int card, int stage) {
    // Stages 12 to 24 use one set of troops; stage 25 and later share the other set with stages 0
    // to 11.
    const bool middle = stage >= 12 && stage < 25;
    switch (card) {
        case 0:
            // Card 0 pictures a single type, so -1 only fills the second place and is never drawn.
            return {middle ? 45 : 0, -1};
        case 1:
            return middle ? CardUnits{25, 26} : CardUnits{1, 2};
        default:
            return middle ? CardUnits{27, 40} : CardUnits{4, 3};
    }
}

// Nine-slice scaling stretches the middle of the image and keeps its corners, so one small picture
// serves cards and buttons of different sizes.
ember::ui::Button* nineSliceButton(const std::string& image, const ember::Size& size) {
    auto* button = ember::ui::Button::create(image);
    button->setScale9Enabled(true);
    button->setContentSize(size);
    return button;
}

} // namespace

void HudLayer::showSupportSelect() {
    GameManager* game = GameManager::getInstance();
    HelloWorld* world = game->getWorld();
    game->playSound(3);
    // The world can be null, here and in the pictures below; the popup then still opens, with
    // cards that show no units.
    if (world) world->pauseGame();

    const int language = LanguageManager::getInstance()->getSelectedLanguage();
    LanguageManager* texts = LanguageManager::getInstance();
    const ember::Vec2 centre(winSize.width / 2.0f, winSize.height / 2.0f);
    auto* popup = ember::Layer::create();
    popup->setName("supportSelect");
    popups.pushBack(popup);
    addChild(popup, 200);

    // The dark backdrop is added first so that the frame and cards lie over it. A tap on it closes
    // the popup, as the close button does.
    auto* backdrop = ember::ui::Button::create("uiBox.png");
    backdrop->setPosition(centre + ember::Vec2(0.0f, 100.0f));
    backdrop->setScale(20.0f);
    backdrop->setOpacity(100);
    backdrop->setColor(ember::Color3B::BLACK);
    backdrop->setPressedActionEnabled(false);
    backdrop->addClickEventListener([this](ember::Ref*) { closePopupAndResume(); });
    popup->addChild(backdrop);

    auto* frame = nineSliceButton("horizontalScrollBackground.png", ember::Size(308.0f, 1270.0f));
    frame->setPosition(centre);
    frame->setZoomScale(0.0f);
    // The frame opens sideways from 308 to 2098 in 0.3 s at a constant height. The cards are
    // children of the popup, not of the frame, so they don't stretch with it.
    frame->runAction(ember::EaseInOut::create(ember::ResizeTo::create(0.3f, ember::Size(2098.0f, 1270.0f)), 2.0f));
    popup->addChild(frame);

    if (PPLabel* title = PPLabel::createWithStyle(texts->getString("choose support"), 60, ember::Color3B(45, 45, 45),
                                                  language != 0, false, 1, false)) {
        title->setPosition(centre + ember::Vec2(0.0f, 400.0f));
        popup->addChild(title);
    }

    const bool arena = game->isColosseum;
    for (int i = 0; i < 3; ++i) {
        // The cards stand at -560, 0 and 560 from the centre; at 520 wide they leave gaps of 40.
        const float t = 560.0f * static_cast<float>(i) - 560.0f;
        auto* card = nineSliceButton("uiBoxSmall.png", ember::Size(520.0f, 520.0f));
        card->setName("card" + std::to_string(i));
        card->setTitleColor(ember::Color3B::BLACK);
        card->setPosition(centre + ember::Vec2(t, 60.0f));
        // The click handlers read the choice from this tag, so the card and the buttons under it
        // must carry the same index.
        card->setTag(i);
        card->addClickEventListener([this](ember::Ref* sender) { onSupportVideo(sender); });
        popup->addChild(card, 99);

        const CardUnits units = cardUnits(i, game->stageIndex);
        // Unit positions count from the card's lower left corner, which puts its middle at 260,
        // 260.
        const float cx = card->getContentSize().width / 2.0f, cy = card->getContentSize().height / 2.0f;
        auto picture = [&](int type, const ember::Vec2& at) {
            ember::Sprite* sprite = world ? world->createUnitSprite(type) : nullptr;
            if (!sprite) return;
            sprite->setName("unit" + std::to_string(type));
            sprite->setPosition(at);
            card->addChild(sprite);
        };
        if (i == 0) {
            // Four copies in a row at x 125, 215, 305 and 395, even about the middle.
            for (int j = 0; j < 4; ++j) picture(units.first, ember::Vec2(cx - 135.0f + 90.0f * j, cy));
        } else if (i == 1) {
            // Three columns at x 180, 260 and 340, with the first type in the upper row and the
            // second in the lower.
            for (int j = 0; j < 3; ++j) {
                picture(units.first, ember::Vec2(cx - 80.0f + 80.0f * j, cy + 70.0f));
                picture(units.second, ember::Vec2(cx - 80.0f + 80.0f * j, cy - 70.0f));
            }
        } else {
            picture(units.first, ember::Vec2(150.0f, 350.0f));
            picture(units.second, ember::Vec2(300.0f, 200.0f));
        }

        if (arena) {
            // Language 5 stacks the word above the buttons instead of beside them: the label goes
            // to -272 and the buttons to -382.
            const float lift = language == 5 ? 48.0f : 0.0f, drop = language == 5 ? 62.0f : 0.0f;
            const int fontSize = static_cast<int>(card->getContentSize().height * 2.0f / 6.0f);
            if (PPLabel* label = PPLabel::createWithStyle(texts->getString("select support"), fontSize, kCardText,
                                                          language != 0, false, 0, false)) {
                label->setAnchorPoint(ember::Vec2(0.0f, 0.5f));
                // The word keeps left of the card's two buttons, in any language's length.
                const float room = 170.0f, width = label->getLabelSize().width;
                // The label is at most 170 wide: a width of 400 keeps the 0.4 scale, while 680
                // gives 0.25. It starts at t - 250, so it ends by t - 80, before the video
                // button's left edge at t - 65. The zero test avoids a division by zero.
                label->setScale(width > 0.0f ? std::min(0.4f, room / width) : 0.4f);
                label->setPosition(centre + ember::Vec2(t - 250.0f, -320.0f + lift));
                popup->addChild(label);
            }
            // x is the button's middle, measured from the card's. At 160 wide the two span -65 to
            // 95 and 100 to 260, ending level with the card's right edge.
            const struct {
                const char* name;
                const char* icon;
                float x;
                bool ticket;
            } buttons[] = {{"btnVideo", "videoIcon.png", 15.0f, false},
                           {"btnTicket", "goldenTicket.png", 180.0f, true}};
            for (const auto& b : buttons) {
                auto* button = nineSliceButton("uiBoxSmall.png", ember::Size(160.0f, 110.0f));
                button->setName(b.name + std::to_string(i));
                button->setPosition(centre + ember::Vec2(t + b.x, -320.0f - drop));
                button->setTag(i);
                if (ember::Sprite* icon = ember::Sprite::create(b.icon)) {
                    icon->setScale(0.8f);
                    icon->setPosition(ember::Vec2(80.0f, 55.0f));
                    button->addChild(icon);
                }
                if (b.ticket)
                    button->addClickEventListener([this](ember::Ref* sender) { onSupportTicket(sender); });
                else
                    button->addClickEventListener([this](ember::Ref* sender) { onSupportVideo(sender); });
                popup->addChild(button);
            }
        } else {
            // Outside the arena video is the only way to pay, so one button takes the card's full
            // width, with its word and icon as children.
            auto* button = nineSliceButton("uiBoxSmall.png", ember::Size(520.0f, 150.0f));
            button->setName("btnVideo" + std::to_string(i));
            button->setPosition(centre + ember::Vec2(t, -320.0f));
            button->setTag(i);
            button->addClickEventListener([this](ember::Ref* sender) { onSupportVideo(sender); });
            const ember::Size size = button->getContentSize();
            if (PPLabel* label = PPLabel::createWithStyle(texts->getString("select support"),
                                                          static_cast<int>(size.height * 2.0f / 6.0f), kCardText,
                                                          language != 0, false, 1, false)) {
                label->setPosition(ember::Vec2(size.width / 2.0f + 70.0f, size.height / 2.0f));
                button->addChild(label);
            }
            if (ember::Sprite* icon = ember::Sprite::create("videoIcon.png")) {
                icon->setPosition(ember::Vec2(language == 5 ? 110.0f : 150.0f, 75.0f));
                button->addChild(icon);
            }
            popup->addChild(button);
        }
    }

    if (arena) {
        // A count never stored reads as 1, giving a new player one ticket. onSupportTicket must
        // use the same default, or the number shown and the number spent would differ.
        const int tickets = ember::UserDefault::getInstance()->getIntegerForKey("KEY_GOLDEN_TICKET", 1);
        if (PPLabel* count =
                PPLabel::createWithStyle(std::to_string(tickets), 50, ember::Color3B::WHITE, false, true, 2, false)) {
            count->setName("lblTickets");
            count->setAnchorPoint(ember::Vec2(1.0f, 0.5f));
            count->setPosition(centre + ember::Vec2(860.0f, 550.0f));
            popup->addChild(count);
            if (ember::Sprite* icon = ember::Sprite::create("goldenTicket.png")) {
                // The count is anchored at its right end and grows leftwards, so the icon is
                // placed by its width: a count 60 wide puts the icon 110 left of that end.
                icon->setPosition(count->getPosition() - ember::Vec2(count->getLabelSize().width + 50.0f, 0.0f));
                popup->addChild(icon);
            }
        }
    }

    // The close is the red X the menu's popups close by, not a bare stop square.
    if (ember::ui::Button* close = makeCloseButton()) {
        close->setName("btnClose");
        close->setPosition(centre + ember::Vec2(800.0f, 400.0f));
        close->addClickEventListener([this](ember::Ref*) { closePopupAndResume(); });
        popup->addChild(close);
    }
}

// Serves both the cards and the video buttons. It grants nothing itself: the popup stays open
// until completeSupportVideo closes it.
void HudLayer::onSupportVideo(ember::Ref* sender) {
    ember::logDebug("on vido click");
    auto* button = dynamic_cast<ember::ui::Widget*>(sender);
    if (!button) return;
    // Disabled before anything else happens, so a second tap on the same widget can't start
    // another video.
    button->setEnabled(false);
    if (isVideoAdReady())
        GameManager::getInstance()->showVideo(4 + button->getTag());
    else
        showMessage(LanguageManager::getInstance()->getString("video not available"));
}

void HudLayer::onSupportTicket(ember::Ref* sender) {
    auto* button = dynamic_cast<ember::ui::Widget*>(sender);
    if (!button) return;
    button->setEnabled(false);
    ember::UserDefault* store = ember::UserDefault::getInstance();
    const int tickets = store->getIntegerForKey("KEY_GOLDEN_TICKET", 1);
    // Checked before the write, so spending never takes the stored count below zero.
    if (tickets <= 0) {
        showMessage(LanguageManager::getInstance()->getString("not enough ticket"));
        return;
    }
    store->setIntegerForKey("KEY_GOLDEN_TICKET", tickets - 1);
    // Card 2 gives 6, the same number its video would, so the world needn't know how the support
    // was paid for.
    if (HelloWorld* world = GameManager::getInstance()->getWorld()) world->setPendingSupport(4 + button->getTag());
    closePopupAndResume();
}

// Only notes the reward; the support is handed over later by completeSupportVideo. Video types
// outside 4 to 6 belong to no card and leave the flag alone.
void HudLayer::markSupportReward() {
    const int type = GameManager::getInstance()->videoType;
    if (type >= 4 && type <= 6) supportRewardEarned = true;
}

// Run by the 0.1 s update after the video's reward: the support is bought, the two top
// popups close and the battle goes on with it.
void HudLayer::completeSupportVideo() {
    // Cleared first, so one reward is handed over once and not again at the next update.
    supportRewardEarned = false;
    GameManager* game = GameManager::getInstance();
    // The number is read back from videoType, which must still hold the card's value when this
    // runs.
    if (HelloWorld* world = game->getWorld()) world->setPendingSupport(game->videoType);
    closeTopPopup();
    closePopupAndResume();
}
