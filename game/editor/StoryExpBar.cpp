// Hero 0's experience bar at the top of the HUD while the story's fight runs: the level and how
// far the hero is toward the next one.
#include "ember/scene/Sprite.h"
#include "ember/widgets/LoadingBar.h"
#include "ember/widgets/Text.h"
#include "game/editor/EditorHud.h"
#include "game/editor/EditorWorld.h"
#include "game/shell/LanguageManager.h"

namespace {

// Builds the fight's experience panel out of one white sprite frame, stretched and tinted for each
// layer, and takes it down again. The panel is a HUD child named "expBar", and that name is the
// only record of whether it is shown. Its bar and level text carry the names setExpBar looks for,
// and showHeroExp gets hero 0's values once the panel is complete.
constexpr float kBarWidth = 480.0f;
constexpr float kBarHeight = 34.0f;

// Stretches the white frame to the wanted size by scaling each axis with wanted size over own
// size: a frame 8 wide needs a factor of 61 for a width of 488. Returns null if the sprite cannot
// be made.
ember::Sprite* plate(const ember::Size& size, const ember::Color3B& colour) {
    ember::Sprite* rect = ember::Sprite::createWithSpriteFrameName("whiteRect.png");
    if (!rect) return nullptr;
    rect->setScaleX(size.width / rect->getContentSize().width);
    rect->setScaleY(size.height / rect->getContentSize().height);
    rect->setColor(colour);
    return rect;
}

} // namespace

// Calling it while the panel is up changes nothing. Children are added from back to front: the
// frame, which stands out 4 on each side, then the groove, then the fill.
void EditorHud::showStoryExpBar() {
    if (getChildByName("expBar")) return;
    ember::Node* panel = ember::Node::create();
    panel->setName("expBar");
    panel->setPosition(ember::Vec2(winSize.width / 2.0f, winSize.height - 60.0f));
    addChild(panel, 8);
    if (ember::Sprite* frame = plate(ember::Size(kBarWidth + 8.0f, kBarHeight + 8.0f), ember::Color3B(52, 34, 20)))
        panel->addChild(frame);
    if (ember::Sprite* groove = plate(ember::Size(kBarWidth, kBarHeight), ember::Color3B(24, 24, 30)))
        panel->addChild(groove);
    ember::ui::LoadingBar* bar = ember::ui::LoadingBar::create();
    bar->setName("pbExp");
    bar->loadTexture("whiteRect.png", ember::ui::Widget::TextureResType::PLIST);
    bar->setScale9Enabled(true);
    bar->setContentSize(ember::Size(kBarWidth, kBarHeight));
    bar->setColor(ember::Color3B(120, 200, 255));
    panel->addChild(bar);
    LanguageManager* language = LanguageManager::getInstance();
    ember::ui::Text* title = ember::ui::Text::create(language->getString("hero level"), language->getFontName(), 48.0f);
    title->setAnchorPoint(ember::Vec2(1.0f, 0.5f));
    // The title ends at -240 - 76 = -316 and grows to the left, while the level begins at -310 and
    // grows to the right, so neither runs into the other whatever its length.
    title->setPosition(ember::Vec2(-kBarWidth / 2.0f - 76.0f, 0.0f));
    title->enableOutline(ember::Color4B::BLACK, 3);
    panel->addChild(title);
    ember::ui::Text* level = ember::ui::Text::create("", language->getFontName(), 48.0f);
    level->setName("lblLevel");
    level->setAnchorPoint(ember::Vec2(0.0f, 0.5f));
    level->setPosition(ember::Vec2(-kBarWidth / 2.0f - 70.0f, 0.0f));
    level->enableOutline(ember::Color4B::BLACK, 3);
    panel->addChild(level);
    const int heroLevel = EditorWorld::getHeroLevel(0);
    showHeroExp(heroLevel, EditorWorld::getHeroExp(0), EditorWorld::getExpForNextLevel(heroLevel));
}

void EditorHud::hideStoryExpBar() {
    if (ember::Node* panel = getChildByName("expBar")) panel->removeFromParent();
}
