#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "ember/core/StringUtils.h"
#include "ember/scene/Sprite.h"
#include "ember/text-tilemap-particles/Label.h"
#include "ember/widgets/ImageView.h"
#include "game/battle/HelloWorld.h"
#include "game/hud/HudLayer.h"
#include "game/shell/GameManager.h"
#include "game/shell/LanguageManager.h"
#include "game/shell/PPLabel.h"

namespace {

constexpr int kTutorialStage = 0;
// Narrow enough that one of its three places along the top leaves a unit's radial menu clear.
const ember::Size kTutorialPanelSize(760.0f, 240.0f);
constexpr float kTutorialPanelMargin = 40.0f;
constexpr int kLastHowToStep = 10;
// The step's 320 x 180 picture on its board, its words under it on the board too: over the
// field white words would vanish on light ground, leaving a picture without words.
const ember::Size kHowToBoardSize(690.0f, 330.0f);
// The board hangs from the text panel's top edge, clear of the counters above.
const float kHowToBoardDrop = (kHowToBoardSize.height - kTutorialPanelSize.height) / 2.0f;

// A byte-cut of UTF-8 text that ends inside a character is not shown: the text renderer
// would be handed a broken sequence.
bool isWholeUtf8(const std::string& text) {
    std::u32string decoded;
    return ember::StringUtils::utf8ToUtf32(text, decoded);
}

ember::Label* panelLabel(ember::Node* panel) {
    return panel ? dynamic_cast<ember::Label*>(panel->getChildByName("lbl")) : nullptr;
}

float worldUnitScale() {
    HelloWorld* world = GameManager::getInstance()->getWorld();
    return world && world->unitScale > 0.0f ? world->unitScale : 0.5f;
}

} // namespace

void HudLayer::buildTutorialPanel() {
    tutorialStep = 0;
    tutorialPanel = ember::Node::create();
    addChild(tutorialPanel, 200);

    auto* blocker = ember::ui::ImageView::create("uiBox.png");
    blocker->setName("imgBlocker");
    blocker->setTouchEnabled(true);
    // A step asks for a tap on the map or a button below: the blocker sees the tap, never takes it.
    // It alone answers taps, on the text panel too, so each tap counts once.
    blocker->setSwallowTouches(false);
    blocker->setScale(100.0f);
    blocker->setColor(ember::Color3B::BLACK);
    blocker->setOpacity(50);
    blocker->setPosition(ember::Vec2(winSize.width / 2.0f, winSize.height / 2.0f));
    blocker->addClickEventListener([this](ember::Ref*) { showTutorialHowTo(); });
    tutorialPanel->addChild(blocker, -1);

    const ember::Vec2 centre = tutorialPanelCentre();
    auto* panel = ember::ui::ImageView::create("tutorialPanel.png");
    panel->setName("imgPanel");
    panel->setScale9Enabled(true);
    panel->setContentSize(kTutorialPanelSize);
    panel->setPosition(centre);
    tutorialPanel->addChild(panel);

    if (ember::Label* label = LanguageManager::getInstance()->createLabel("", ember::Color4B::BLACK, 50.0f)) {
        label->setName("lbl");
        label->setPosition(centre + ember::Vec2(80.0f, 0.0f));
        label->setDimensions(kTutorialPanelSize.width - 200.0f, kTutorialPanelSize.height - 20.0f);
        label->setVerticalAlignment(ember::TextVAlignment::CENTER);
        tutorialPanel->addChild(label);
    }

    ember::Sprite* icon = ember::Sprite::createWithSpriteFrameName("workerAxeStand0.png");
    if (!icon) icon = ember::Sprite::create();
    icon->setName("sptIcon");
    icon->setPosition(tutorialIconHome());
    icon->setScale(0.6f / worldUnitScale());
    tutorialPanel->addChild(icon);
    GameManager::getInstance()->playAnimation(icon, "workerStand", true, false);

    tutorialTypedLength = 0;
    tutorialText = LanguageManager::getInstance()->getString("tutorial 0");
    schedule(EMBER_SCHEDULE_SELECTOR(HudLayer::typeTutorialText), 0.1f);
}

ember::Vec2 HudLayer::tutorialPanelCentre() const {
    // Along the top, below the counters: the controls a step points at are lower, but for the
    // radial menu of a unit high on the screen, which placeTutorialPanel keeps clear.
    return ember::Vec2(winSize.width / 2.0f + tutorialPanelShift, winSize.height - 234.0f);
}

namespace {

// A rectangle of a node's parent on the screen.
ember::Rect onScreen(const ember::Node* parent, const ember::Rect& box) {
    const ember::Vec2 from = parent->convertToWorldSpace(box.origin);
    const ember::Vec2 to = parent->convertToWorldSpace(ember::Vec2(box.getMaxX(), box.getMaxY()));
    return ember::Rect(from.x, from.y, to.x - from.x, to.y - from.y);
}

// What the step asks the player to tap, on the screen: the panel leaves it in sight.
std::vector<ember::Rect> tutorialTargets(HelloWorld* world, int step) {
    std::vector<ember::Rect> targets;
    auto add = [&](const ember::Vector<Movable*>& units, const std::function<bool(const Movable*)>& wanted) {
        for (Movable* unit : units)
            if (unit->isVisible() && unit->getParent() && wanted(unit))
                targets.push_back(onScreen(unit->getParent(), unit->getFigureRect()));
    };
    switch (step) {
        case 0:
        case 5:
            add(world->ownUnits, [](const Movable* unit) { return unit->unitType == 0; });
            break;
        case 3:
            add(world->neutralUnits, [](const Movable* unit) { return unit->unitType == 11; });
            break;
        case 8:
            add(world->ownUnits, [](const Movable* unit) { return unit->unitType == 6; });
            break;
        case 9:
        case 10:
            add(world->ownUnits, [](const Movable* unit) { return !unit->isBuilding && unit->unitType != 0; });
            break;
        default:
            break;
    }
    if (world->placementGhost)
        targets.push_back(onScreen(world, ember::Rect(world->placementGhost->getPosition(),
                                                      world->placementFootprint * HelloWorld::kTileSide)));
    return targets;
}

} // namespace

void HudLayer::placeTutorialPanel() {
    HelloWorld* world = GameManager::getInstance()->getWorld();
    ember::Node* panel = tutorialPanel ? tutorialPanel->getChildByName("imgPanel") : nullptr;
    if (!world || !panel) return;
    std::vector<ember::Rect> buttons;
    for (int i = 0; i < 6; ++i) {
        ember::Node* holder = world->getChildByName("btnMenu" + std::to_string(i));
        ember::Node* button = holder ? holder->getChildByName("btn") : nullptr;
        if (!button || !holder->isVisible()) continue;
        buttons.push_back(onScreen(holder, button->getBoundingBox()));
    }
    const std::vector<ember::Rect> targets = tutorialTargets(world, tutorialStep);
    // The middle of the top, else its left or its right end, clear of the menu and of what the
    // step points at; then clear of the menu alone. With every place taken the panel makes way
    // until the menu closes.
    const float side = winSize.width / 2.0f - kTutorialPanelMargin - kTutorialPanelSize.width / 2.0f;
    const ember::Size size = kTutorialPanelSize;
    const ember::Vec2 centre = tutorialPanelCentre() - ember::Vec2(tutorialPanelShift, 0.0f);
    for (int pass = 0; pass < 2; ++pass) {
        for (float shift : {0.0f, -side, side}) {
            const ember::Rect place(centre.x + shift - size.width / 2.0f, centre.y - size.height / 2.0f, size.width,
                                    size.height);
            bool clear = true;
            for (const ember::Rect& button : buttons) clear = clear && !place.intersectsRect(button);
            if (pass == 0)
                for (const ember::Rect& target : targets) clear = clear && !place.intersectsRect(target);
            if (!clear) continue;
            // The parts move one by one: a label keeps drawing where it stood when only its parent moves.
            const ember::Vec2 by(centre.x + shift - tutorialPanelCentre().x, 0.0f);
            for (const char* name : {"imgPanel", "lbl", "sptIcon"})
                if (ember::Node* part = tutorialPanel->getChildByName(name))
                    part->setPosition(part->getPosition() + by);
            // The how-to page stands in the panel's place and makes way with it.
            if (howToPanel)
                for (ember::Node* part : howToPanel->getChildren()) part->setPosition(part->getPosition() + by);
            tutorialPanelShift = shift;
            if (tutorialPanelMadeWay) tutorialPanel->setVisible(true);
            tutorialPanelMadeWay = false;
            return;
        }
    }
    if (howToPanel) howToPanel->setVisible(false);
    if (tutorialPanel->isVisible()) {
        tutorialPanel->setVisible(false);
        tutorialPanelMadeWay = true;
    }
}

void HudLayer::fitTutorialIcon() {
    // A step's picture (a farm, a mine) keeps to its place beside the text instead of over it.
    constexpr float kMost = 180.0f;
    ember::Node* icon = tutorialIcon();
    if (!icon) return;
    const ember::Size size = icon->getContentSize();
    const float longest =
        std::max(size.width * std::fabs(icon->getScaleX()), size.height * std::fabs(icon->getScaleY()));
    if (longest <= kMost) return;
    const float by = kMost / longest;
    icon->setScale(icon->getScaleX() * by, icon->getScaleY() * by);
}

void HudLayer::typeTutorialText(float) {
    if (tutorialFinished) {
        unschedule(EMBER_SCHEDULE_SELECTOR(HudLayer::typeTutorialText));
        if (tutorialPanel) tutorialPanel->removeFromParent();
        tutorialPanel = nullptr;
        return;
    }
    ember::Label* label = panelLabel(tutorialPanel);
    if (tutorialTypedLength == 0) {
        if (tutorialPanel) tutorialPanel->setVisible(true);
        if (label) label->setString("");
        if (howToPanel) {
            howToPanel->setVisible(false);
            unschedule(EMBER_SCHEDULE_SELECTOR(HudLayer::animateHowToImage));
        }
    }
    placeTutorialPanel();
    fitTutorialIcon();
    if (!label) return;
    if (static_cast<int>(tutorialText.size()) < tutorialTypedLength) {
        label->setString(tutorialText);
        return;
    }
    const std::string typed = tutorialText.substr(0, static_cast<size_t>(tutorialTypedLength));
    if (isWholeUtf8(typed)) label->setString(typed);
    tutorialTypedLength += 2;
}

void HudLayer::showTutorialHowTo() {
    if (tutorialTypedLength < static_cast<int>(tutorialText.size())) {
        tutorialTypedLength = static_cast<int>(tutorialText.size());
        return;
    }
    if (tutorialPanel) tutorialPanel->setVisible(false);
    tutorialPanelMadeWay = false;
    if (!howToPanel) {
        howToPanel = ember::Node::create();
        addChild(howToPanel);
        // The how-to pictures lie on a framed parchment board, in the text panel's place below
        // the counters, which it would otherwise cover.
        auto* back = ember::ui::ImageView::create("verticalScrollBackground.png");
        back->setName("imgBack");
        back->setScale9Enabled(true);
        back->setContentSize(kHowToBoardSize);
        back->setPosition(tutorialPanelCentre() - ember::Vec2(0.0f, kHowToBoardDrop));
        howToPanel->addChild(back);
        const float top = back->getPositionY() + kHowToBoardSize.height / 2.0f;
        auto* content = ember::ui::ImageView::create();
        content->setName("imgContent");
        content->setPosition(ember::Vec2(back->getPositionX(), top - 110.0f));
        howToPanel->addChild(content);
        PPLabel* text = PPLabel::createWithText("Tutorial", 34, kTextGrey, true);
        text->setName("lbl");
        text->setHorizontalAlignment(1, false);
        text->setPosition(ember::Vec2(back->getPositionX(), top - 260.0f));
        text->setMaxLineWidth(kHowToBoardSize.width - 40.0f, true);
        howToPanel->addChild(text);
    }
    if (tutorialStep > kLastHowToStep) return;
    howToPanel->setVisible(true);
    auto* content = dynamic_cast<ember::ui::ImageView*>(howToPanel->getChildByName("imgContent"));
    if (tutorialStep == 1 || tutorialStep == 10)
        schedule(EMBER_SCHEDULE_SELECTOR(HudLayer::animateHowToImage), 0.1f);
    else if (content)
        content->loadTexture(ember::StringUtils::formatString("tutorial%d.png", tutorialStep));
    if (auto* text = dynamic_cast<PPLabel*>(howToPanel->getChildByName("lbl")))
        text->setString(LanguageManager::getInstance()->getString(
            ember::StringUtils::formatString("tutorialHowTo%d", tutorialStep)));
}

void HudLayer::animateHowToImage(float) {
    howToFrameCounter += 1;
    auto* content =
        howToPanel ? dynamic_cast<ember::ui::ImageView*>(howToPanel->getChildByName("imgContent")) : nullptr;
    auto show = [content](const char* picture) {
        if (content) content->loadTexture(picture);
    };
    if (tutorialStep == 10) {
        static const char* const kPictures[] = {"tutorial1_1.png", "tutorial1.png", "tutorial10_0.png",
                                                "tutorial10_1.png"};
        if (howToFrameCounter >= 0 && howToFrameCounter < 4) show(kPictures[howToFrameCounter]);
        if (howToFrameCounter >= 13) howToFrameCounter = -1;
    } else if (tutorialStep == 1) {
        if (howToFrameCounter == 0) show("tutorial1_1.png");
        if (howToFrameCounter == 2) show("tutorial1.png");
        if (howToFrameCounter > 12) howToFrameCounter = -1;
    }
}

void HudLayer::onTutorialBuildPressed() {
    HelloWorld* world = GameManager::getInstance()->getWorld();
    if (world && world->stageIndex == kTutorialStage) world->onTutorialBuildPressed();
}

void HudLayer::beginTutorialStep(int step) {
    tutorialStep = step;
    tutorialTypedLength = 0;
    tutorialText = LanguageManager::getInstance()->getString(ember::StringUtils::formatString("tutorial %d", step));
}

ember::Vec2 HudLayer::tutorialIconHome() const { return tutorialPanelCentre() - ember::Vec2(290.0f, 0.0f); }

ember::Node* HudLayer::tutorialIcon() const {
    return tutorialPanel ? tutorialPanel->getChildByName("sptIcon") : nullptr;
}
