// The campaign's chapter list and stage lists, the difficulty switch, the collection and the
// popup animations they share.
#include <algorithm>

#include "ember/core/Log.h"
#include "ember/core/StringUtils.h"
#include "ember/editor-support/layout-loader/SceneLoader.h"
#include "ember/editor-support/skeleton/SkeletonAnimation.h"
#include "ember/platform/UserDefault.h"
#include "ember/scene/ActionEase.h"
#include "ember/scene/ActionInstant.h"
#include "ember/scene/ActionProperty.h"
#include "ember/scene/ActionSequence.h"
#include "ember/scene/Sprite.h"
#include "ember/widgets/Button.h"
#include "ember/widgets/ImageView.h"
#include "ember/widgets/ScrollView.h"
#include "ember/widgets/Text.h"
#include "game/battle/EnemyBase.h"
#include "game/battle/HelloWorld.h"
#include "game/pages/Title.h"
#include "game/pages/internal/PageShared.h"
#include "game/shell/GameManager.h"
#include "game/shell/LanguageManager.h"
#include "game/shell/PPLabel.h"
#include "game/shell/Shorthands.h"

namespace {

// One row per difficulty. nameKey is a language key, icon a texture file, and clearedKey the store
// entry for the highest stage cleared, so progress in one difficulty leaves the others untouched.
// Rows are reached through difficultyOf, which keeps the index in range.
struct Difficulty {
    const char* nameKey;
    const char* icon;
    ember::Color3B titleColour;
    const char* clearedKey;
};

// By difficulty value: 0 normal, 1 hell, 2 easy, 3 hard. The cleared-stage keys are stored
// data and keep their spelling.
const Difficulty kDifficulties[] = {
    {"normal mode", "manIcon.png", ember::Color3B(255, 255, 255), "LastClearStage"},
    {"hell mode", "evilIcon.png", ember::Color3B(213, 0, 0), "KEY_HARD_MODE_CLEAR_STAGE"},
    {"easy mode", "manSmileIcon.png", ember::Color3B(0, 255, 0), "KEY_EASY_MODE_CLEAR_STAGE"},
    {"hard mode", "manSurpriseIcon.png", ember::Color3B(255, 127, 0), "KEY_HAD_MODE_CLEAR_STAGE"},
};

// Language keys for the card titles, indexed by chapter number. showChapterSelect reads the entry
// of a chapter it shows as open, so a further chapter needs a further name here.
const char* kChapterNames[] = {"human", "orc", "khalan"};

// A value outside 0 to 3 falls back to the normal row, so the index cannot leave the table: 7
// would show the normal mode's name and read its progress.
const Difficulty& difficultyOf(int value) { return kDifficulties[value >= 0 && value <= 3 ? value : 0]; }

// The highest global stage cleared in a difficulty; -1 when none.
int clearedStage(int difficulty) { return store()->getIntegerForKey(difficultyOf(difficulty).clearedKey, -1); }

// Normal mode and the first chapter are open from the start. Elsewhere the last stage of the
// chapter before must be cleared, counted from 0 across the campaign: stage 11 opens chapter 1 and
// stage 23 opens chapter 2. With nothing cleared, the -1 keeps both shut.
bool chapterOpen(int chapter, int difficulty) {
    if (difficulty == 0 || chapter == 0) return true;
    const int cleared = clearedStage(difficulty);
    return chapter == 1 ? cleared > 10 : cleared > 22;
}

// The stage counts from 0 within its chapter, not across the campaign, so a caller passes the loop
// index and not the global number. In chapter 1 the fifth stage, number 4, has a video and the
// sixth has none.
bool isVideoStage(int chapter, int stage) {
    switch (chapter) {
        case 0:
            return stage <= 9;
        case 1:
            return stage == 4 || stage == 7 || stage == 8 || stage == 10 || stage == 11;
        case 2:
            return stage <= 1;
        default:
            return false;
    }
}

// Puts a unit's skeleton and its shadow where the layout keeps a placeholder, then removes the
// placeholder even if no skeleton could be made. The caller must not use its pointer to the
// placeholder afterwards. A null animation starts none and leaves the skeleton as
// createSkeletonForUnit returned it.
void addSkeletonAt(ember::Node* placeholder, int unitType, float scale, const char* animation) {
    if (!placeholder || !placeholder->getParent()) return;
    ember::Node* parent = placeholder->getParent();
    skel::SkeletonAnimation* skeleton = GameManager::getInstance()->createSkeletonForUnit(unitType);
    if (skeleton) {
        skeleton->setPosition(placeholder->getPosition());
        skeleton->setScale(scale);
        if (animation) skeleton->setAnimation(0, animation, true);
        parent->addChild(skeleton);
        if (ember::Sprite* shadow = ember::Sprite::createWithSpriteFrameName("shadow.png")) {
            shadow->setPosition(placeholder->getPosition());
            // The negative order draws the shadow beneath the skeleton, which was added at the
            // default order.
            parent->addChild(shadow, -1);
        }
    }
    placeholder->removeFromParent();
}

// The humans' and the orcs' chapters show the army they fight with, standing where the layout
// keeps the card's picture.
void addChapterArmy(ember::Node* placeholder, int chapter) {
    // Chapter 2 leaves here with its picture still in place, because showChapterSelect needs that
    // placeholder for the skeleton it adds next. kArmies has rows for chapters 0 and 1 alone.
    if (!placeholder || !placeholder->getParent() || chapter > 1) return;
    static const char* const kArmies[2][3] = {{"archerStand0.png", "swordmanStand0.png", "wizardStand0.png"},
                                              {"orcSpearStand0.png", "orcAxeStand0.png", "trollStand0.png"}};
    ember::Node* parent = placeholder->getParent();
    const ember::Vec2 at = placeholder->getPosition();
    const float spread[3] = {-70.0f, 0.0f, 70.0f};
    for (int i = 0; i < 3; ++i) {
        ember::Sprite* figure = ember::Sprite::createWithSpriteFrameName(kArmies[chapter][i]);
        if (!figure) continue;
        figure->setScale(i == 1 ? 2.2f : 1.8f);
        // With the picture at (200, 150) the three stand at (130, 150), (200, 130) and (270, 150),
        // the larger middle figure a little lower and so seemingly nearer.
        figure->setPosition(at + ember::Vec2(spread[i], i == 1 ? -20.0f : 0.0f));
        // Each faces the middle, the one in front drawn last.
        if (i == 2) figure->setFlippedX(true);
        parent->addChild(figure, i == 1 ? 1 : 0);
    }
    placeholder->removeFromParent();
}

// The red dot and the remaining time exclude each other: at 0 seconds or less the dot shows, from
// 1 second on the time does. The state is set once per call and does not count down by itself.
void refreshChestTimer(ember::Node* button, int chapter) {
    const int seconds = GameManager::getInstance()->getCampaignChestSecondsLeft(chapter);
    if (ember::Node* dot = Title::findNode(button, "imgRedDot")) dot->setVisible(seconds < 1);
    if (auto* left = dynamic_cast<ember::ui::Text*>(Title::findNode(button, "lblChestTimeLeft"))) {
        left->setVisible(seconds >= 1);
        if (seconds >= 1) left->setString(GameManager::formatTimeLeft(seconds));
    }
}

} // namespace

// Builds the whole popup from the current difficulty: icon, title, colours and which chapters are
// open. cycleDifficulty therefore closes it and calls this again instead of changing single
// labels.
void Title::showChapterSelect() {
    GameManager* game = GameManager::getInstance();
    game->playSound(5, 1.0f);
    ember::Node* popup = loadPopup("ChapterSelect.lyb", "chapterSelect", 4, true);
    if (!popup) return;
    centre(popup, winSize);
    bindClose(popup, "btnBlock");
    bindClose(popup, "btnClose");
    LanguageManager* language = LanguageManager::getInstance();
    const Difficulty& mode = difficultyOf(difficulty);
    if (ember::Node* hard = findNode(popup, "btnHardMode")) {
        bindClick(popup, "btnHardMode", [this](ember::Ref*) { cycleDifficulty(); });
        if (auto* icon = dynamic_cast<ember::ui::ImageView*>(hard->getChildByName("imgIcon")))
            icon->loadTexture(mode.icon);
        if (auto* title = dynamic_cast<ember::ui::Text*>(hard->getChildByName("lblTitle"))) {
            // Sized before it is set: the outline's copies behind it take the size it has then.
            title->setFontSize(title->getFontSize() * 1.5f);
            language->setTextByKey(title, mode.nameKey);
            title->setTextColor(ember::Color4B(mode.titleColour.r, mode.titleColour.g, mode.titleColour.b, 255));
        }
    }
    if (ember::Node* hero = findNode(popup, "btnHero")) {
        bindClick(popup, "btnHero", [this](ember::Ref*) { tryOpenHeroPage(); });
        setKey(hero->getChildByName("lbl"), "hero");
        game->shrinkTextToFit(dynamic_cast<ember::ui::Text*>(hero->getChildByName("lbl")));
        if (ember::Node* lock = hero->getChildByName("imgLock")) {
            lock->setVisible(false);
            lock->setLocalZOrder(10);
        }
        // The unit at each index takes the place of img0 to img2 in turn.
        const int heroes[] = {50, 49, 52};
        for (int i = 0; i < 3; ++i)
            addSkeletonAt(hero->getChildByName(ember::StringUtils::formatString("img%d", i)), heroes[i], 0.75f,
                          nullptr);
    }
    if (ember::Node* titleBox = findNode(popup, "imgTitle")) {
        if (auto* text = dynamic_cast<ember::ui::Text*>(titleBox->getChildByName("lbl"))) {
            text->setString(ember::StringUtils::formatString("%s (%s)", language->getString("chapter").c_str(),
                                                             language->getString(mode.nameKey).c_str()));
            // The Text is removed from the layout by this call and a label stands in its place, so
            // the pointer is not used after it.
            fadeInLabel(replaceTextWithPixelLabel(text), 0.3f, 0.5f);
        }
    }
    if (ember::ui::Widget* collection = bindClick(popup, "btnCollection", [this](ember::Ref*) { showCollection(); }))
        collection->setVisible(false);

    auto* list = dynamic_cast<ember::ui::ScrollView*>(findNode(popup, "sv"));
    if (list) list->setClippingEnabled(true);
    for (int chapter = 0; chapter < kChapterCount; ++chapter) {
        auto* button =
            dynamic_cast<ember::ui::Widget*>(findNode(list, ember::StringUtils::formatString("btnChapter%d", chapter)));
        if (!button) continue;
        // onChapterButton reads the chapter back from this tag, which must therefore match the
        // number in the button's name.
        button->setTag(chapter);
        const bool open = chapterOpen(chapter, difficulty);
        auto* title = dynamic_cast<ember::ui::Text*>(button->getChildByName("lblTitle"));
        // A locked card keeps the title the layout gave it.
        if (title && open) {
            language->setTextByKey(title, kChapterNames[chapter]);
            if (chapter == 0) fadeInLabel(replaceTextWithPixelLabel(title), 0.3f, 0.5f);
        }
        // An open card hides its condition and gets the click handler. A locked one states the
        // condition, has no handler and takes no touches.
        if (open) {
            for (const char* name : {"lblOr", "imgConditionBack", "lblCondition"})
                if (ember::Node* node = button->getChildByName(name)) node->setVisible(false);
            button->addClickEventListener([this](ember::Ref* sender) { onChapterButton(sender); });
        } else {
            setKey(button->getChildByName("lblCondition"), "chapter unlock condition");
            button->setTouchEnabled(false);
        }
        addChapterArmy(button->getChildByName("img"), chapter);
        if (chapter == 2) addSkeletonAt(button->getChildByName("img"), 47, 1.0f, "idle");
        // The card's picture stands under its condition, its chest and its timer.
        const std::pair<const char*, int> overlays[] = {
            {"imgConditionBack", 2}, {"lblCondition", 3},     {"lblOr", 3},    {"imgChestBack", 3},
            {"imgChest", 4},         {"lblChestTimeLeft", 5}, {"imgRedDot", 6}};
        for (const auto& overlay : overlays)
            if (ember::Node* node = button->getChildByName(overlay.first)) node->setLocalZOrder(overlay.second);
        refreshChestTimer(button, chapter);
    }
    animatePopupOpen(findNode(popup, "imgBackground"));
}

// Shows the stages of one chapter. Two numbers run through the loop: i counts within the chapter
// and decides position, title, video and chest, while global counts across the campaign and
// decides the lock, the map check and the button's tag. Mixing them up goes unnoticed in chapter
// 0, where both are equal.
void Title::showStageSelect(int chapter) {
    if (chapter < 0 || chapter >= kChapterCount) {
        ember::log("Title: no chapter %d", chapter);
        return;
    }
    GameManager* game = GameManager::getInstance();
    game->playSound(5, 1.0f);
    ember::Node* popup = loadPopup("StageSelect.lyb", "stageSelect", 4, true);
    if (!popup) return;
    popup->setTag(chapter);
    centre(popup, winSize);
    bindClose(popup, "btnBlock");
    bindClose(popup, "btnClose");
    if (ember::ui::Widget* load = bindClick(popup, "btnLoad", [this](ember::Ref*) { showLoadSlots(); }))
        addButtonLabel(load, "load", ember::Color3B(78, 78, 78), false);
    bindClick(popup, "btnCampaignChestShop", [this](ember::Ref*) { showCampaignChestShop(); });

    auto* list = dynamic_cast<ember::ui::ScrollView*>(findNode(popup, "sv"));
    animatePopupOpen(findNode(popup, "imgBackground"));
    if (!list) {
        ember::log("Title: StageSelect.lyb has no sv");
        return;
    }
    list->setClippingEnabled(true);
    // Twelve rows of 234 make 2808. The button positions below count down from the same height, so
    // the row step, the number of stages and this value have to change together.
    list->setInnerContainerSize(ember::Size(list->getContentSize().width, 2808.0f));

    const std::string chestKey = ember::StringUtils::formatString("KEY_CAMPAIGN_CHEST_STAGE_INDEX_%d", chapter);
    int chestStage = store()->getIntegerForKey(chestKey.c_str(), 0);
    // An index past the last stage, 11, starts over at 0, and chapter 0 then moves on to 1, so its
    // first stage does not carry the chest. A stored 12 becomes 1 in chapter 0 and 0 in the other
    // chapters. The result is written back just when it differs from what was stored.
    const int corrected = chestStage > 11 ? 0 : chestStage;
    chestStage = chapter == 0 && corrected == 0 ? 1 : corrected;
    if (chestStage != store()->getIntegerForKey(chestKey.c_str(), 0))
        store()->setIntegerForKey(chestKey.c_str(), chestStage);

    LanguageManager* language = LanguageManager::getInstance();
    const int cleared = clearedStage(difficulty);
    for (int i = 0; i < kStagesPerChapter; ++i) {
        const int global = chapter * kStagesPerChapter + i;
        // The stage after the highest cleared one is open too: with 4 cleared, 5 can be played and
        // 6 is locked. The first stage of a chapter is exempt from the progress check, so entering
        // a chapter does not depend on the one before it here. A stage without a map is locked
        // whatever the progress.
        const bool locked = (i > 0 && global > cleared + 1) || !HelloWorld::hasStageMap(global);
        auto* button =
            ember::ui::Button::create(locked ? "btnHorizontalScrollItemHidden.png" : "btnHorizontalScrollItem.png");
        if (!button) continue;
        button->setName(ember::StringUtils::formatString("btn%d", i));
        list->addChild(button);
        button->setScale9Enabled(true);
        button->setContentSize(ember::Size(1240.0f, 224.0f));
        button->setAnchorPoint(ember::Vec2(0.0f, 1.0f));
        // The anchor is the top left corner, so this is the upper edge: stage 0 starts at 2808,
        // the top of the inner container, and stage 11 at 234. With a height of 224 this leaves a
        // gap of 10 between rows.
        button->setPosition(ember::Vec2(30.0f, static_cast<float>((12 - i) * 234)));
        button->setPressedActionEnabled(false);
        button->setZoomScale(0.01f);
        // The click handler receives the button itself as sender, so the tag is how the
        // campaign-wide stage number travels with it. The video button below carries the same
        // number.
        button->setTag(global);
        button->addClickEventListener([this](ember::Ref* sender) { onStageButton(sender); });
        // The button starts invisible and waits 0.3 seconds, the time animatePopupOpen takes to
        // widen the background. The title label further down uses the same delay and duration so
        // that both appear together.
        button->setOpacity(0);
        button->runAction(
            ember::Sequence::create(ember::DelayTime::create(0.3f), ember::FadeIn::create(0.5f), nullptr));

        // A locked stage has no video to open: its place shows the lock.
        const bool video = isVideoStage(chapter, i) && !locked;
        if (locked)
            if (ember::Sprite* lock = ember::Sprite::create("iconLock.png")) {
                lock->setName("imgLock");
                lock->setScale(1.6f);
                // The right end of the row is shared. A chest on a locked stage stands at 1100, so
                // the lock moves left to 940 there, and otherwise takes 1140.
                lock->setPosition(ember::Vec2(i == chestStage ? 940.0f : 1140.0f, 112.0f));
                button->addChild(lock);
            }
        if (video) {
            if (auto* videoButton = ember::ui::Button::create("btnYoutube.png")) {
                videoButton->setTag(global);
                videoButton->setScale9Enabled(true);
                videoButton->setContentSize(ember::Size(videoButton->getContentSize().width, 224.0f));
                videoButton->setAnchorPoint(ember::Vec2(1.0f, 1.0f));
                videoButton->setPosition(ember::Vec2(1240.0f, 224.0f));
                videoButton->addClickEventListener([this](ember::Ref* sender) { showStageVideoPrompt(sender); });
                button->addChild(videoButton);
            }
        }
        if (i == chestStage) {
            if (ember::Sprite* chest = ember::Sprite::create("campaignChest.png")) {
                const ember::Size size = chest->getContentSize();
                // The chest is fitted to 116.52 by 99.65 whatever the size of its texture. The
                // check keeps an empty texture from causing a division by zero.
                if (size.width > 0.0f && size.height > 0.0f)
                    chest->setScale(116.52f / size.width, 99.65f / size.height);
                // On a stage with a video the button for it fills the right edge, so the chest
                // gives way to the left.
                chest->setPosition(ember::Vec2(video ? 940.0f : 1100.0f, 120.0f));
                button->addChild(chest);
                if (auto* left = ember::ui::Text::create("::", "BMDOHYEON.ttf", 30.0f)) {
                    left->setName("lblTimeLeft");
                    left->enableOutline(ember::Color4B(0, 0, 0, 255), 3);
                    left->setPosition(chest->getPosition() - ember::Vec2(0.0f, 50.0f));
                    const int seconds = game->getCampaignChestSecondsLeft(chapter);
                    // While no time is left the label stays hidden, because it then still holds
                    // the "::" it was created with.
                    left->setVisible(seconds > 0);
                    if (seconds > 0) left->setString(GameManager::formatTimeLeft(seconds));
                    button->addChild(left);
                }
            }
        }
        // Players see stages counted from 1, while the language key uses the numbers from 0: the
        // third stage of chapter 1 reads "3." followed by the text of "stage title 1_2".
        const std::string title =
            locked
                ? "???"
                : ember::StringUtils::formatString(
                      "%d.%s", i + 1,
                      language->getString(ember::StringUtils::formatString("stage title %d_%d", chapter, i)).c_str());
        PPLabel* label = PPLabel::createWithStyle(
            title, 50, locked ? ember::Color3B(74, 72, 68) : ember::Color3B(29, 28, 26), true, false, 0, false);
        if (label) {
            label->setAnchorPoint(ember::Vec2(0.0f, 0.5f));
            label->setPosition(ember::Vec2(30.0f, 112.0f));
            button->addChild(label);
            fadeInLabel(label, 0.3f, 0.5f);
        }
        // The click listener was attached above for locked stages as well, so turning touch off is
        // what keeps a locked one from reaching onStageButton.
        if (locked) button->setTouchEnabled(false);
    }
}

void Title::onChapterButton(ember::Ref* sender) {
    auto* node = dynamic_cast<ember::Node*>(sender);
    if (!node) return;
    // The tag is the chapter number that showChapterSelect put on the card. It is kept in
    // selectedChapter before the range check.
    selectedChapter = node->getTag();
    if (selectedChapter >= 0 && selectedChapter < kChapterCount)
        showStageSelect(selectedChapter);
    else if (selectedChapter == 3)
        toast("coming soon");
}

void Title::cycleDifficulty() {
    // The index is the present difficulty and the entry the next one, giving the round normal,
    // hard, hell, easy and back to normal (0, 3, 1, 2, 0). It follows rising difficulty from
    // normal, not the numeric order of the values.
    static const int kNext[] = {3, 2, 0, 1};
    if (difficulty >= 0 && difficulty <= 3) difficulty = kNext[difficulty];
    store()->setIntegerForKey("KEY_DIFFICULTY_MODE", difficulty);
    // The open popup still shows the old difficulty, so it is closed before a new one is built;
    // the other way round, closing could hit the new one.
    closePopup();
    showChapterSelect();
}

void Title::tryPlaySelectedStage() {
    const int next = GameManager::getInstance()->getNextStage();
    // A negative stage counts as 0 and one past the campaign's end falls into the last chapter, so
    // the result is a valid chapter. At twelve stages a chapter, stage 25 gives chapter 2.
    selectedChapter = std::min(std::max(next, 0) / kStagesPerChapter, kChapterCount - 1);
    showStageSelect(selectedChapter);
}

// Widens the background from 308 to its full width in 0.3 seconds while the nodes beside it fade
// in. The target is the size found on entry, so a second call during the animation would take a
// half-open width for the final one.
void Title::animatePopupOpen(ember::Node* background) {
    if (!background) return;
    const ember::Size size = background->getContentSize();
    background->setContentSize(ember::Size(308.0f, size.height));
    background->runAction(ember::EaseInOut::create(ember::ResizeTo::create(0.3f, size), 2.0f));
    ember::Node* parent = background->getParent();
    if (!parent) return;
    for (ember::Node* sibling : parent->getChildren()) {
        // The blocking button is left out and so covers the page from the first frame. The other
        // siblings wait 0.2 seconds and are visible after 0.5.
        if (sibling == background || sibling->getName() == "btnBlock") continue;
        sibling->setOpacity(0);
        sibling->runAction(
            ember::Sequence::create(ember::DelayTime::create(0.2f), ember::FadeIn::create(0.3f), nullptr));
    }
}

// Swaps a layout text for a PPLabel with its string, size, colour, position and draw order, and
// returns the label. On success the Text leaves its parent and must not be used again; its name is
// not carried over, so a later lookup by that name does not find the label. If no label can be
// made the Text stays and null is returned.
PPLabel* Title::replaceTextWithPixelLabel(ember::ui::Text* text) {
    if (!text || !text->getParent()) return nullptr;
    const ember::Color4B colour = text->getTextColor();
    PPLabel* label = PPLabel::createWithStyle(text->getString(), static_cast<int>(text->getFontSize()),
                                              ember::Color3B(colour.r, colour.g, colour.b), true,
                                              text->getOutlineSize() != 0, 1, false);
    if (!label) return nullptr;
    label->setPosition(text->getPosition());
    ember::Node* parent = text->getParent();
    parent->addChild(label, text->getLocalZOrder());
    text->removeFromParent();
    return label;
}

void Title::showCollection() {
    ember::Node* popup = ember::SceneLoader::getInstance()->createNode("Collection.lyb");
    if (!popup) {
        ember::log("Title: Collection.lyb could not be loaded");
        return;
    }
    addChild(popup, 200);
    centre(popup, winSize);
    popup->setName("collection");
    pushPopup(popup);
    bindClose(popup, "btnBlock");
    bindClose(popup, "btnClose");
    setKey(findNode(popup, "lblTitle"), "collection");

    auto* view = dynamic_cast<ember::ui::ScrollView*>(findNode(popup, "scrollView"));
    auto* stone = view ? dynamic_cast<ember::ui::Widget*>(view->getChildByName("stoneTemp")) : nullptr;
    auto* gold = view ? dynamic_cast<ember::ui::Widget*>(view->getChildByName("goldTemp")) : nullptr;
    // The popup is already on the stack with its close buttons bound, so it can still be closed
    // when this returns early.
    if (!stone || !gold) {
        ember::log("Title: Collection.lyb lacks its scroll view or card templates");
        return;
    }
    view->setClippingEnabled(true);
    const float x0 = stone->getPositionX();
    // The two templates mark the first and the fifth column of the grid, which puts four steps
    // between them. With the stone card at 150 and the gold one at 1150, dx is 250 and dy 280.
    const float dx = (gold->getPositionX() - x0) * 0.25f;
    const float dy = dx * 280.0f / 250.0f;
    // The templates are cloned after they have left the view. Without a reference of our own,
    // removing them could free them; the matching releases follow the loop.
    stone->retain();
    gold->retain();
    stone->removeFromParent();
    gold->removeFromParent();

    std::vector<int> ids = {0, 1, 2, 3, 4, 23, 24, 25, 26, 27, 30, 31, 40, 45};
    for (int id = 47; id <= 67; ++id) ids.push_back(id);
    for (int id = 71; id <= 88; ++id) ids.push_back(id);
    std::vector<ember::Node*> cards;
    for (int id : ids) {
        // Counts the cards made so far, not the ids, so an id whose card cannot be cloned leaves
        // no hole in the grid.
        const int n = static_cast<int>(cards.size());
        // Ids up to 46 get the stone card and those from 47 the gold one. The same border decides
        // below whether the unit's skeleton is moved.
        ember::ui::Widget* card = (id <= 46 ? stone : gold)->clone();
        if (!card) continue;
        view->addChild(card);
        ember::Node* picture = card->getChildByName("img");
        const ember::Vec2 spot = (picture ? picture->getPosition() : ember::Vec2::ZERO) + ember::Vec2(0.0f, -80.0f);
        if (EnemyBase* unit = EnemyBase::create(id, 1, 1, "workerAxeStand0.png")) {
            unit->runAnimation(GameManager::getUnitName(id) + "Stand", true);
            unit->setScale(1.5f);
            if (id >= 47 && unit->skeleton) {
                // The skeleton moves from the unit to the card, where the unit's scale of 1.5 does
                // not reach it. The extra reference keeps it alive between the two parents and is
                // given back once the card holds it.
                unit->skeleton->retain();
                unit->skeleton->removeFromParent();
                unit->skeleton->setPosition(spot);
                unit->skeleton->setScale(1.0f);
                card->addChild(unit->skeleton);
                unit->skeleton->release();
            }
            unit->setPosition(spot);
            card->addChild(unit);
            // The card holds it now; a new unit comes with a reference of its own.
            unit->release();
        }
        if (picture) picture->removeFromParent();
        // Five cards to a row, laid out downwards from 0: card 7 lands in column 2 of row 1, at x0
        // + 2 * dx and -dy. The final height is not known yet, so the rows are raised after the
        // loop.
        card->setPosition(ember::Vec2(x0 + dx * static_cast<float>(n % 5), -dy * static_cast<float>(n / 5)));
        ember::logDebug("count: %d", n + 1);
        setKey(card->getChildByName("lbl"), GameManager::getUnitName(id));
        cards.push_back(card);
    }
    stone->release();
    gold->release();
    const float rows = static_cast<float>(cards.size() / 5);
    // The 53 ids give rows = 10 when each gets its card. The first row then moves up to 10 * dy -
    // 60, which is 200 below the top of the inner container set next, and the last one, row 10, to
    // -60.
    for (ember::Node* card : cards) card->setPositionY(card->getPositionY() + rows * dy - 60.0f);
    view->setInnerContainerSize(ember::Size(view->getInnerContainerSize().width, rows * dy + 140.0f));
}
