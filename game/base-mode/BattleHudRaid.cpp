// Leaving the hub for battles (find match, story stages, revenge and visits), the defence
// record popup with its tutorial, and the shields that keep raiders away.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "ember/core/Log.h"
#include "ember/core/StringUtils.h"
#include "ember/director/Director.h"
#include "ember/editor-support/skeleton/SkeletonAnimation.h"
#include "ember/platform/UserDefault.h"
#include "ember/scene/ActionInstant.h"
#include "ember/scene/ActionSequence.h"
#include "ember/scene/Scene.h"
#include "ember/scene/Sprite.h"
#include "ember/scene/Transition.h"
#include "ember/text-tilemap-particles/Label.h"
#include "ember/widgets/ImageView.h"
#include "ember/widgets/ScrollView.h"
#include "ember/widgets/Text.h"
#include "game/base-mode/BaseNodes.h"
#include "game/base-mode/BattleHud.h"
#include "game/battle/HelloWorld.h"
#include "game/pages/FindMatch.h"
#include "game/server/BuggyServerManager.h"
#include "game/shell/GameLinks.h"
#include "game/shell/GameManager.h"
#include "game/shell/LanguageManager.h"
#include "game/shell/ios/PlatformBridge.h"
#include "game/shell/Shorthands.h"

using basenodes::child;

namespace {

// Both prices are in gold. requestOpponentBase checks them against the player's gold and
// chargeOpponentPrice takes them later. The revenge price is also written on each record row, so
// label and charge come from one constant.
constexpr int kRevengePrice = 10;
constexpr int kVisitPrice = 100;
// Added to the server's clock when a search starts, so the next free search is ten minutes away.
constexpr int kRestSeconds = 600;
constexpr int kShieldVideoType = 8;
// Distance between the tops of neighbouring record rows in the scroll view's units. The 108.52 in
// showDefenceRecord is half of it, so the two numbers have to change together.
constexpr float kRecordRowPitch = 217.04f;
constexpr float kTopRankRowPitch = 180.22f;

// A double tap must not be charged twice: the button rests for a second.
void restButton(ember::Ref* sender) {
    auto* button = dynamic_cast<ember::ui::Widget*>(sender);
    // Senders that are not widgets are ignored, so a handler may also be called from code with a
    // null sender.
    if (!button) return;
    button->setEnabled(false);
    // The action runs on the button itself, so it ends together with the button and the callback
    // does not outlive the pointer it captured.
    button->runAction(ember::Sequence::createWithTwoActions(
        ember::DelayTime::create(1.0f), ember::CallFunc::create([button]() { button->setEnabled(true); })));
}

// The price a button shows is the price charged.
int shownPrice(ember::Ref* sender, const char* label) {
    ember::ui::Text* text = basenodes::text(dynamic_cast<ember::Node*>(sender), label);
    // atoi reads the leading digits: "250" gives 250. A missing label, or text that does not start
    // with a number, gives 0.
    return text ? std::atoi(text->getString().c_str()) : 0;
}

// Depth-first search that tests the root before its children and returns the first match. With two
// nodes of one name, the one met first in child order wins, so a node that is renamed can no
// longer be found under its layout name.
ember::Node* findNamed(ember::Node* root, const std::string& name) {
    if (!root) return nullptr;
    if (root->getName() == name) return root;
    for (ember::Node* node : root->getChildren())
        if (ember::Node* found = findNamed(node, name)) return found;
    return nullptr;
}

// Writes a text anywhere below root. A name that is absent or belongs to another kind of node is
// skipped silently, so a layout may leave a label out.
void setFound(ember::Node* root, const char* name, const std::string& value) {
    if (auto* text = dynamic_cast<ember::ui::Text*>(findNamed(root, name))) text->setString(value);
}

// A figure whose area reaches under the node beside it ends where that node starts, and a long
// figure is drawn smaller in what is left.
void endBefore(ember::Node* root, const char* name, const char* neighbour) {
    auto* text = dynamic_cast<ember::ui::Text*>(findNamed(root, name));
    ember::Node* edge = findNamed(root, neighbour);
    if (!text || !edge) return;
    const ember::Size area = text->getContentSize();
    if (area.width <= 0.0f) return;
    const float left = text->convertToWorldSpace(ember::Vec2::ZERO).x;
    // World units covered by one unit of the text's own space, which takes in the scale of the
    // text and all its parents. An area 200 wide that spans 100 in the world gives 0.5.
    const float perUnit = (text->convertToWorldSpace(ember::Vec2(area.width, 0.0f)).x - left) / area.width;
    if (perUnit <= 0.0f) return;
    // The gap to the neighbour, turned back into the text's own units, less 4 units of air. With
    // the text's left at 100, the neighbour at 180 and a scale of 0.5, this is 80 / 0.5 - 4 = 156.
    const float room = (edge->convertToWorldSpace(ember::Vec2::ZERO).x - left) / perUnit - 4.0f;
    // A neighbour at or left of the text's start leaves nothing to fit into, and an area that
    // already ends in time needs no change. Both leave the text as it was.
    if (room <= 0.0f || room >= area.width) return;
    // The text must stop sizing itself to its content first, or the area set on the next line
    // would not hold.
    text->ignoreContentAdaptWithSize(false);
    text->setTextAreaSize(ember::Size(room, area.height));
    // Its left edge stays where it was.
    text->setPositionX(text->getPositionX() - (area.width - room) * text->getAnchorPoint().x * text->getScaleX());
    // Comes last because the fitting has to work with the narrowed area.
    GameManager::getInstance()->shrinkTextToFit(text);
}

// A player's name (up to twenty letters) keeps to one line of its row, its font made smaller
// until its whole width fits: two lines were cut by the list's edge.
void setPlayerName(ember::Node* root, const char* name, const std::string& value) {
    auto* text = dynamic_cast<ember::ui::Text*>(findNamed(root, name));
    if (!text) return;
    text->setString(value);
    // The row's area is the limit and the auto render size is the width the whole string would
    // take. A string that fits keeps the layout's font size.
    const float room = text->getContentSize().width;
    const float natural = text->getAutoRenderSize().width;
    if (room <= 0.0f || natural <= room) return;
    // First guess by proportion: font 40 with 200 of room and a natural width of 250 gives 32.
    // Rounding down keeps the size whole, so the loop below can step by one and stops at 8.
    float size = std::floor(text->getFontSize() * room / natural);
    text->setFontSize(size);
    // The label wraps a little before the measured width: the font goes down until one line holds.
    auto* label = dynamic_cast<ember::Label*>(text->getVirtualRenderer());
    // Measured anew on each call, since every font change alters both the width and the wrapping.
    // The line count is checked only if the renderer is a Label.
    auto twoLines = [&] { return text->getAutoRenderSize().width > room || (label && label->getStringNumLines() > 1); };
    while (size > 8.0f && twoLines()) text->setFontSize(--size);
}

// Shared way out of the hub: a short fade through black to the new scene. A null scene is logged
// and the current one stays.
void replaceScene(ember::Scene* scene) {
    if (!scene) {
        ember::log("BattleHud: no scene to leave for");
        return;
    }
    ember::Director::getInstance()->replaceScene(ember::TransitionFade::create(0.3f, scene, ember::Color3B::BLACK));
}

} // namespace

// Turns the stored text into rows, in stored order. Records are parted by "_" and their six fields
// by "/": "_17/raider/2/12/300/150_" becomes one row with id 17, 2 stars, 12 trophies, 300 gold
// and 150 lumber. Empty text gives an empty list.
std::vector<DefenceRecordEntry> BattleHud::parseDefenceRecords(const std::string& text) {
    std::vector<DefenceRecordEntry> rows;
    for (const ember::Value& piece : GameManager::splitString(text, "_")) {
        const std::string record = piece.asString();
        // The separators at both ends of the text can yield empty pieces, which are no records and
        // are dropped without a log line.
        if (record.size() < 2) continue;
        const ember::ValueVector fields = GameManager::splitString(record, "/");
        // The fields are read by position, so a record with more or fewer than six is left out
        // whole rather than read shifted.
        if (fields.size() != 6) {
            ember::log("BattleHud: a defence record of %d fields is skipped", static_cast<int>(fields.size()));
            continue;
        }
        DefenceRecordEntry row;
        row.raiderId = fields[0].asString();
        row.raiderName = fields[1].asString();
        // The id and name stay text; the four figures go through atoi, where text that is no
        // number becomes 0.
        row.stars = std::atoi(fields[2].asString().c_str());
        row.trophies = std::atoi(fields[3].asString().c_str());
        row.gold = std::atoi(fields[4].asString().c_str());
        row.lumber = std::atoi(fields[5].asString().c_str());
        rows.push_back(row);
    }
    return rows;
}

// Counts the players ahead of own by taking the last index that beats it, which relies on the list
// being sorted from most trophies to fewest. For {1500, 1200, 900} and 1000 the result is 2. A tie
// does not count as being ahead, and an empty list gives 0.
int BattleHud::topRankOf(const std::vector<int>& trophies, int own) {
    int rank = 0;
    for (size_t i = 0; i < trophies.size(); ++i)
        if (trophies[i] > own) rank = static_cast<int>(i) + 1;
    return rank;
}

// Checks gold and deck first, so a refusal costs nothing and leaves the hub untouched. After that
// it pays, takes down the world, records the search in GameManager and changes to a scene holding
// a FindMatch page.
void BattleHud::onFindMatch(ember::Ref* sender) {
    restButton(sender);
    GameManager* game = GameManager::getInstance();
    const int price = shownPrice(sender, "lblGold");
    if (game->getGold() < price) {
        showMessage(tr("not enough gold"));
        return;
    }
    if (unitDeck.empty()) {
        showMessage(tr("not enough soliders"));
        return;
    }
    game->setGold(game->getGold() - price);
    // Field 1 is the gold in userDataBody, so the payment is sent before the hub is left.
    saveUserData({1});
    game->isRevenge = false;
    // The world is shut down while the manager still points to this hub; the pointer is cleared
    // right after, since the hub is about to go away.
    if (HelloWorld* w = world()) w->shutdownWorld();
    game->battleHud = nullptr;
    game->gameMode = FindMatch::kRaidStage;
    // The price and the old cooldown end are both kept in the manager, which outlives this hub.
    // The old value has to be copied before the next statement overwrites it with the new rest.
    game->searchPaid = price;
    game->cooldownBeforeSearch = game->matchCooldownEnd;
    game->matchCooldownEnd = BuggyServerManager::getInstance()->getServerTime() + kRestSeconds;
    prepareToLeave();
    game->raidSearchCount = 0;
    ember::Scene* scene = ember::Scene::create();
    if (FindMatch* search = FindMatch::create()) scene->addChild(search);
    replaceScene(scene);
}

// Buys off the remaining rest for the gems shown on the button. The new gem total goes to the
// server, and an end time of 0 lies before any current clock, so the search button comes back.
void BattleHud::onCompleteResting(ember::Ref* sender) {
    restButton(sender);
    GameManager* game = GameManager::getInstance();
    const int price = shownPrice(sender, "lblGem");
    if (!hasGems(price)) return;
    game->setGem(game->getGem() - price);
    BuggyServerManager::getInstance()->saveUser(ember::StringUtils::formatString("gem=%d", game->getGem()));
    game->matchCooldownEnd = 0;
    // With the countdown at zero, the direct refreshUi call does not have to wait out the timer's
    // interval, and the popup changes at once.
    timerRefreshCountdown = 0.0f;
    refreshUi(0.0f);
}

// Shows one of two buttons in the battle popup: the search once the rest is over, otherwise the
// paid skip. Does nothing while that popup is closed, so it may be called on every tick.
void BattleHud::updateRestingTimer(int64_t now) {
    ember::Node* popup = getChildByName("battlePopup");
    if (!popup) return;
    const int64_t end = GameManager::getInstance()->matchCooldownEnd;
    ember::Node* resting = child(popup, "btnCompleteResting");
    // The second in which the end equals now still counts as resting, with 0 seconds left.
    if (end < now) {
        basenodes::show(popup, "btnCompleteResting", false);
        basenodes::show(popup, "btnFindMatch", true);
        return;
    }
    basenodes::show(popup, "btnFindMatch", false);
    basenodes::show(popup, "btnCompleteResting", true);
    const int left = static_cast<int>(end - now);
    basenodes::setText(resting, "lblRestingTimer", GameManager::formatTimeLeft(left));
    // The price follows the time left, and onCompleteResting charges whatever this label says when
    // tapped.
    basenodes::setText(resting, "lblGem", std::to_string(GameManager::getGemCostForSeconds(left)));
}

// The stage number travels in the button's tag. A sender without a tag, or one that is no node,
// ends up at -1 and is refused before anything is taken down.
void BattleHud::onGoStage(ember::Ref* sender) {
    auto* node = dynamic_cast<ember::Node*>(sender);
    const int stage = node ? node->getTag() : -1;
    if (stage < 0) {
        ember::logDebug("not available");
        return;
    }
    ember::logDebug("go stage %d", stage);
    // Both ticks are stopped before the world is shut down, so neither runs against a world that
    // is already gone.
    unschedule(EMBER_SCHEDULE_SELECTOR(BattleHud::update));
    unschedule(EMBER_SCHEDULE_SELECTOR(BattleHud::refreshUi));
    if (HelloWorld* w = world()) w->shutdownWorld();
    GameManager* game = GameManager::getInstance();
    game->battleHud = nullptr;
    prepareToLeave();
    game->isRevenge = false;
    game->gameMode = -4;
    // The new battle gets its stage from this field, as the scene call below passes the mode but
    // not the stage.
    game->localBattleIndex = stage;
    auto& createBattle = GameLinks::get().createBattleScene;
    if (!createBattle) {
        ember::log("GameLinks: createBattleScene is empty");
        return;
    }
    replaceScene(createBattle(-4, 0, false));
}

// Starts the request and raises a flag; the popup is not opened here, because showDefenceRecord
// draws from the top player lists that this request asks for.
void BattleHud::onDefenceRecordButton() {
    showLoading();
    defenceRecordRequested = true;
    BuggyServerManager* server = BuggyServerManager::getInstance();
    // Cleared before sending, so a failure left by an earlier request is not taken for this one's.
    server->requestFailed = false;
    server->requestTopPlayers(50);
}

// Builds the popup in order: the raid records, the top players, the player's own line, the shield
// buttons and timer, then the tutorial on a first visit. Both lists clone a template row from the
// layout and remove the template afterwards. Records come from device storage, ranks from the
// topPlayer lists.
void BattleHud::showDefenceRecord() {
    ember::Node* popup = openPopup("DefenceRecord.lyb", "defenceRecordPopup");
    if (!popup) return;
    LanguageManager* language = LanguageManager::getInstance();
    auto label = [&](ember::Node* parent, const char* name, const char* key) {
        if (ember::ui::Text* text = basenodes::text(parent, name)) language->setTextByKey(text, key);
    };
    label(popup, "lblTitle", "defence record");

    int rows = 0;
    auto* records = dynamic_cast<ember::ui::ScrollView*>(child(popup, "svRecord"));
    ember::ui::Widget* rowTemplate = records ? basenodes::widget(records, "imgTemplate") : nullptr;
    if (records && rowTemplate) {
        const std::string text = store()->getStringForKey("KEY_DEFENCE_RECORD", "");
        const size_t pieces = GameManager::splitString(text, "_").size();
        const ember::Size view = records->getContentSize();
        // The content is at least as tall as the view, so a short list still starts at the top.
        // Four pieces give 3 * 217.04 = 651.12 if the view is lower than that.
        const float height = std::max((static_cast<float>(pieces) - 1.0f) * kRecordRowPitch, view.height);
        records->setInnerContainerSize(ember::Size(view.width, height));
        std::vector<DefenceRecordEntry> entries = parseDefenceRecords(text);
        // Walked backwards, so the record stored last stands at the top. rows also counts what was
        // really drawn, which decides on the "none" label below.
        for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry, ++rows) {
            ember::ui::Widget* row = rowTemplate->clone();
            records->addChild(row);
            // Rows are placed down from the content's top edge, because y grows upwards: the first
            // at height - 108.52, the second at height - 325.56.
            row->setPosition(ember::Vec2(rowTemplate->getPositionX(), height - 108.52f - kRecordRowPitch * rows));
            setPlayerName(row, "lblName", entry->raiderName);
            for (int k = 0; k < 3; ++k)
                if (auto* star = dynamic_cast<ember::ui::ImageView*>(
                        findNamed(row, ember::StringUtils::formatString("imgStar%d", k))))
                    star->setRendererState(entry->stars <= k ? 1 : 0);
            setFound(row, "lblTrophy", ember::StringUtils::formatString("%d", entry->trophies));
            setFound(row, "lblGold", ember::StringUtils::formatString("%d", entry->gold));
            setFound(row, "lblTree", ember::StringUtils::formatString("%d", entry->lumber));
            setFound(row, "lblRevenge", tr("revenge"));
            // Has to run while the button still has its layout name; further down it is renamed to
            // the raider's id.
            endBefore(row, "lblTree", "btnRevenge");
            setFound(row, "lblRevengePrice", std::to_string(kRevengePrice));
            if (auto* revenge = dynamic_cast<ember::ui::Widget*>(findNamed(row, "btnRevenge"))) {
                // The button's name carries the raider's id to requestOpponentBase, which reads it
                // back from the sender.
                revenge->setName(entry->raiderId);
                revenge->addClickEventListener([this](ember::Ref* button) { onRevenge(button); });
            }
        }
        // Removed after the loop, since every row is cloned from it. It goes even with no records,
        // so the sample row does not show.
        rowTemplate->removeFromParent();
    }
    basenodes::show(popup, "lblRecordNone", rows == 0);
    if (rows == 0) label(popup, "lblRecordNone", "defence record none");

    label(popup, "lblTopRank", "top rank");
    auto* ranks = dynamic_cast<ember::ui::ScrollView*>(child(popup, "svTopRank"));
    ember::ui::Widget* rankTemplate = ranks ? basenodes::widget(ranks, "imgTemplate") : nullptr;
    if (ranks && rankTemplate) {
        const ember::Size view = ranks->getContentSize();
        // Ten players need 1802.2 units; fewer rows than fill the view keep the view's height.
        const float height = std::max(static_cast<float>(topPlayerIds.size()) * kTopRankRowPitch, view.height);
        ranks->setInnerContainerSize(ember::Size(view.width, height));
        const std::string ownId = store()->getStringForKey("KEY_SAVED_ID", "");
        for (size_t i = 0; i < topPlayerIds.size(); ++i) {
            ember::ui::Widget* row = rankTemplate->clone();
            ranks->addChild(row);
            row->setPosition(ember::Vec2(rankTemplate->getPositionX(), height - kTopRankRowPitch * i));
            // Ids, names and trophies are parallel lists, and the ids set the number of rows. A
            // shorter name or trophy list gives an empty name or 0 instead of a read past its end.
            const std::string name = i < topPlayerNames.size() ? topPlayerNames[i] : "";
            setPlayerName(row, "lblName",
                          ember::StringUtils::formatString("%d. %s", static_cast<int>(i) + 1, name.c_str()));
            setFound(row, "lblTrophy",
                     ember::StringUtils::formatString("%d", i < topPlayerTrophies.size() ? topPlayerTrophies[i] : 0));
            setFound(row, "lblAttack", tr("attack"));
            if (auto* visit = dynamic_cast<ember::ui::Widget*>(findNamed(row, "btnVisit"))) {
                // As with revenge, the id travels in the button's name.
                visit->setName(topPlayerIds[i]);
                visit->addClickEventListener([this](ember::Ref* button) { onVisit(button); });
                // Nobody raids their own base.
                if (topPlayerIds[i] == ownId) visit->setVisible(false);
            }
        }
        rankTemplate->removeFromParent();
    }

    // 1000 is the count for a player with no stored trophies, the same default loadData uses.
    const int trophies = store()->getIntegerForKey("KEY_TROPHY", 1000);
    // A player the list holds has the list's rank; one below it is placed by trophies.
    const std::string ownId = store()->getStringForKey("KEY_SAVED_ID", "");
    // Found by id and not by trophies, so the player's line agrees with the numbered row in the
    // list even when others are tied with them.
    const auto listed = std::find(topPlayerIds.begin(), topPlayerIds.end(), ownId);
    myTopRank = !ownId.empty() && listed != topPlayerIds.end() ? static_cast<int>(listed - topPlayerIds.begin())
                                                               : topRankOf(topPlayerTrophies, trophies);
    // myTopRank counts the players above; ranks are shown from 1.
    const std::string rank = myTopRank == static_cast<int>(topPlayerTrophies.size())
                                 ? ember::StringUtils::formatString("%d+", myTopRank)
                                 : std::to_string(myTopRank + 1);
    const std::string name = store()->getStringForKey("KEY_Name", "");
    setPlayerName(popup, "lblMyName", ember::StringUtils::formatString("%s. %s", rank.c_str(), name.c_str()));
    ember::logDebug("%d, %s", myTopRank, rank.c_str());
    // The trophies shown are the device's stored count, not the one in the server's list.
    basenodes::setText(popup, "lblMyTrophy", std::to_string(trophies));

    basenodes::onClick(popup, "btnBuyShieldGem", [this](ember::Ref* button) { onBuyShieldWithGems(button); });
    setButtonLabel(basenodes::widget(popup, "btnBuyShieldGem"), "24 hours");
    basenodes::onClick(popup, "btnPlayForShield", [this](ember::Ref* button) { onPlayVideoForShield(button); });
    setButtonLabel(basenodes::widget(popup, "btnPlayForShield"), "6 hours");
    label(popup, "lblShieldDesc", "shield desc");

    shieldEndTime =
        BuggyServerManager::getInstance()->parseTime(store()->getStringForKey("KEY_SHIELD_END_TIME_STR", ""));
    // Fills the time and the video button now, so the popup does not open with the layout's
    // placeholder. It finds the popup by name, so openPopup must have run.
    updateShieldTimer(BuggyServerManager::getInstance()->getServerTime());

    if (!store()->getBoolForKey("KEY_DEFENCE_RECORD_TUTORIAL_DONE", false)) {
        // Marked before the tutorial is shown, so leaving while it is open does not bring it back
        // next time.
        store()->setBoolForKey("KEY_DEFENCE_RECORD_TUTORIAL_DONE", true);
        showDefenceRecordTutorial(tr("battle record tutorial"));
    }
}

// Puts a dimmed overlay over the popup, with a talk board, the text and the animated guide. It
// goes on the popup stack, so a tap on the board or beside it closes the overlay and leaves the
// record popup beneath. Each picture that cannot be loaded is skipped.
void BattleHud::showDefenceRecordTutorial(const std::string& text) {
    ember::Node* overlay = ember::Node::create();
    addChild(overlay, 200);
    pushPopup(overlay);
    overlay->setName("defenceRecordTutorial");
    auto close = [this](ember::Ref*) { closePopup(); };
    if (auto* dimmer = ember::ui::ImageView::create("uiBox.png")) {
        overlay->addChild(dimmer, -1);
        // Taking touches is what keeps the popup below from being used while the overlay is open.
        dimmer->setTouchEnabled(true);
        dimmer->setScale(100);
        dimmer->setColor(ember::Color3B::BLACK);
        dimmer->setOpacity(50);
        dimmer->setPosition(ember::Vec2(winSize.width / 2, winSize.height / 2));
        dimmer->addClickEventListener(close);
    }
    // The same framed talk board as the base tour's, on the record's own list: inside the
    // popup and clear of the shield buttons and the ranks it talks about.
    ember::Rect area(winSize.width / 2 - 800, 120, 1600, 420);
    ember::Node* popup = getChildByName("defenceRecordPopup");
    // If the popup or its list is not there, the area set above, centred near the bottom of the
    // screen, stays in use.
    if (ember::Node* list = popup ? popup->getChildByName("svRecord") : nullptr) {
        const ember::Rect box = list->getBoundingBox();
        // The list's box is in its parent's space, so its corner goes through world space into
        // this hub's space, where the overlay lies.
        const ember::Vec2 low = convertToNodeSpace(list->getParent()->convertToWorldSpace(box.origin));
        area = ember::Rect(low.x, low.y, box.size.width, std::min(360.0f, box.size.height));
    }
    const ember::Vec2 boxAt(area.getMinX() + area.size.width / 2, area.getMinY() + area.size.height / 2);
    if (auto* box = ember::ui::ImageView::create("tutorialPanel.png")) {
        overlay->addChild(box);
        box->setScale9Enabled(true);
        box->setTouchEnabled(true);
        box->setContentSize(area.size);
        box->setPosition(boxAt);
        box->addClickEventListener(close);
    }
    // The guide stands at the board's left end and the words fill the rest.
    constexpr float kGuideRoom = 260.0f, kMargin = 30.0f;
    if (ember::Label* label = LanguageManager::getInstance()->createLabel(text, ember::Color4B::BLACK, 60)) {
        overlay->addChild(label);
        // A board 1600 wide leaves 1600 - 260 - 30 = 1310 for the words, centred 260 + 655 = 915
        // from its left edge.
        const float width = area.size.width - kGuideRoom - kMargin;
        label->setPosition(ember::Vec2(area.getMinX() + kGuideRoom + width / 2, boxAt.y));
        label->setDimensions(width, area.size.height - 2 * kMargin);
        label->setVerticalAlignment(ember::TextVAlignment::CENTER);
        label->setName("lbl");
    }
    const std::string guide = "workerBigStand";
    if (auto* worker =
            skel::SkeletonAnimation::createWithJsonFile((guide + ".json").c_str(), (guide + ".atlas").c_str(), 1)) {
        worker->setAnimation(0, "idle", true);
        // The negative x scale mirrors the figure.
        worker->setScale(-1.5f, 1.5f);
        if (ember::Sprite* shadow = ember::Sprite::create("shadow.png")) {
            shadow->setOpacity(0);
            worker->addChild(shadow, -1);
        }
        overlay->addChild(worker);
        worker->setPosition(ember::Vec2(area.getMinX() + 50, area.getMinY() + 90));
    }
}

// Shared by revenge and visit: checks the gold, remembers the price and asks the server for the
// base whose id is the sender's name. The reply is handled elsewhere, and chargeOpponentPrice then
// takes what opponentPrice holds.
void BattleHud::requestOpponentBase(ember::Ref* sender, int price, bool revenge) {
    restButton(sender);
    auto* button = dynamic_cast<ember::Node*>(sender);
    const std::string id = button ? button->getName() : "";
    if (revenge) ember::logDebug("revenge id: %s", id.c_str());
    if (GameManager::getInstance()->getGold() < price) {
        showMessage(tr("not enough gold"));
        return;
    }
    // The gold is taken when the base arrives; a failed request has taken nothing.
    opponentPrice = price;
    revengeRequested = true;
    showLoading();
    GameManager::getInstance()->isRevenge = true;
    BuggyServerManager* server = BuggyServerManager::getInstance();
    server->requestFailed = false;
    // The field list names what the server should send. A revenge also asks for the end of the
    // opponent's shield.
    const std::string fields = revenge
                                   ? "&name=1&trophy=1&gold=1&tree=1&hdck=1&heropos=1&deck=1&buildings=1&shield_end=1"
                                   : "&name=1&trophy=1&gold=1&tree=1&heropos=1&hdck=1&deck=1&buildings=1";
    server->requestOpponentData(BuggyServerManager::formField("id", id) + fields);
}

void BattleHud::onRevenge(ember::Ref* sender) { requestOpponentBase(sender, kRevengePrice, true); }

void BattleHud::onVisit(ember::Ref* sender) { requestOpponentBase(sender, kVisitPrice, false); }

// Takes the remembered price once: it is set to 0 afterwards, so a second call returns at the
// first line. Gold may have been spent while the request ran, so the total stops at 0: 6 gold and
// a price of 10 leave 0.
void BattleHud::chargeOpponentPrice() {
    if (opponentPrice <= 0) return;
    GameManager* game = GameManager::getInstance();
    game->setGold(std::max(0, game->getGold() - opponentPrice));
    opponentPrice = 0;
    saveUserData({1});
}

void BattleHud::onBuyShieldWithGems(ember::Ref* sender) {
    restButton(sender);
    GameManager* game = GameManager::getInstance();
    const int price = shownPrice(sender, "lblGemCount");
    if (!hasGems(price)) return;
    // The server stores the total after the purchase with the shield; a failure gives it back.
    game->setGem(game->getGem() - price);
    requestShield(24);
    // Must follow requestShield, which sets this field to 0. Set earlier, the price would be lost
    // and a failed request would have nothing to give back.
    shieldGemPrice = price;
}

// Sends the request for a shield of the given hours and shows the loading cover. It clears the gem
// price, so a shield that was not bought with gems leads to no refund.
void BattleHud::requestShield(int hours) {
    shieldRequested = true;
    shieldGemPrice = 0;
    BuggyServerManager* server = BuggyServerManager::getInstance();
    server->requestFailed = false;
    server->addShield(hours);
    showLoading();
}

// Starts the video if one is ready and grants nothing by itself. The type passed along tells the
// manager what the video was watched for.
void BattleHud::onPlayVideoForShield(ember::Ref* sender) {
    restButton(sender);
    const bool ready = isVideoAdReady();
    ember::logDebug("on video click");
    if (!ready) {
        showMessage(tr("video not available"));
        return;
    }
    GameManager::getInstance()->showVideo(kShieldVideoType);
}

// Writes the time left, or "expired", and decides whether the video button can be used. Returns at
// once when the record popup is closed.
void BattleHud::updateShieldTimer(int64_t now) {
    ember::Node* popup = getChildByName("defenceRecordPopup");
    if (!popup) return;
    ember::ui::Widget* video = basenodes::widget(popup, "btnPlayForShield");
    if (shieldEndTime < now) {
        basenodes::setText(popup, "lblShieldLeft", tr("expired"));
        if (video) video->setEnabled(true);
        return;
    }
    const int left = static_cast<int>(shieldEndTime - now);
    basenodes::setText(popup, "lblShieldLeft", GameManager::formatTimeLeft(left));
    // Another video is offered in the shield's last hour: 3599 seconds left enable the button,
    // 3600 do not.
    if (video) video->setEnabled(left < 3600);
}
