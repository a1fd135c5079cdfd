/*
 * Builds the arena popups (entry, detail, ranker info and reward) and works out the rewards. Each
 * show method opens its layout through load, which puts it on the page and its popup list, then
 * places hero figures at the layout's numbered img_ nodes or fills its labels and lists. The
 * detail popup carries the arena in its tag and its rows carry their ranking index, which is how
 * the page's handlers know what was tapped. Reward text goes through readRewardText and rewardFor
 * both when the reward is paid and when it is shown, so the two amounts agree.
 */
#include "game/pages/HeroPvpPopups.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "ember/core/Log.h"
#include "ember/core/StringUtils.h"
#include "ember/director/Director.h"
#include "ember/editor-support/layout-loader/SceneLoader.h"
#include "ember/editor-support/skeleton/SkeletonAnimation.h"
#include "ember/platform/UserDefault.h"
#include "ember/scene/ActionInstant.h"
#include "ember/scene/ActionProperty.h"
#include "ember/scene/ActionSequence.h"
#include "ember/scene/Animate.h"
#include "ember/scene/AnimationCache.h"
#include "ember/scene/Sprite.h"
#include "ember/widgets/ImageView.h"
#include "ember/widgets/ScrollView.h"
#include "ember/widgets/Text.h"
#include "ember/widgets/Widget.h"
#include "game/pages/Title.h"
#include "game/pages/internal/PageShared.h"
#include "game/server/SplitText.h"
#include "game/shell/GameManager.h"
#include "game/shell/LanguageManager.h"
#include "game/shell/PageBase.h"
#include "game/shell/UnitRecord.h"

namespace {

constexpr int kDeckSize = 12;
const ember::Vec2 kFigureDrop(0.0f, -45.0f);

// Null when the name is missing or the node is of another kind, so callers test the result before
// binding.
ember::ui::Widget* widget(ember::Node* root, const std::string& name) {
    return dynamic_cast<ember::ui::Widget*>(Title::findNode(root, name));
}

void setString(ember::Node* root, const std::string& name, const std::string& text) {
    if (auto* label = dynamic_cast<ember::ui::Text*>(Title::findNode(root, name)))
        LanguageManager::getInstance()->setText(label, text);
}

// Looks only at the button's own child lbl, since the same label name is used under several
// buttons.
void setLabelKey(ember::Node* root, const std::string& button, const std::string& key) {
    ember::Node* holder = Title::findNode(root, button);
    Title::setKey(holder ? holder->getChildByName("lbl") : nullptr, key);
}

void bindClose(PageBase* page, ember::Node* root, const char* name) {
    if (ember::ui::Widget* button = widget(root, name))
        button->addClickEventListener([page](ember::Ref*) { page->closePopup(); });
}

ember::FiniteTimeAction* hide() { return ember::FadeTo::create(0.0f, 0); }
ember::FiniteTimeAction* show() { return ember::FadeTo::create(0.0f, 255); }

ember::FiniteTimeAction* explosion() {
    ember::Animation* animation = ember::AnimationCache::getInstance()->getAnimation("cartoonyExplosion");
    // A missing animation becomes a delay of no length, because Sequence::create reads its actions
    // up to the first nullptr and a null here would cut off the steps after it.
    if (!animation) return ember::DelayTime::create(0.0f);
    return ember::Animate::create(animation);
}

} // namespace

// visibleSize picks a layout sized to the visible screen. Returns null, with nothing added, if the
// layout does not load; otherwise the root is a child of the page and on its popup list, ready for
// closePopup.
ember::Node* HeroPvpPopups::load(PageBase* page, const std::string& file, bool visibleSize) {
    ember::SceneLoader* loader = ember::SceneLoader::getInstance();
    ember::Node* root = visibleSize ? loader->createNodeWithVisibleSize(file) : loader->createNode(file);
    if (!root) {
        ember::log("HeroPvpPopups: %s could not be loaded", file.c_str());
        return nullptr;
    }
    if (visibleSize) centreDesignHeight(root);
    page->addChild(root, 200);
    page->pushPopup(root);
    const ember::Size window = ember::Director::getInstance()->getWinSize();
    root->setPosition(ember::Vec2(window.width / 2.0f - root->getContentSize().width / 2.0f,
                                  window.height / 2.0f - root->getContentSize().height / 2.0f));
    return root;
}

// The caller adds the returned figure to a parent; null means no skeleton could be made for the
// unit type, and callers then draw no figure there.
ember::Node* HeroPvpPopups::heroFigure(int unitType) {
    skel::SkeletonAnimation* skeleton = GameManager::getInstance()->createSkeletonForUnit(unitType);
    if (!skeleton) {
        ember::log("HeroPvpPopups: no figure for unit type %d", unitType);
        return nullptr;
    }
    skeleton->setAnimation(0, "idle", true);
    if (ember::Sprite* shadow = ember::Sprite::createWithSpriteFrameName("shadow.png")) {
        shadow->setOpacity(0);
        skeleton->addChild(shadow, -1);
    }
    return skeleton;
}

// Pays by the percentage of the ranking, with each bound exclusive: rank 3 of 200 is 1.5, which
// gets 200 gems and 2 gold keys, while exactly 1 percent already misses the first row.
HeroPvpPopups::Reward HeroPvpPopups::rewardFor(int rank, int total) {
    // A total of 0 gives no share; every comparison fails and the last row pays.
    const float p = total != 0 ? static_cast<float>(rank) * 100.0f / static_cast<float>(total) : NAN;
    if (p < 1.0f) return {300, 3, true};
    if (p < 5.0f) return {200, 2, true};
    if (p < 20.0f) return {100, 1, true};
    if (p < 50.0f) return {50, 3, false};
    return {30, 2, false};
}

// The arena of 12 needs a name of at least two characters, the other at least one.
bool HeroPvpPopups::listsName(int arena, const std::string& name) {
    return arena == 12 ? name.size() > 1 : !name.empty();
}

// Counts down from the top of the list's content: with 10 names and a view 600 high, rows 0 and 1
// are at 550 and 460. showDetail must give the list the same height, or the rows stand off from
// its top.
float HeroPvpPopups::rowY(int i, int count, float viewHeight) {
    const float height = std::max(30.0f * static_cast<float>(count), viewHeight);
    return height - 50.0f - 90.0f * static_cast<float>(i);
}

// Both arena buttons get the same handler and show the same deck; the page tells them apart by the
// button's tag.
ember::Node* HeroPvpPopups::showEntry(PageBase* page, const std::vector<UnitRecord*>& deck, const Click& onArena) {
    ember::Node* root = load(page, "HeroPvpPopup.lyb", false);
    if (!root) return nullptr;
    root->setName("heroPvpPopup");
    setLabelKey(root, "imgTitle", "heroes arena");
    bindClose(page, root, "btnClose");
    for (int arena = 0; arena < 2; ++arena) {
        ember::ui::Widget* button = widget(root, ember::StringUtils::formatString("btn%d", arena));
        if (!button) continue;
        button->addClickEventListener(onArena);
        for (size_t i = 0; i < deck.size() && i < kDeckSize; ++i) {
            ember::Node* place =
                button->getChildByName(ember::StringUtils::formatString("img_%d", static_cast<int>(i)));
            // A place without a record keeps its layout node; the others are removed once their
            // position has been used.
            if (!place || !deck[i]) continue;
            const ember::Vec2 at = place->getPosition();
            if (ember::Node* figure = heroFigure(deck[i]->unitType)) {
                figure->setPosition(at);
                button->addChild(figure);
                if (arena == 0) {
                    // The arena of 6 shows the deck's two halves in turn, each flashing in.
                    const bool first = i <= 5;
                    // Both cycles last 2 seconds, in opposite phase: figures 0 to 5 are hidden in
                    // the first second and shown in the next, figures 6 to 11 the other way round.
                    figure->runAction(ember::RepeatForever::create(
                        first ? ember::Sequence::create(hide(), ember::DelayTime::create(1.0f), show(),
                                                        ember::DelayTime::create(1.0f), nullptr)
                              : ember::Sequence::create(ember::DelayTime::create(1.0f), hide(),
                                                        ember::DelayTime::create(1.0f), show(), nullptr)));
                    if (ember::Sprite* blast = ember::Sprite::createWithSpriteFrameName("cartoonyFastExplosion0.png")) {
                        blast->setScale(0.5f);
                        blast->setPosition(at + ember::Vec2(0.0f, 80.0f));
                        button->addChild(blast);
                        if (first) {
                            // The blast plays as its half vanishes. Its cycle is the explosion
                            // plus 1.46 seconds, so it keeps step with the 2-second figure cycle
                            // when the explosion lasts 0.54.
                            blast->runAction(ember::RepeatForever::create(ember::Sequence::create(
                                explosion(), hide(), ember::DelayTime::create(1.46f), show(), nullptr)));
                        } else {
                            // This half's sequence opens with a second's wait, during which the
                            // blast must not be seen; 1.0 and 0.46 add up to the same 1.46.
                            blast->setOpacity(0);
                            blast->runAction(ember::RepeatForever::create(
                                ember::Sequence::create(ember::DelayTime::create(1.0f), show(), explosion(), hide(),
                                                        ember::DelayTime::create(0.46f), nullptr)));
                        }
                    }
                }
            }
            place->removeFromParent();
        }
    }
    return root;
}

ember::Node* HeroPvpPopups::showDetail(PageBase* page, int arena, const std::vector<UnitRecord*>& deck,
                                       const Ranking& ranking, const Click& onFindMatch, const Click& onVideo,
                                       const Click& onRanker) {
    ember::Node* root = load(page, "HeroPvpDetail.lyb", false);
    if (!root) return nullptr;
    // The page reads the arena back from this tag and finds the popup by the name set next, in its
    // match, ticket and ranker handlers.
    root->setTag(arena);
    root->setName("heroPvpDetail");
    if (ember::ui::Widget* play = widget(root, "btnPlay")) {
        play->addClickEventListener(onFindMatch);
        Title::setKey(play->getChildByName("lbl"), "find match");
    }
    if (ember::ui::Widget* video = widget(root, "btnVideo")) video->addClickEventListener(onVideo);
    bindClose(page, root, "btnClose");
    bindClose(page, root, "imgBack");
    if (ember::ui::Widget* block = widget(root, "Image_14")) block->setTouchEnabled(true);
    const std::string ticketImage = ember::StringUtils::formatString("ticketPvp%d.png", arena);
    if (auto* ticket = dynamic_cast<ember::ui::ImageView*>(Title::findNode(root, "imgTicket")))
        ticket->loadTexture(ticketImage);
    // The video's button shows the ticket it earns, the arena's own.
    if (ember::Node* video = Title::findNode(root, "btnVideo"))
        if (auto* ticket = dynamic_cast<ember::ui::ImageView*>(video->getChildByName("imgTicket")))
            ticket->loadTexture(ticketImage);
    if (ember::Node* title = Title::findNode(root, "btnTitle"))
        setString(title, "lbl", ember::StringUtils::formatString("%d vs %d", arena, arena));
    Title::setKey(Title::findNode(root, "lblReward"), "reward");
    Title::setKey(Title::findNode(root, "lblRank"), "top rank");
    for (int i = 0; i < kDeckSize; ++i) {
        ember::Node* place = Title::findNode(root, ember::StringUtils::formatString("img_%d", i));
        if (!place) continue;
        if (i < static_cast<int>(deck.size()) && deck[i])
            if (ember::Node* figure = heroFigure(deck[i]->unitType)) {
                figure->setScaleX(-1.0f);
                figure->setPosition(place->getPosition() + kFigureDrop);
                // Added beside the place, in the same parent, because the position is in that
                // parent's coordinates; the place is removed only afterwards, since it gives both.
                place->getParent()->addChild(figure);
            }
        place->removeFromParent();
    }
    auto* list = dynamic_cast<ember::ui::ScrollView*>(Title::findNode(root, "sv"));
    auto* templ = dynamic_cast<ember::ui::Widget*>(Title::findNode(root, "btnTemp"));
    const int count = static_cast<int>(ranking.names.size());
    if (list) {
        list->removeAllChildren();
        // Same formula as in rowY; change the two together.
        const float height = std::max(30.0f * static_cast<float>(count), list->getContentSize().height);
        for (int i = 0; templ && i < count; ++i) {
            const std::string& name = ranking.names[i];
            // A skipped name leaves its row's space empty, because i stays the player's place in
            // the ranking: it gives the number shown, the height and the tag.
            if (!listsName(arena, name)) continue;
            // A row without its trophy count is left out rather than read past the list.
            if (i >= static_cast<int>(ranking.trophies.size())) {
                ember::log("HeroPvpPopups: rank %d has no trophies", i + 1);
                continue;
            }
            ember::ui::Widget* row = templ->clone();
            if (!row) continue;
            row->setVisible(true);
            row->setPosition(ember::Vec2(3.0f, rowY(i, count, list->getContentSize().height)));
            list->addChild(row);
            setString(row, "lbl",
                      ember::StringUtils::formatString("%d. %s(%d)", i + 1, name.c_str(), ranking.trophies[i]));
            row->setTag(i);
            row->addClickEventListener(onRanker);
        }
        list->setInnerContainerSize(ember::Size(list->getContentSize().width, height));
    }
    if (ember::Node* me = Title::findNode(root, "btnMe")) {
        ember::UserDefault* store = ember::UserDefault::getInstance();
        const int trophies = store->getIntegerForKey(arena == 12 ? "KEY_PVP12_TROPHY" : "KEY_PVP6_TROPHY", 1000);
        // myRank counts from 0, so it is shown plus one, and a negative value means unranked.
        const std::string name = store->getStringForKey("KEY_Name", "");
        // An unranked player has no place to show: the name and trophies alone.
        setString(me, "lbl",
                  ranking.myRank < 0
                      ? ember::StringUtils::formatString("%s(%d)", name.c_str(), trophies)
                      : ember::StringUtils::formatString("%d. %s(%d)", ranking.myRank + 1, name.c_str(), trophies));
    }
    if (templ) templ->setVisible(false);
    return root;
}

// Opens the popup even when the index or arena gives no entry; name and team then stay empty and
// no figures are drawn.
ember::Node* HeroPvpPopups::showRanker(PageBase* page, int arena, int index, const Ranking& ranking) {
    ember::Node* root = load(page, "PvpRankerInfo.lyb", false);
    if (!root) return nullptr;
    bindClose(page, root, "btnClose");
    std::string name;
    std::string lineUp;
    if ((arena == 6 || arena == 12) && index >= 0) {
        if (index < static_cast<int>(ranking.names.size())) name = ranking.names[index];
        if (index < static_cast<int>(ranking.teams.size())) lineUp = ranking.teams[index];
    }
    setString(root, "lblName", ember::StringUtils::formatString("%d. %s", index + 1, name.c_str()));
    ember::logDebug("strData: %s", lineUp.c_str());
    // Counts the records handled, so a part that does not parse leaves no gap in the places.
    int n = 0;
    for (const std::string& part : splitText(lineUp, "_")) {
        // Parts too short to be a record, such as an empty one, are dropped before parsing.
        if (part.size() < 2) continue;
        // The record is owned here and deleted on each way out of the loop body.
        UnitRecord* record = GameManager::parseUnitRecord(part);
        if (!record) continue;
        ember::Node* place = Title::findNode(root, ember::StringUtils::formatString("img_%d", n));
        if (!place) {
            delete record;
            break;
        }
        if (ember::Node* figure = heroFigure(record->unitType)) {
            figure->setName(ember::StringUtils::formatString("hero%d", n));
            figure->setPosition(place->getPosition() + kFigureDrop);
            place->getParent()->addChild(figure);
        }
        // Unlike in the detail popup the place is kept, coloured by the hero's rank.
        place->setColor(GameManager::getRarityColor(record->rank));
        setString(root, ember::StringUtils::formatString("lblLevel_%d", n),
                  ember::StringUtils::formatString("LV.%d", record->level + 1));
        delete record;
        ++n;
    }
    return root;
}

// Takes rank and total from the first two fields: "12_340_1020" gives 12 and 340. Both outputs are
// written only on success, and at least three fields are required because showReward uses the
// third.
bool HeroPvpPopups::readRewardText(const std::string& text, int& rank, int& total) {
    const std::vector<std::string> fields = splitText(text, "_");
    if (fields.size() < 3) {
        ember::log("HeroPvpPopups: the reward text \"%s\" has no rank, total and trophies", ember::quoted(text).c_str());
        return false;
    }
    char* end = nullptr;
    const long readRank = std::strtol(fields[0].c_str(), &end, 10);
    // A number counts as read when strtol moved past the start and stopped at the end of the
    // field, so "12a" and an empty field both fail.
    const bool rankRead = end != fields[0].c_str() && !*end;
    const long readTotal = std::strtol(fields[1].c_str(), &end, 10);
    if (!rankRead || end == fields[1].c_str() || *end || readRank < 0 || readTotal < 0 || readRank > INT_MAX ||
        readTotal > INT_MAX) {
        ember::log("HeroPvpPopups: the reward text \"%s\" does not read", ember::quoted(text).c_str());
        return false;
    }
    rank = static_cast<int>(readRank);
    total = static_cast<int>(readTotal);
    return true;
}

// claimArenaReward calls this only after the server has recorded the claim, so the counts here
// follow the account.
void HeroPvpPopups::grantReward(const Reward& reward) {
    GameManager* game = GameManager::getInstance();
    if (reward.goldKeys)
        game->addGoldKeys(reward.keys);
    else
        game->addWoodKeys(reward.keys);
    game->addGem(reward.gems);
}

// Shows the reward and pays nothing; the text is checked before the layout loads, so an unreadable
// one opens no popup.
ember::Node* HeroPvpPopups::showReward(PageBase* page, const std::string& text) {
    int rank = 0;
    int total = 0;
    if (!readRewardText(text, rank, total)) return nullptr;
    const std::vector<std::string> fields = splitText(text, "_");
    ember::Node* root = load(page, "PvpReward.lyb", true);
    if (!root) return nullptr;
    root->setTag(-1);
    GameManager* game = GameManager::getInstance();
    if (ember::Node* panel = Title::findNode(root, "imgPanel")) {
        // Grows from a tenth to 1.1, dips to 0.95 and settles at full size, 0.3 seconds in all.
        panel->setScale(0.1f);
        panel->runAction(ember::Sequence::create(ember::ScaleTo::create(0.2f, 1.1f),
                                                 ember::ScaleTo::create(0.05f, 0.95f),
                                                 ember::ScaleTo::create(0.05f, 1.0f), nullptr));
        game->addRotatingRings(panel);
    }
    bindClose(page, root, "btnOk");
    setLabelKey(root, "btnOk", "ok");
    Title::setKey(Title::findNode(root, "lblTitle"), "result");
    Title::setKey(Title::findNode(root, "lblReward"), "reward");
    // Present because readRewardText refused anything with fewer than three fields.
    setString(root, "lblTrophy", fields[2]);
    setString(root, "lblRank", ember::StringUtils::formatString("No.%d / %d", rank, total));
    const Reward reward = rewardFor(rank, total);
    setString(root, "lblGem", std::to_string(reward.gems));
    setString(root, "lblKey", std::to_string(reward.keys));
    if (reward.goldKeys)
        if (auto* key = dynamic_cast<ember::ui::ImageView*>(Title::findNode(root, "imgKey")))
            key->loadTexture("keyGold.png");
    return root;
}
