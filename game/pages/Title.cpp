#include "game/pages/Title.h"

#include <algorithm>
#include <new>
#include <string>

#include "ember/core/Log.h"
#include "ember/director/Director.h"
#include "ember/scene/Scene.h"
#include "ember/scene/Sprite.h"
#include "ember/scene/Transition.h"
#include "ember/widgets/Button.h"
#include "ember/widgets/ImageView.h"
#include "game/shell/GameLinks.h"
#include "game/shell/GameManager.h"
#include "game/shell/LanguageManager.h"
#include "game/shell/PPLabel.h"

namespace {

const ember::Color3B kTextGrey(78, 78, 78);

int clampStage(int stage) { return std::min(std::max(stage, 0), Title::kLastCampaignStage); }

} // namespace

Title* Title::create() {
    auto* page = new (std::nothrow) Title();
    if (page && page->init()) {
        page->autorelease();
        return page;
    }
    delete page;
    return nullptr;
}

Title::~Title() {
    GameManager* game = GameManager::getInstance();
    if (game->titlePage == this) game->titlePage = nullptr;
}

bool Title::init() {
    if (!PageBase::init()) return false;
    GameManager* game = GameManager::getInstance();
    game->titlePage = this;
    const ember::Vec2 centre(_winSize.width / 2.0f, _winSize.height / 2.0f);

    if (ember::Sprite* background = ember::Sprite::create("titleBackground.png")) {
        background->setName("sptBackground");
        background->setPosition(centre);
        const ember::Size size = background->getContentSize();
        if (size.width > 0.0f && size.height > 0.0f)
            background->setScale(std::max(_winSize.width / size.width, _winSize.height / size.height));
        addChild(background);
    } else {
        ember::log("Title: no titleBackground.png");
    }
    PPLabel* name = PPLabel::createWithStyle("Skirmora", 160, ember::Color3B::WHITE, false, true, 1, true);
    name->setName("lblTitle");
    name->setPosition(centre + ember::Vec2(0.0f, _winSize.height / 3.0f));
    addChild(name, 2);

    auto* play = ember::ui::Button::create("uiBoxSmallBlue.png");
    play->setName("btnPlay");
    play->setScale9Enabled(true);
    play->setContentSize(ember::Size(500.0f, 180.0f));
    play->setPosition(ember::Vec2(centre.x, _winSize.height / 6.0f));
    play->addClickEventListener([this](ember::Ref*) { tryPlaySelectedStage(); });
    PPLabel* title = PPLabel::createWithStyle(LanguageManager::getInstance()->getString("play"), 60, kTextGrey, true,
                                              false, 1, false);
    title->setPosition(ember::Vec2(250.0f, 90.0f));
    play->addChild(title);
    addChild(play, 3);

    // The stage last played, else the next one to clear.
    const int last = game->stageIndex;
    showWorldMap(last >= 0 && last <= kLastCampaignStage ? last : game->getNextStage());
    return true;
}

void Title::showWorldMap(int stage) {
    selectedStage = clampStage(stage);
    const ember::Vec2 centre(_winSize.width / 2.0f, _winSize.height / 2.0f);
    auto* map = dynamic_cast<ember::ui::ImageView*>(getChildByName("imgWorldMap"));
    if (!map) {
        map = ember::ui::ImageView::create("worldMap.png");
        map->setName("imgWorldMap");
        map->setScale9Enabled(true);
        map->setContentSize(ember::Size(_winSize.width * 0.6f, _winSize.height * 0.4f));
        map->setPosition(centre);
        addChild(map, 1);
        PPLabel* label = PPLabel::createWithStyle("", 90, ember::Color3B::WHITE, false, true, 1, true);
        label->setName("lblStage");
        label->setPosition(ember::Vec2(map->getContentSize().width / 2.0f, map->getContentSize().height / 2.0f));
        map->addChild(label);
    }
    if (auto* label = dynamic_cast<PPLabel*>(map->getChildByName("lblStage")))
        label->setString(std::to_string(selectedStage + 1));
}

void Title::showChapterSelect() { showWorldMap(selectedStage); }

void Title::tryPlaySelectedStage() {
    if (starting) return;
    auto& createBattle = GameLinks::get().createBattleScene;
    if (!createBattle) {
        ember::log("Title: no battle to start");
        return;
    }
    GameManager* game = GameManager::getInstance();
    game->gameMode = 0;
    game->continueSavedBattle = false;
    ember::Scene* scene = createBattle(selectedStage, 0, false);
    if (!scene) {
        ember::log("Title: stage %d could not be built", selectedStage);
        return;
    }
    starting = true;
    ember::Director::getInstance()->replaceScene(ember::TransitionFade::create(1.0f, scene, ember::Color3B::BLACK));
}
