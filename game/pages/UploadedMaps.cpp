/*
 * Shows the maps players have uploaded, as a scrolling list under a card for the most liked one,
 * and starts a battle on the map chosen. Requests for a list or a map raise the loading sign and
 * the waiting flag; poll, run once a second, reads the outcome from the server manager's state
 * fields and resets them. The list is kept as one text, with commas between entries and
 * underscores between fields. A button's tag is its entry's index in that text, which is how a tap
 * finds its map's id.
 */
#include "game/pages/UploadedMaps.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#include "ember/core/Log.h"
#include "ember/director/Director.h"
#include "ember/editor-support/layout-loader/SceneLoader.h"
#include "ember/scene/Scene.h"
#include "ember/widgets/ImageView.h"
#include "ember/text-tilemap-particles/Label.h"
#include "ember/widgets/Button.h"
#include "ember/widgets/ScrollView.h"
#include "ember/widgets/Text.h"
#include "game/battle/HelloWorld.h"
#include "game/pages/Title.h"
#include "game/pages/internal/PageShared.h"
#include "game/server/BuggyServerManager.h"
#include "game/shell/GameManager.h"
#include "game/shell/LanguageManager.h"

namespace {

// Splits the text and turns each Value from splitString into a plain string. It serves both levels
// of the list: "," gives the entries, then "_" gives the fields of one entry.
std::vector<std::string> pieces(const std::string& text, const char* separator) {
    std::vector<std::string> result;
    for (const ember::Value& piece : GameManager::splitString(text, separator)) result.push_back(piece.asString());
    return result;
}

// Text that does not start with a number counts as 0, so an unreadable like count ranks as no
// likes.
int number(const std::string& text) { return std::atoi(text.c_str()); }

// A panel's name, uploader, likes and trophies from the fields of one entry; a long name shrinks
// into its place beside the map's picture and before the Play button.
void fillPanel(ember::Node* panel, const std::vector<std::string>& fields, float fontSize) {
    // Fields up to index 6 are read here without a check, so callers may pass only entries that
    // have at least kEntryFields fields. A label the panel lacks is skipped.
    if (auto* name = textOf(panel, "lblName")) {
        name->setFontName("arial");
        // The size is set again at each fill, because the week card is filled several times during
        // one build and every name must start from full size before it is shrunk.
        name->setFontSize(fontSize);
        LanguageManager::getInstance()->setText(name, fields[1]);
        GameManager::getInstance()->shrinkTextToFit(name);
    }
    if (auto* uploader = textOf(panel, "lblUploader")) {
        uploader->setFontName("arial");
        uploader->setFontSize(fontSize);
        LanguageManager::getInstance()->setText(uploader, fields[6]);
        GameManager::getInstance()->shrinkTextToFit(uploader);
    }
    if (auto* likes = textOf(panel, "lblHeart")) likes->setString(fields[2]);
    // Goes through a number and back, so "007" shows as "7" and text without a number as "0". The
    // likes above are shown just as they came.
    if (auto* trophies = textOf(panel, "lblTrophy")) trophies->setString(std::to_string(number(fields[3])));
}

} // namespace

// Returns null when init fails, after deleting the half-built page. On success the page is
// autoreleased, so the caller has to add it to a parent to keep it alive.
UploadedMaps* UploadedMaps::create() {
    auto* page = new (std::nothrow) UploadedMaps();
    if (page && page->init()) {
        page->autorelease();
        return page;
    }
    delete page;
    return nullptr;
}

UploadedMaps::~UploadedMaps() = default;

// Gives the fields of one entry, or an empty vector when the index is out of range or the entry is
// too short. The index counts all entries of the text, including short ones that got no row. The
// sign is tested before the cast, which would turn -1 into a huge number.
std::vector<std::string> UploadedMaps::entryFields(const std::string& list, int index) {
    const std::vector<std::string> entries = pieces(list, ",");
    if (index < 0 || static_cast<size_t>(index) >= entries.size()) return {};
    std::vector<std::string> fields = pieces(entries[static_cast<size_t>(index)], "_");
    if (fields.size() < kEntryFields) return {};
    return fields;
}

// Fails only when the base page or the layout cannot be set up. Other missing widgets are
// tolerated, so the page still opens with what the layout has.
bool UploadedMaps::init() {
    if (!PageBase::init()) return false;
    visibleSize = ember::Director::getInstance()->getVisibleSize();
    ember::Node* root = ember::SceneLoader::getInstance()->createNode("UploadedMap.lyb");
    if (!root) {
        ember::log("UploadedMaps: UploadedMap.lyb could not be loaded");
        return false;
    }
    addChild(root);
    root->setName("uploadedMap");
    centre(root, visibleSize);
    Title::setKey(Title::findNode(root, "lblMapOfWeek"), "map of week");
    // Finds a widget under the root and gives it a click listener. It returns null, after a line
    // in the log, when the layout has no such widget, so callers test the result before using it.
    auto bind = [root](const char* name, std::function<void(ember::Ref*)> click) {
        auto* widget = dynamic_cast<ember::ui::Widget*>(Title::findNode(root, name));
        if (widget)
            widget->addClickEventListener(std::move(click));
        else
            ember::log("UploadedMaps: no %s to bind", name);
        return widget;
    };
    if (auto* recent = dynamic_cast<ember::ui::Button*>(bind("btnRecent", [this](ember::Ref*) { onRecentButton(); })))
        recent->setTitleText(LanguageManager::getInstance()->getString("newest maps"));
    // This card is also the pattern that buildList clones for its rows. The rows are given only
    // tags there, so they rely on the listeners set on the card's buttons here.
    ember::Node* week = Title::findNode(root, "imgWeek");
    if (auto* remove = dynamic_cast<ember::ui::Widget*>(Title::findNode(week, "btnDelete"))) {
        remove->addClickEventListener([this](ember::Ref* sender) { onDeleteButton(sender); });
        remove->setVisible(false);
    }
    if (auto* play = dynamic_cast<ember::ui::Widget*>(Title::findNode(week, "btnPlay")))
        play->addClickEventListener([this](ember::Ref* sender) { onPlayButton(sender); });
    // The map of the week waits for the list: before it there is no map to show or play.
    if (week) week->setVisible(false);
    if (ember::ui::Widget* like = bind("btnHeart", [this](ember::Ref*) { onLikeButton(); }))
        if (auto* icon = dynamic_cast<ember::ui::ImageView*>(like->getChildByName("imgIcon")))
            icon->loadTexture("eventItem4.png");
    bind("btnTrophy", [this](ember::Ref*) { onTrophyButton(); });
    bind("btnClose", [this](ember::Ref*) { close(); });
    bind("btnBlock", [this](ember::Ref*) { close(); });
    schedule(EMBER_SCHEDULE_SELECTOR(UploadedMaps::poll), 1.0f);
    requestList(0);
    return true;
}

// Asks for the list in one of three orders: 0 for the first list and the button titled "newest
// maps", 1 for the trophy button and 2 for the heart button. The answer is picked up later by
// poll.
void UploadedMaps::requestList(int order) {
    showLoading();
    waiting = true;
    BuggyServerManager::getInstance()->requestMapList(order);
}

void UploadedMaps::tellFailure() {
    // The menu's tick may never see the failure this page clears: the player is told here.
    if (!waiting) return;
    // Cleared before the check for the menu's message, so a failure is used up even when the menu
    // tells of it, and one request gives at most one message from this page.
    waiting = false;
    // One message at a time: the menu may be telling of the same failure already.
    if (getParent() && getParent()->getChildByName("lblInstanceMessage")) return;
    showInstanceMessage(LanguageManager::getInstance()->getString("server fail try again"), 0.0f);
}

void UploadedMaps::onRecentButton() { requestList(0); }

void UploadedMaps::onTrophyButton() { requestList(1); }

void UploadedMaps::onLikeButton() { requestList(2); }

// Both state fields follow one scheme: below 0 there is nothing to read, 2 means the data has
// arrived, and other values from 0 up count as failure.
void UploadedMaps::poll(float) {
    BuggyServerManager* server = BuggyServerManager::getInstance();
    // These flags only take the loading sign down. The message to the player depends on the states
    // read below.
    if (server->networkError || server->requestFailed) {
        server->networkError = false;
        server->requestFailed = false;
        hideLoading();
    }
    if (server->mapListState >= 0) {
        hideLoading();
        if (server->mapListState == 2) {
            ember::logDebug("map data load success: %s", server->receivedMapList.c_str());
            // The page keeps its own copy, since the tags of the rows built next are indexes into
            // exactly this text. Text and rows must be replaced together.
            mapListText = server->receivedMapList;
            buildList();
            waiting = false;
        } else {
            tellFailure();
        }
        server->mapListState = -1;
    }
    if (server->mapDownloadState >= 0) {
        hideLoading();
        const bool arrived = server->mapDownloadState == 2;
        // Reset before the early returns below, or the next tick would handle the same download
        // again.
        server->mapDownloadState = -1;
        if (!arrived) {
            tellFailure();
            return;
        }
        waiting = false;
        ember::logDebug("map  download success: %s", server->downloadedMapData.c_str());
        // Stored before either way into the battle is taken, through the menu or directly.
        GameManager::getInstance()->customMapText = server->downloadedMapData;
        if (auto* title = dynamic_cast<Title*>(getParent())) {
            title->playDownloadedMap();
            return;
        }
        // Opened without the menu: its colosseum flag must not make this map an arena battle.
        ember::log("UploadedMaps: no main menu under the list; the map's battle starts without it");
        GameManager::getInstance()->isColosseum = false;
        GameManager::getInstance()->gameMode = 0;
        ember::Scene* scene = HelloWorld::createScene(-5, 0, 0);
        if (scene)
            ember::Director::getInstance()->replaceScene(scene);
        else
            ember::log("UploadedMaps: the downloaded map's battle could not be built");
    }
}

// Rebuilds the rows from mapListText and fills the week card with the most liked map. It runs for
// every list that arrives, so it first clears what the last one left behind.
void UploadedMaps::buildList() {
    ember::Node* root = getChildByName("uploadedMap");
    ember::Node* panel = Title::findNode(root, "imgWeek");
    auto* view = dynamic_cast<ember::ui::ScrollView*>(Title::findNode(root, "scrollView"));
    auto* week = dynamic_cast<ember::ui::Widget*>(panel);
    if (!week || !view) {
        ember::log("UploadedMaps: UploadedMap.lyb lacks imgWeek or scrollView");
        return;
    }
    if (auto* heart = dynamic_cast<ember::ui::ImageView*>(Title::findNode(week, "imgHeart")))
        heart->loadTexture("eventItem4.png");
    // Without this, the rows of a new list would be added on top of the old ones, whose tags point
    // into a text that has been replaced.
    view->removeAllChildren();
    auto* weekPlay = dynamic_cast<ember::ui::Widget*>(week->getChildByName("btnPlay"));
    // The card's tag may still belong to the previous list. Play is enabled again below, once a
    // map of this list has been chosen for the card.
    if (weekPlay) weekPlay->setEnabled(false);
    if (ember::Node* remove = week->getChildByName("btnDelete")) remove->setVisible(false);
    ember::ui::Text* weekName = textOf(week, "lblName");
    // Read once, before any panel is filled, so all rows and the week card start from the same
    // size. Without the label, 40 is used.
    const float fontSize = weekName ? weekName->getFontSize() : 40.0f;

    const std::vector<std::string> entries = pieces(mapListText, ",");
    // A short entry would be read past its end: it gets no row, so an empty list shows no cards.
    std::vector<size_t> shown;
    // Collects the original indexes of the usable entries. If the second of three is short, shown
    // holds 0 and 2, and the second row carries tag 2, which is what entryFields expects.
    for (size_t i = 0; i < entries.size(); ++i) {
        ember::logDebug("map: %s", entries[i].c_str());
        const size_t fields = pieces(entries[i], "_").size();
        if (fields >= kEntryFields)
            shown.push_back(i);
        else
            ember::log("UploadedMaps: entry %zu has %zu of its 7 fields", i, fields);
    }
    const float rowStep = week->getContentSize().height + 5.0f;
    // A list shorter than the view starts at its top, not its bottom.
    const int total = static_cast<int>(
        std::max(rowStep * static_cast<float>(shown.size()), view->getContentSize().height));
    // Starts below zero so that a map with 0 likes can still win. Only a higher count replaces the
    // leader, so on a tie the earlier map stays: with 5, 9 and 9 likes the second is shown.
    int mostLikes = -1;
    for (size_t k = 0; k < shown.size(); ++k) {
        const size_t i = shown[k];
        const std::vector<std::string> fields = pieces(entries[i], "_");
        ember::ui::Widget* row = week->clone();
        if (!row) continue;
        view->addChild(row);
        // Set on the row itself, because the card it is cloned from is hidden until the first list
        // arrives and has its Play button disabled above.
        row->setVisible(true);
        // Rows are laid from the top down, each at its centre. With cards 200 high the step is
        // 205; three rows in a view 900 high leave total at 900, and the centres fall at 800, 595
        // and 390.
        row->setPosition(ember::Vec2(
            view->getContentSize().width / 2.0f,
            static_cast<float>(static_cast<int>(static_cast<float>(total) - rowStep * static_cast<float>(k) -
                                                row->getContentSize().height / 2.0f))));
        const int tag = static_cast<int>(i);
        if (auto* play = dynamic_cast<ember::ui::Widget*>(row->getChildByName("btnPlay"))) {
            play->setEnabled(true);
            play->setTag(tag);
        }
        if (ember::Node* remove = row->getChildByName("btnDelete")) remove->setTag(tag);
        fillPanel(row, fields, fontSize);
        const int likes = number(fields[2]);
        if (likes > mostLikes) {
            mostLikes = likes;
            if (weekPlay) {
                weekPlay->setTag(tag);
                weekPlay->setEnabled(true);
            }
            fillPanel(week, fields, fontSize);
        }
    }
    // No map, no map of the week: its card and its heading would stand empty, and the list says why.
    week->setVisible(mostLikes >= 0);
    if (ember::Node* heading = Title::findNode(root, "lblMapOfWeek")) heading->setVisible(mostLikes >= 0);
    showNoMapsWord(root, view, shown.empty());
    // Uses the same total that the rows were placed by. A different height would shift them away
    // from the top of the scrolling area.
    view->setInnerContainerSize(ember::Size(view->getContentSize().width, static_cast<float>(total)));
}

// Shows or hides the notice for an empty list. The label is made the first time it is needed, then
// kept under its name and only switched on or off, so repeated empty lists do not stack labels.
void UploadedMaps::showNoMapsWord(ember::Node* root, ember::Node* view, bool empty) {
    ember::Node* word = root->getChildByName("lblNoMaps");
    if (!word && empty) {
        ember::Label* label = LanguageManager::getInstance()->createLabel(
            LanguageManager::getInstance()->getString("no maps yet"), ember::Color4B(255, 240, 200, 255), 56);
        if (!label) return;
        label->setName("lblNoMaps");
        // The fixed box gives the shrinking overflow mode below something to fit a long
        // translation into.
        label->setDimensions(view->getContentSize().width - 100.0f, 300.0f);
        label->setAlignment(ember::TextHAlignment::CENTER, ember::TextVAlignment::CENTER);
        label->setOverflow(ember::Label::Overflow::SHRINK);
        label->enableOutline(ember::Color4B(40, 28, 20, 255), 3);
        // The bounding box is in the coordinates of the view's parent, while the label is added to
        // root, so the label is centred as long as the view is a direct child of root.
        const ember::Rect box = view->getBoundingBox();
        label->setPosition(ember::Vec2(box.origin.x + box.size.width / 2.0f, box.origin.y + box.size.height / 2.0f));
        root->addChild(label, 20);
        word = label;
    }
    if (word) word->setVisible(empty);
}

// Turns a tapped button into its map's id, field 0 of the entry its tag points to. An empty string
// means there is no such map, and both callers then do nothing.
std::string UploadedMaps::mapIdOf(ember::Ref* sender) {
    auto* button = dynamic_cast<ember::ui::Widget*>(sender);
    if (!button) return "";
    Title::guardButton(button);
    const std::vector<std::string> fields = entryFields(mapListText, button->getTag());
    if (fields.empty()) {
        ember::log("UploadedMaps: no map %d in the list", button->getTag());
        return "";
    }
    return fields[0];
}

void UploadedMaps::onPlayButton(ember::Ref* sender) {
    const std::string id = mapIdOf(sender);
    if (id.empty()) return;
    // Remembers which map is about to be played, since the downloaded data is stored separately.
    // The battle itself starts from poll when the download arrives.
    GameManager::getInstance()->playedMapId = id;
    BuggyServerManager::getInstance()->downloadMap(id);
    showLoading();
    waiting = true;
}

// No answer is awaited: neither the loading sign nor waiting is raised, and the rows stay as they
// are until the next list is built.
void UploadedMaps::onDeleteButton(ember::Ref* sender) {
    const std::string id = mapIdOf(sender);
    if (!id.empty()) BuggyServerManager::getInstance()->deleteMap(id);
}
