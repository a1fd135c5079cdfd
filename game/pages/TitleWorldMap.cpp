// The world map before a campaign stage: the map zooms to the stage's region, then the
// mission board, the scrolling story and the Play button fade in.
#include <algorithm>
#include <vector>

#include "ember/core/Log.h"
#include "ember/core/StringUtils.h"
#include "ember/director/Director.h"
#include "ember/scene/ActionEase.h"
#include "ember/scene/ActionInstant.h"
#include "ember/scene/ActionProperty.h"
#include "ember/scene/ActionSequence.h"
#include "ember/scene/Layer.h"
#include "ember/scene/Scene.h"
#include "ember/scene/Transition.h"
#include "ember/widgets/Button.h"
#include "ember/widgets/ImageView.h"
#include "ember/widgets/ScrollView.h"
#include "ember/widgets/Text.h"
#include "game/battle/HelloWorld.h"
#include "game/pages/Title.h"
#include "game/pages/internal/PageShared.h"
#include "game/shell/CloseButton.h"
#include "game/shell/GameManager.h"
#include "game/shell/LanguageManager.h"
#include "game/shell/PPLabel.h"

namespace {

const ember::Color3B kMapText(142, 45, 29);

struct Objective {
    const char* key;
    int number;
};

// The mission board's room for a line: its 700 points less a margin on each side. A longer
// objective wraps under itself and the next one starts below it.
const float kObjectiveWidth = 600.0f;

std::vector<Objective> objectivesOf(int missionKind) {
    switch (missionKind) {
        case 0:
            return {{"objective destroy them all", -1}};
        case 1:
            return {{"objective build farm", 2}, {"objective build barracks", 1}, {"objective train swordsman", 4}};
        case 3:
            return {{"objective survive", 10}};
        case 4:
            return {{"objective survive", 20}};
        case 5:
            return {{"objective protect all", 2}, {"objective destroy them all", 1}};
        default:
            return {};
    }
}

ember::FiniteTimeAction* easedAfter(float delay, ember::ActionInterval* action) {
    return after(delay, ember::EaseInOut::create(action, 2.0f));
}

PPLabel* mapLabel(const std::string& text, int size) {
    return PPLabel::createWithStyle(text, size, kMapText, true, false, 0, false);
}

} // namespace

void Title::showWorldMap(int stage) {
    GameManager* game = GameManager::getInstance();
    game->worldMapStage = stage;
    game->playSound(5, 1.0f);
    const float w = winSize.width, h = winSize.height;
    ember::Layer* layer = ember::Layer::create();
    layer->setName("worldMap");
    addChild(layer);
    pushPopup(layer);

    if (ember::ui::Button* backdrop = ember::ui::Button::create("worldMap.png")) {
        backdrop->setName("btnBackdrop");
        backdrop->setPosition(ember::Vec2(w / 2.0f, h / 2.0f));
        backdrop->setColor(ember::Color3B::BLACK);
        // A taller screen than the design's (4:3) gets a backdrop as much taller: the menu
        // never shows above and below the briefing.
        backdrop->setScale(10.859375f * std::max(1.0f, h / 1334.0f));
        layer->addChild(backdrop);
    }
    // The dim darkens the sea of black around the boards, not the map of the stage's region.
    if (ember::ui::Button* dim = ember::ui::Button::create("uiBox.png")) {
        dim->setPosition(ember::Vec2(w / 2.0f, h / 2.0f));
        dim->setScale(20.0f);
        dim->setOpacity(0);
        dim->setColor(ember::Color3B::BLACK);
        dim->runAction(after(3.5f, ember::FadeTo::create(2.0f, 100)));
        layer->addChild(dim);
    }
    // Named apart from the title's own map button (the editor's), which stands in the same scene.
    if (ember::ui::Button* map = ember::ui::Button::create("worldMap.png")) {
        map->setName("btnWorldMap");
        map->setPosition(ember::Vec2(w / 2.0f, h / 2.0f + 100.0f));
        map->setScale(1.303125f);
        map->setZoomScale(0.0f);
        map->setPressedActionEnabled(false);
        // A picture to look at: it takes no touch from the boards it passes under while it zooms.
        map->setTouchEnabled(false);
        map->setOpacity(0);
        map->runAction(ember::FadeIn::create(0.5f));
        map->runAction(easedAfter(1.0f, ember::ScaleTo::create(1.0f, 2.0632813f)));
        const ember::Vec2 region = stage >= 3 ? ember::Vec2(w / 2.0f - 940.0f, h / 2.0f - 500.0f)
                                              : ember::Vec2(w / 2.0f + 940.0f, h / 2.0f - 500.0f);
        map->runAction(easedAfter(1.0f, ember::MoveTo::create(1.0f, region)));
        // The zoomed map ends as the briefing's picture, in the free space beside the board and
        // above the Play button.
        if (stage >= 0)
            map->runAction(easedAfter(2.0f, ember::MoveTo::create(1.0f, ember::Vec2(w - 450.0f, 466.0f))));
        layer->addChild(map);
    }
    if (ember::ui::Button* play = ember::ui::Button::create("btnHorizontalScrollItem.png")) {
        play->setName("btnPlayStage");
        play->setScale9Enabled(true);
        play->setContentSize(ember::Size(550.0f, 234.0f));
        play->setPosition(ember::Vec2(w - 400.0f, 180.0f));
        play->setTag(stage);
        play->addClickEventListener([this](ember::Ref* sender) { playWorldMapStage(sender); });
        play->setOpacity(0);
        play->runAction(after(3.5f, ember::FadeIn::create(2.0f)));
        layer->addChild(play);
        fadeInLabel(addButtonLabel(play, "play", kMapText, false), 3.5f, 2.0f);
    }
    if (ember::ui::ImageView* board = ember::ui::ImageView::create("missionBoard.png")) {
        board->setScale9Enabled(true);
        board->setContentSize(ember::Size(700.0f, 600.0f));
        board->setAnchorPoint(ember::Vec2(1.0f, 1.0f));
        board->setPosition(ember::Vec2(w - 100.0f, h - 100.0f));
        board->setOpacity(0);
        board->runAction(after(3.5f, ember::FadeTo::create(2.0f, 255)));
        layer->addChild(board);
    }
    // A way back to the stage list, there from the first frame as the Play button is.
    if (ember::ui::Button* close = makeCloseButton()) {
        close->setName("btnCloseWorldMap");
        close->setPosition(ember::Vec2(w - 100.0f, h - 100.0f));
        close->addClickEventListener([this](ember::Ref*) { closeWorldMap(); });
        layer->addChild(close, 1);
    }
    LanguageManager* language = LanguageManager::getInstance();
    const int kind = game->getStageMissionType(stage);
    const std::vector<Objective> lines = objectivesOf(kind);
    const float left = w - 740.0f;
    float top = h - 335.0f;
    for (size_t j = 0; j < lines.size(); ++j) {
        const std::string text = lines[j].number < 0 ? language->getString(lines[j].key)
                                                     : ember::StringUtils::formatString(
                                                           language->getString(lines[j].key).c_str(), lines[j].number);
        PPLabel* line = mapLabel(text, 50);
        if (!line) continue;
        line->setName(ember::StringUtils::formatString("lblObjective%d", static_cast<int>(j)));
        line->setMaxLineWidth(kObjectiveWidth, true);
        line->setAnchorPoint(ember::Vec2(0.0f, 1.0f));
        line->setPosition(ember::Vec2(left, top));
        top -= std::max(50.0f, line->getLabelSize().height) + 50.0f;
        layer->addChild(line);
        fadeInLabel(line, 3.5f, 2.0f);
    }
    if (ember::ui::ImageView* storyBack = ember::ui::ImageView::create("verticalScrollBackground.png")) {
        storyBack->setScale9Enabled(true);
        storyBack->setContentSize(ember::Size(1400.0f, 1030.0f));
        storyBack->setAnchorPoint(ember::Vec2(0.0f, 1.0f));
        storyBack->setPosition(ember::Vec2(100.0f, h - 100.0f));
        storyBack->setOpacity(0);
        storyBack->runAction(after(3.5f, ember::FadeTo::create(2.0f, 255)));
        layer->addChild(storyBack);
    }
    ember::ui::ScrollView* view = ember::ui::ScrollView::create();
    view->setName("svStory");
    view->setContentSize(ember::Size(1350.0f, 855.0f));
    view->setAnchorPoint(ember::Vec2(0.0f, 1.0f));
    view->setPosition(ember::Vec2(150.0f, h - 190.0f));
    view->setScrollBarEnabled(false);
    layer->addChild(view);
    if (selectedChapter < 0) selectedChapter = 0;
    // The story is the stage's own: a page opened after a battle has no chapter picked, and an
    // orc stage would tell the humans' story of the same number.
    const int chapter = stage >= 0 ? stage / kStagesPerChapter : selectedChapter;
    const std::string storyKey =
        ember::StringUtils::formatString("stage title story %d_%d", chapter, stage % kStagesPerChapter);
    if (PPLabel* story = mapLabel(language->getString(storyKey), 70)) {
        story->setName("lblStory");
        story->setMaxLineWidth(1200.0f, true);
        story->setAnchorPoint(ember::Vec2(0.0f, 1.0f));
        // The story stands whole at the top of its board; one longer than the board scrolls
        // there to its last line.
        const float viewHeight = view->getContentSize().height;
        const float inner = std::max(viewHeight, story->getLabelSize().height + 140.0f);
        view->setInnerContainerSize(ember::Size(view->getContentSize().width, inner));
        story->setPosition(ember::Vec2(50.0f, inner - 70.0f));
        view->addChild(story);
        view->jumpToTop();
        fadeInLabel(story, 3.5f, 2.0f);
    }
}

void Title::closeWorldMap() {
    ember::Node* map = getChildByName("worldMap");
    if (!map || _popups.empty() || _popups.back() != map) return;
    GameManager* game = GameManager::getInstance();
    const int stage = game->worldMapStage;
    game->playSound(5, 1.0f);
    closePopup();
    game->worldMapStage = -1;
    if (ember::Node* list = getChildByName("stageSelect")) {
        // The tap that opened the map disabled its stage's button: it answers again.
        if (ember::Node* rows = findNode(list, "sv"))
            for (ember::Node* row : rows->getChildren())
                if (auto* button = dynamic_cast<ember::ui::Widget*>(row); button && button->getTag() == stage)
                    button->setEnabled(true);
        return;
    }
    if (stage < 0) return;
    showChapterSelect();
    selectedChapter = stage / kStagesPerChapter;
    showStageSelect(selectedChapter);
}

bool Title::closeTopLayer() {
    ember::Node* map = getChildByName("worldMap");
    if (map && !_popups.empty() && _popups.back() == map) {
        closeWorldMap();
        return true;
    }
    return PageBase::closeTopLayer();
}

void Title::playWorldMapStage(ember::Ref* sender) {
    auto* button = dynamic_cast<ember::ui::Widget*>(sender);
    if (!button) return;
    releasePopups();
    GameManager* game = GameManager::getInstance();
    game->playSound(5, 1.0f);
    button->setEnabled(false);
    leavePage(0);
    ember::Scene* scene = HelloWorld::createScene(button->getTag(), difficulty, 0);
    if (HelloWorld* world = game->getWorld()) world->difficulty = difficulty;
    if (!scene) {
        ember::log("Title: stage %d could not be built", button->getTag());
        return;
    }
    ember::Director::getInstance()->replaceScene(ember::TransitionFade::create(2.0f, scene, ember::Color3B::BLACK));
}
