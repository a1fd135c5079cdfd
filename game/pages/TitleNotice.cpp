// The post box of the main menu: the reward-code gift and the account's posts, their reward
// boxes, and the gems that fly into a counter when a gem gift is collected.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "ember/core/Log.h"
#include "ember/core/StringUtils.h"
#include "ember/editor-support/skeleton/SkeletonAnimation.h"
#include "ember/platform/UserDefault.h"
#include "ember/scene/ActionEase.h"
#include "ember/scene/ActionInstant.h"
#include "ember/scene/ActionProperty.h"
#include "ember/scene/ActionSequence.h"
#include "ember/scene/Sprite.h"
#include "ember/widgets/ScrollView.h"
#include "ember/widgets/Text.h"
#include "game/pages/HeroPage.h"
#include "game/pages/Title.h"
#include "game/pages/internal/PageShared.h"
#include "game/server/BuggyServerManager.h"
#include "game/server/HeroLineup.h"
#include "game/shell/GameManager.h"
#include "game/shell/LanguageManager.h"
#include "game/shell/TopBar.h"
#include "game/shell/UnitRecord.h"
#include "game/shell/Shorthands.h"

namespace {

// Distance between two post rows. Rows are first laid out downwards from zero, at 0, -360, -720
// and so on, and lifted into the scroll area once their number is known.
constexpr float kPostRowStep = 360.0f;
// Distance between two hero cards of the unit reward box, which are laid out from left to right.
constexpr float kCardStep = 281.0f;

// Turns splitString's Value list into plain strings. Empty pieces are passed on as they come, so
// each caller decides for itself what an empty piece or a missing field means.
std::vector<std::string> pieces(const std::string& text, const char* separator) {
    std::vector<std::string> result;
    for (const ember::Value& piece : GameManager::splitString(text, separator)) result.push_back(piece.asString());
    return result;
}

// A decimal count of a post; false for anything else, so a bad post grants nothing.
bool readCount(const std::string& text, int& value) {
    // An empty text would otherwise read as 0, because strtol stops at once on the terminator.
    // Nine digits is the longest length that always fits an int: 999999999 does, while ten digits
    // may not.
    if (text.empty() || text.size() > 9) return false;
    char* end = nullptr;
    const long number = std::strtol(text.c_str(), &end, 10);
    // strtol stops at the first character it cannot use, so "12a" leaves end on the "a" and is
    // refused. The caller's value is written only when the whole text was read.
    if (*end != '\0' || number < 0) return false;
    value = static_cast<int>(number);
    return true;
}

// One gift hero. The value packs rank and level into one number: 203 is rank 203 / 100 = 2 and
// level 203 % 100 = 3. Whoever uses a Hero unpacks it this way.
struct Hero {
    int type;
    int value;
};

// The "TYPE/LEVELRANK_" pieces of a unit post; malformed ones give no hero, and neither does a
// unit type or a rarity the game has no hero of: the account would refuse it at its next read.
std::vector<Hero> readHeroes(const std::string& text) {
    // For example "4/203_7/12" yields type 4 with value 203 and type 7 with value 12, each only if
    // isValidHeroItem accepts it. The order of the post is kept, so front() is the first hero that
    // is really given.
    std::vector<Hero> heroes;
    for (const std::string& piece : pieces(text, "_")) {
        const std::vector<std::string> parts = pieces(piece, "/");
        Hero hero{};
        // The size test has to come first, because the two reads after it index the parts.
        if (parts.size() < 2 || !readCount(parts[0], hero.type) || !readCount(parts[1], hero.value)) {
            // An empty piece is what a trailing "_" leaves behind. It is no mistake in the post,
            // so it is skipped without a log line.
            if (!piece.empty()) ember::log("post: hero \"%s\" is not TYPE/LEVELRANK", ember::quoted(piece).c_str());
            continue;
        }
        // The check gets the two parts as the post spelled them. A third part, if there is one, is
        // ignored.
        if (!HeroLineup::isValidHeroItem(parts[0] + "/" + parts[1])) {
            ember::log("post: hero \"%s\" is no hero of the game; it is not given", ember::quoted(piece).c_str());
            continue;
        }
        heroes.push_back(hero);
    }
    return heroes;
}

// The post's first hero on its row's card, as the reward box shows each hero: the card in the
// rarity's colour, the hero standing on it.
void showHeroOnCard(ember::Node* row, const std::string& heroes) {
    // A row without imgCard counts as a post without heroes, so one test on the list covers both
    // cases.
    ember::Node* card = row->getChildByName("imgCard");
    const std::vector<Hero> list = card ? readHeroes(heroes) : std::vector<Hero>();
    if (list.empty()) return;
    card->setColor(GameManager::getRarityColor(list.front().value / 100));
    if (skel::SkeletonAnimation* hero = GameManager::getInstance()->createSkeletonForUnit(list.front().type)) {
        hero->setName("hero");
        hero->setScale(0.7f);
        // The hero is a child of the card, so this place is measured within the card: the middle
        // of its width, 30 units up.
        hero->setPosition(ember::Vec2(card->getContentSize().width / 2.0f, 30.0f));
        hero->setAnimation(0, "idle", true);
        card->addChild(hero);
    }
}

// The non-empty pieces of a unit post: the heroes it names, given or not.
size_t namedHeroes(const std::string& text) {
    // Counts by adding the comparison as 0 or 1. "4/203_bad_" gives 2 here, while readHeroes drops
    // "bad"; the difference is what showUnitRewardBox reports as left out.
    size_t count = 0;
    for (const std::string& piece : pieces(text, "_")) count += !piece.empty();
    return count;
}

} // namespace

// Builds the box anew at each opening from the reward code and the server's post text. A tap on a
// row opens a reward box, the OK button there sends a claim through sendClaim, and only the
// server's reply pays the gift.
void Title::showNoticePopup() {
    if (ember::Node* notice = findNode(getChildByName("titleLayer"), "btnNotice"))
        if (ember::Node* dot = notice->getChildByName("imgRedDot")) dot->setVisible(false);
    ember::Node* popup = loadPopup("NoticePopup.lyb", "noticePopup", 4, true);
    if (!popup) return;
    centre(popup, winSize);
    bindClose(popup, "btnClose");
    bindClose(popup, "imgBack");
    ember::Node* empty = findNode(popup, "lblNoNotice");
    // Without the server's answer the box knows nothing of the gifts waiting: it says so.
    setKey(empty, BuggyServerManager::getInstance()->userDataFieldsArrived ? "no notice" : "no notice unasked");
    if (ember::Node* title = findNode(popup, "imgTitle")) setKey(title->getChildByName("lbl"), "postbox");

    GameManager* game = GameManager::getInstance();
    ember::logDebug("rewardedCode: %d, GM->rewardCode: %d", game->rewardedCode, game->rewardCode);
    // The casts give null both for a missing node and for one of another type, so the single test
    // below covers a layout that has changed in either way.
    auto* list = dynamic_cast<ember::ui::ScrollView*>(findNode(popup, "sv"));
    auto* gemRow = dynamic_cast<ember::ui::Widget*>(findNode(popup, "btnGemTemp"));
    auto* unitRow = dynamic_cast<ember::ui::Widget*>(findNode(popup, "btnUnitTemp"));
    if (!list || !gemRow || !unitRow) {
        ember::log("Title: NoticePopup.lyb lacks sv, btnGemTemp or btnUnitTemp");
        return;
    }
    // The two templates stay in the popup, hidden, and serve only as sources for the clones, which
    // addRow makes visible.
    gemRow->setVisible(false);
    unitRow->setVisible(false);
    std::vector<ember::Node*> rows;
    // The offset for the next row. It only goes down, so -y is the height used so far.
    float y = 0.0f;
    // Reads y through its reference capture but does not move it: the caller takes the step after
    // adding a row. It returns null when the clone fails, so callers test the row before binding a
    // click.
    auto addRow = [&](ember::ui::Widget* source, const std::string& title) {
        ember::ui::Widget* row = source->clone();
        if (!row) return row;
        row->setVisible(true);
        row->setPosition(ember::Vec2(922.0f, y));
        list->addChild(row);
        rows.push_back(row);
        setText(row->getChildByName("lblTitle"), title);
        return row;
    };
    // The gift is offered while the current code differs from the last one collected. Codes below
    // 1 mean that there is no gift.
    if (game->rewardCode != game->rewardedCode && game->rewardCode >= 1) {
        if (ember::ui::Widget* row = addRow(gemRow, pieces(game->rewardMessage, "|").front()))
            row->addClickEventListener([this](ember::Ref*) { onRewardCodePost(); });
        y = -kPostRowStep;
    }
    BuggyServerManager* server = BuggyServerManager::getInstance();
    // The server keeps its copy until each post is collected, so nothing is lost when the game
    // ends with the box open.
    if (!server->postText.empty()) {
        // postsLeftAfter works on this stored copy and not on the server manager's text, so it
        // must be written before any row can be tapped.
        store()->setStringForKey("KEY_POST_MESSAGE", server->postText);
        for (const std::string& record : pieces(server->postText, "|")) {
            // Collected records are cut out without their separator, so what remains can begin
            // with "|" or hold two in a row. The empty pieces between them are no posts.
            if (record.empty()) continue;
            const std::vector<std::string> fields = pieces(record, "-");
            // The fields are told apart by "-" alone, so a record is accepted only when none of
            // its fields contains one.
            if (fields.size() != 3) {
                ember::log("post: \"%s\" is not KIND-VALUE-MESSAGE", ember::quoted(record).c_str());
                continue;
            }
            int gems = 0;
            // A gem post whose count cannot be read fails this test, is no unit post either, and
            // so ends in the log line of the last branch.
            if (fields[0] == "gem" && readCount(fields[1], gems)) {
                if (ember::ui::Widget* row = addRow(gemRow, fields[2])) {
                    // The row's name is the whole record. The click handler reads it back to know
                    // which post was tapped, and withdrawClaim and dropTakenPost find the row
                    // again by it.
                    row->setName(record);
                    row->setTag(gems);
                    row->addClickEventListener([this](ember::Ref* sender) { onGemPost(sender); });
                }
            } else if (fields[0] == "unit") {
                if (ember::ui::Widget* row = addRow(unitRow, fields[2])) {
                    row->setName(record);
                    row->addClickEventListener([this](ember::Ref* sender) { onUnitPost(sender); });
                    showHeroOnCard(row, fields[1]);
                }
            } else {
                ember::log("post: \"%s\" is of no kind this game grants", ember::quoted(record).c_str());
            }
            y -= kPostRowStep;
        }
    }
    // The inner area is at least as tall as the view, so a short list still starts at the top.
    // Three posts leave y at -1080 and so need a height of 1080.
    const float height = std::max(static_cast<float>(static_cast<int>(list->getContentSize().height)), -y);
    list->setInnerContainerSize(ember::Size(list->getContentSize().width, height));
    // Moves the rows from offsets below zero to places counted from the bottom. With a height of
    // 1080 the rows at 0, -360 and -720 land at 900, 540 and 180, half a step from either edge.
    for (ember::Node* row : rows) row->setPositionY(row->getPositionY() + height - 180.0f);
    if (empty) empty->setVisible(rows.empty());
}

// The reward message is "title|text": the row in the box showed the first piece, and the reward
// box shows the second, or the fixed thanks when there is none. Opening the box grants nothing;
// that waits for its OK button.
void Title::onRewardCodePost() {
    GameManager* game = GameManager::getInstance();
    const std::vector<std::string> message = pieces(game->rewardMessage, "|");
    const std::string text = message.size() >= 2 ? message[1] : "Thank you for playing Skirmora";
    if (ember::ui::Widget* ok = showGemRewardBox(game->rewardGems, text))
        ok->addClickEventListener([this](ember::Ref*) { claimRewardCode(); });
}

void Title::claimRewardCode() {
    // Ignores further taps on OK until the reply to the first one has arrived. Without this the
    // same gems could be added to two saves.
    if (_claimInFlight) return;
    GameManager* game = GameManager::getInstance();
    // The gift's gems go with the save that marks it collected, and are paid when the server
    // has recorded it: a refused save neither pays them nor takes the gift away.
    ember::Node* box = getChildByName("gemRewardMessageBox");
    // The amount is taken from the box's tag now and captured by value, because the box may be
    // gone when the reply comes.
    const int gems = box ? box->getTag() : 0;
    const int code = game->rewardCode;
    // The save carries the new total, not the difference: 120 gems and a gift of 50 send gem=170.
    // The count on the device stays at 120 until the payment.
    sendClaim(ember::StringUtils::formatString("gem=%d&rewarded_index=%d", game->getGem() + gems, code),
              [code, gems](Title* page) {
                  GameManager* game = GameManager::getInstance();
                  game->rewardedCode = code;
                  ember::logDebug("GM->rewardedCode %d", game->rewardedCode);
                  payRewardGems(page, gems);
              },
              [](Title* page) { page->withdrawClaim("gemRewardMessageBox", ""); },
              [code](Title* page) {
                  // The code is marked as collected although nothing is paid, so showNoticePopup
                  // does not offer it again. This happens even when the page has been left.
                  GameManager::getInstance()->rewardedCode = code;
                  if (page) page->withdrawClaim("gemRewardMessageBox", "");
              });
}

void Title::onGemPost(ember::Ref* sender) {
    auto* row = dynamic_cast<ember::ui::Widget*>(sender);
    if (!row) return;
    // A disabled row cannot open a second reward box for the same post. withdrawClaim enables it
    // again after a refused claim.
    row->setEnabled(false);
    // This page member holds the one record that was tapped and hands it to the claim method. It
    // is not the server manager's postText, which holds all the posts.
    postText = row->getName();
    const std::vector<std::string> fields = pieces(postText, "-");
    if (fields.size() != 3) return;
    if (ember::ui::Widget* ok = showGemRewardBox(row->getTag(), fields[2]))
        ok->addClickEventListener([this](ember::Ref*) { claimGemPost(); });
}

// Follows the same path as onGemPost, but passes on the hero field of the record, since the unit
// box works out its cards from that text.
void Title::onUnitPost(ember::Ref* sender) {
    auto* row = dynamic_cast<ember::ui::Widget*>(sender);
    if (!row) return;
    row->setEnabled(false);
    postText = row->getName();
    const std::vector<std::string> fields = pieces(postText, "-");
    if (fields.size() != 3) return;
    if (ember::ui::Widget* ok = showUnitRewardBox(fields[1], fields[2]))
        ok->addClickEventListener([this](ember::Ref*) { claimUnitPost(); });
}

void Title::claimGemPost() {
    if (_claimInFlight) return;
    // The post leaves the server's box in the same save that brings its gems, so the gift is
    // counted once even when the game ends while the gems fly.
    const std::string record = postText;
    ember::Node* box = getChildByName("gemRewardMessageBox");
    // showGemRewardBox put the amount on the box, so the claim sends exactly what the player was
    // shown.
    const int gems = box ? box->getTag() : 0;
    sendClaim(ember::StringUtils::formatString("gem=%d&", GameManager::getInstance()->getGem() + gems) +
                  BuggyServerManager::formField("post", postsLeftAfter(record)),
              [record, gems](Title* page) {
                  forgetCollectedPost(record);
                  payRewardGems(page, gems);
              },
              [record](Title* page) { page->withdrawClaim("gemRewardMessageBox", record); },
              [record](Title* page) { dropTakenPost(page, "gemRewardMessageBox", record); });
}

void Title::claimUnitPost() {
    if (_claimInFlight) return;
    // Copied out of the member, so the callbacks keep this record even if another row is tapped
    // before the reply arrives.
    const std::string record = postText;
    const std::vector<std::string> fields = pieces(record, "-");
    const std::string heroes = fields.size() >= 2 ? fields[1] : "";
    // The heroes and the emptied post reach the server together, so that neither a later
    // account reply takes the heroes back nor the post is offered again.
    sendClaim(BuggyServerManager::formField("hivt", inventoryWith(heroes, false)) + "&" +
                  BuggyServerManager::formField("post", postsLeftAfter(record)),
              [record, heroes](Title* page) {
                  forgetCollectedPost(record);
                  // inventoryWith is called a second time, now to keep the result. The call made
                  // for the request only produced the text and left the device unchanged, so a
                  // refused claim has no heroes to take back.
                  inventoryWith(heroes, true);
                  ember::logDebug("strInventory: %s", store()->getStringForKey("KEY_UNITS_HERO_INVENTORY", "").c_str());
                  if (!page) return;
                  // The first call closes the reward box, the second the post box beneath it.
                  page->closePopup();
                  page->closePopup();
              },
              [record](Title* page) { page->withdrawClaim("unitRewardMessageBox", record); },
              [record](Title* page) { dropTakenPost(page, "unitRewardMessageBox", record); });
}

void Title::dropTakenPost(Title* page, const std::string& boxName, const std::string& record) {
    // Another device of the account collected it: it leaves this device's box too, unpaid.
    forgetCollectedPost(record);
    if (!page) return;
    // The empty record tells withdrawClaim to close the box only. The row must not be enabled
    // again, as the next line hides it for good.
    page->withdrawClaim(boxName, "");
    if (ember::Node* row = findNode(page->getChildByName("noticePopup"), record)) row->setVisible(false);
}

// Sends a claim and sorts the reply into one of three outcomes. pay and takenBefore can receive a
// null page and must cope with it; refused runs only while the page is still there.
void Title::sendClaim(const std::string& fields, std::function<void(Title*)> pay,
                      std::function<void(Title*)> refused, std::function<void(Title*)> takenBefore) {
    // Set here and cleared in the reply, so the claim methods that test it let one save run at a
    // time.
    _claimInFlight = true;
    showLoading();
    // Used only for comparing addresses. The page may be gone when the reply comes, so this
    // pointer must never be followed; the page to work with is fetched anew from the GameManager.
    const Title* sender = this;
    BuggyServerManager::getInstance()->saveUser(fields, [sender, pay, refused, takenBefore](bool recorded) {
        // The page may have been left meanwhile: the gift is paid all the same, without the show.
        auto* page = dynamic_cast<Title*>(GameManager::getInstance()->titlePage);
        if (page != sender) page = nullptr;
        if (page) {
            page->_claimInFlight = false;
            page->hideLoading();
        }
        if (recorded) {
            pay(page);
            return;
        }
        if (BuggyServerManager::getInstance()->saveFoundClaimed()) {
            ember::log("Title: the account collected the gift before; nothing is paid");
            if (page) page->toast("reward already taken");
            if (takenBefore) takenBefore(page);
            return;
        }
        ember::log("Title: the server did not record the claim; nothing is paid and the gift stays offered");
        // Nothing on the device was changed before the reply, so without a page there is nothing
        // to undo.
        if (!page) return;
        page->toast("network retry");
        if (refused) refused(page);
    });
}

void Title::withdrawClaim(const std::string& boxName, const std::string& record) {
    // closePopup is not told which popup to close, so the name of the top one is checked first. If
    // the player has already closed the reward box, the post box stays open.
    if (!_popups.empty() && _popups.back()->getName() == boxName) closePopup();
    // An empty record means that no row has to be enabled again, as with the reward code, whose
    // row was never disabled.
    if (record.empty()) return;
    if (auto* row = dynamic_cast<ember::ui::Widget*>(findNode(getChildByName("noticePopup"), record)))
        row->setEnabled(true);
}

// Pays in one of two ways, never both: with the reward box on screen the flying gems bring the
// amount in parts, otherwise it is added at once.
void Title::payRewardGems(Title* page, int gems) {
    if (page && page->getChildByName("gemRewardMessageBox")) {
        page->flyRewardGems();
        return;
    }
    GameManager::getInstance()->addGem(gems);
}

// Works out the remaining posts without storing anything, so it serves both the request and the
// cleanup after it. Taking the first post out of "gem-50-Hi|unit-4/203-Yo" leaves
// "|unit-4/203-Yo", and taking the second out of that leaves "|", which becomes an empty text.
std::string Title::postsLeftAfter(const std::string& record) {
    std::string text = store()->getStringForKey("KEY_POST_MESSAGE", "");
    const size_t found = record.empty() ? std::string::npos : text.find(record);
    if (found != std::string::npos) text.erase(found, record.size());
    // Separators alone are no gift: the menu's red dot goes out with the last post.
    if (text.find_first_not_of('|') == std::string::npos) text.clear();
    return text;
}

void Title::forgetCollectedPost(const std::string& record) {
    const std::string text = postsLeftAfter(record);
    ember::logDebug("after post %s: ", text.c_str());
    // Both copies have to change together: postsLeftAfter reads the stored one, and
    // showNoticePopup builds its rows from the server manager's.
    store()->setStringForKey("KEY_POST_MESSAGE", text);
    BuggyServerManager::getInstance()->postText = text;
}

// Adds the gift's heroes to the current inventory and returns it as text. With keep false this is
// only a preview for the request; with keep true the result is also stored. Heroes that readHeroes
// refuses are missing from both.
std::string Title::inventoryWith(const std::string& heroes, bool keep) {
    GameManager* game = GameManager::getInstance();
    std::vector<UnitRecord*> inventory = game->loadHeroInventory();
    for (const Hero& hero : readHeroes(heroes)) {
        auto* record = new UnitRecord();
        record->unitType = hero.type;
        // Unpacks the value: 203 becomes level 3 and rank 2. Stored levels count from zero, so the
        // reward box shows this hero as LV.4.
        record->level = hero.value % 100;
        record->rank = hero.value / 100;
        inventory.push_back(record);
    }
    const std::string text = HeroPage::formatInventoryString(inventory);
    if (keep) {
        // The string form too: the hero page's next save sends it, and an account reply reads it.
        store()->setStringForKey("KEY_UNITS_HERO_INVENTORY", text);
        game->saveHeroInventory(inventory);
    } else {
        // The records were needed only for the text, so the loaded ones and the new ones are freed
        // here.
        for (UnitRecord* record : inventory) delete record;
    }
    return text;
}

// Fills the box and returns its OK button, so that the caller can bind the claim that fits. It
// returns null when the popup or the button is missing, and then nothing can be claimed.
ember::ui::Widget* Title::showGemRewardBox(int gems, const std::string& message) {
    ember::Node* box = loadPopup("GemRewardMessageBox.lyb", "gemRewardMessageBox", 4, true);
    if (!box) return nullptr;
    // The tag is where the amount lives while the box is open: the claim methods and flyRewardGems
    // read it back from there.
    box->setTag(gems);
    centre(box, winSize);
    if (ember::Node* background = findNode(box, "imgBackground")) GameManager::getInstance()->slideInPopup(background);
    auto* ok = dynamic_cast<ember::ui::Widget*>(findNode(box, "btnOk"));
    if (ok) setKey(ok->getChildByName("lbl"), "ok");
    ember::Node* count = findNode(box, "lblGemCount");
    setText(count, std::to_string(gems));
    setText(findNode(box, "lblDescription"), message);
    ember::Node* gem = findNode(box, "imgGem");
    ember::Node* gold = findNode(box, "imgGold");
    ember::Node* goldCount = findNode(box, "lblGold");
    // The gem picture and its count take over the places of the gold picture and count, which are
    // hidden below together with the other parts a gem gift does not use.
    if (gem && gold) gem->setPosition(gold->getPosition());
    if (count && goldCount) count->setPosition(goldCount->getPosition());
    for (const char* name : {"imgGold", "imgTree", "lblGold", "lblTree", "btnNo"})
        if (ember::Node* node = findNode(box, name)) node->setVisible(false);
    return ok;
}

ember::ui::Widget* Title::showUnitRewardBox(const std::string& heroes, const std::string& message) {
    ember::Node* box = loadPopup("UnitRewardMessageBox.lyb", "unitRewardMessageBox", 4, true);
    if (!box) return nullptr;
    centre(box, winSize);
    GameManager* game = GameManager::getInstance();
    if (ember::Node* background = findNode(box, "imgBackground")) game->slideInPopup(background);
    auto* ok = dynamic_cast<ember::ui::Widget*>(findNode(box, "btnOk"));
    if (ok) setKey(ok->getChildByName("lbl"), "ok");
    // Heroes this version of the game does not have are left out of the gift, and the box says so.
    const size_t leftOut = namedHeroes(heroes) - readHeroes(heroes).size();
    setText(findNode(box, "lblDescription"),
            leftOut == 0 ? message
                         : message + "\n" +
                               ember::StringUtils::formatString(
                                   LanguageManager::getInstance()->getString("post heroes left out").c_str(),
                                   static_cast<int>(leftOut)));
    auto* list = dynamic_cast<ember::ui::ScrollView*>(findNode(box, "sv"));
    auto* card = dynamic_cast<ember::ui::Widget*>(list ? findNode(list, "imgTemp") : nullptr);
    if (!list || !card) {
        ember::log("Title: UnitRewardMessageBox.lyb lacks sv or imgTemp");
        // The button is returned even without a card list, so the gift can still be collected when
        // its heroes cannot be shown.
        return ok;
    }
    float x = 192.0f;
    const float y = list->getContentSize().height / 2.0f - 10.0f;
    for (const Hero& hero : readHeroes(heroes)) {
        ember::ui::Widget* shown = card->clone();
        if (!shown) continue;
        shown->setPosition(ember::Vec2(x, y));
        // Levels count from zero inside the game and from one on screen: a value of 305 reads
        // LV.6.
        setText(shown->getChildByName("lblLevel"), ember::StringUtils::formatString("LV.%d", hero.value % 100 + 1));
        shown->setColor(GameManager::getRarityColor(hero.value / 100));
        list->addChild(shown);
        if (skel::SkeletonAnimation* skeleton = game->createSkeletonForUnit(hero.type)) {
            // The hero is placed in the list beside its card, not inside it, so it needs the
            // card's x as well. The centring below moves both by the same amount.
            skeleton->setPosition(ember::Vec2(x, y - 45.0f));
            skeleton->setAnimation(0, "idle", true);
            if (ember::Sprite* shadow = ember::Sprite::createWithSpriteFrameName("shadow.png")) {
                shadow->setOpacity(0);
                skeleton->addChild(shadow, -1);
            }
            list->addChild(skeleton);
        }
        x += kCardStep;
    }
    // Hidden only after the cloning, since these clones are not made visible one by one as the
    // post rows are.
    card->setVisible(false);
    // The x of the last card, because the loop steps once more after placing it. Two heroes leave
    // x at 754 and the last card at 473.
    const float last = x - kCardStep;
    if (list->getContentSize().width > last) {
        // A short row is moved as a whole towards the middle. In a list 1000 wide with its last
        // card at 473 the shift is 263.5 - 110, cut to 153.
        const int shift = static_cast<int>((list->getContentSize().width - last) / 2.0f - 110.0f);
        for (ember::Node* child : list->getInnerContainer()->getChildren())
            child->setPositionX(child->getPositionX() + static_cast<float>(shift));
    } else {
        // A long row makes the inner area wider instead, so that it scrolls. Five heroes leave x
        // at 1597 and give a width of 1456, which is 140 beyond the last card.
        list->setInnerContainerSize(ember::Size(x - 141.0f, 287.0f));
    }
    return ok;
}

// Shows the payment: a top bar slides in, ten gems fly to its counter, and each adds its share on
// arrival in onRewardGemArrived. The gift is already recorded on the server by then.
void Title::flyRewardGems() {
    ember::Node* box = getChildByName("gemRewardMessageBox");
    if (!box) return;
    ember::Node* gem = findNode(box, "imgGem");
    const ember::Vec2 start = box->getPosition() + (gem ? gem->getPosition() : ember::Vec2::ZERO);
    TopBar* bar = TopBar::create();
    ember::Node* notice = findNode(layoutRoot, "btnNotice");
    if (!bar || !layoutRoot || !notice) {
        ember::log("Title: no gem counter to fly the gems to");
        // Without a counter the whole amount is paid at once. The tag is read before the popups
        // are closed, since the box goes with them.
        GameManager::getInstance()->addGem(box->getTag());
        closePopup();
        closePopup();
        return;
    }
    bar->setName("ndTopBar");
    // Drawn above the open popups: the order rises with their number.
    layoutRoot->addChild(bar, 201 + static_cast<int>(getPopupCount()));
    const ember::Vec2 place = notice->getPosition() + ember::Vec2(-98.0f, 3.0f);
    // The bar starts 500 units above its place and slides down within one second. The first gem
    // lands after 1.4 seconds, when the bar is already there.
    bar->setPosition(place + ember::Vec2(0.0f, 500.0f));
    bar->runAction(ember::EaseInOut::create(ember::MoveBy::create(1.0f, ember::Vec2(0.0f, -500.0f)), 3.0f));
    ember::Node* icon = findNode(bar, "imgGemIcon");
    const ember::Vec2 target = box->getPosition() + place + (icon ? icon->getPosition() : ember::Vec2::ZERO);
    // What is still in the air. It must be set before the box closes, because onRewardGemArrived
    // counts it down to find the last arrival.
    rewardGem = box->getTag();
    for (int k = 0; k < 10; ++k) {
        ember::Sprite* flying = ember::Sprite::create("gem.png");
        if (!flying) break;
        flying->setPosition(start);
        // The last gem also carries the remainder, so the shares add up exactly. For 57 gems nine
        // sprites carry 5 and the last 5 + 7 = 12; for 7 gems nine carry 0 and the last 7.
        flying->setTag(k == 9 ? rewardGem / 10 + rewardGem % 10 : rewardGem / 10);
        addChild(flying, 300);
        const float dx = static_cast<float>(std::rand() % 160 - 80);
        const float dy = static_cast<float>(std::rand() % 160 - 80);
        // Each gem waits 0.07 seconds longer than the one before, scatters by up to 80 units each
        // way, pauses, and then flies to the counter.
        flying->runAction(ember::Sequence::create(
            ember::DelayTime::create(0.07f * static_cast<float>(k)),
            ember::EaseInOut::create(ember::MoveBy::create(0.3f, ember::Vec2(dx, dy)), 2.0f),
            ember::DelayTime::create(0.5f), ember::EaseInOut::create(ember::MoveTo::create(0.6f, target), 2.0f),
            ember::CallFuncN::create([this](ember::Node* node) { onRewardGemArrived(node); }), nullptr));
    }
    // The flying gems are children of the page and not of the box, so closing the reward box and
    // the post box does not remove them.
    closePopup();
    closePopup();
}

void Title::onRewardGemArrived(ember::Node* icon) {
    GameManager* game = GameManager::getInstance();
    game->addGem(icon->getTag());
    rewardGem -= icon->getTag();
    // Reached when the whole amount has landed. Gems with a share of 0 leave the count as it is,
    // so a gift of 7 ends with its tenth gem.
    if (rewardGem <= 0) {
        // Sent after the last addGem, so the total contains the complete gift.
        BuggyServerManager::getInstance()->saveUser(ember::StringUtils::formatString(
            "gem=%d&gold=%d&tree=%d", game->getGem(), game->getGold(), game->getLumber()));
        if (ember::Node* bar = layoutRoot ? layoutRoot->getChildByName("ndTopBar") : nullptr)
            bar->runAction(ember::Sequence::create(
                ember::EaseInOut::create(ember::MoveBy::create(1.0f, ember::Vec2(0.0f, 500.0f)), 3.0f),
                ember::CallFuncN::create([](ember::Node* node) { node->removeFromParent(); }), nullptr));
    }
    // Removed last, because the icon's tag is read above.
    icon->removeFromParent();
}
