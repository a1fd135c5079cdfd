// The edit menu: its four modes, the six map slots kept in the key-value store, the confirm
// box, and the upload of a slot's map to the game server.
#include <cstdlib>

#include "ember/core/Log.h"
#include "ember/core/StringUtils.h"
#include "ember/director/Director.h"
#include "ember/platform/UserDefault.h"
#include "ember/scene/ActionEase.h"
#include "ember/scene/ActionProperty.h"
#include "ember/scene/ActionSequence.h"
#include "ember/scene/Scene.h"
#include "ember/scene/Transition.h"
#include "ember/widgets/Button.h"
#include "ember/widgets/Text.h"
#include "ember/widgets/TextField.h"
#include "game/battle/HelloWorld.h"
#include "game/battle/CustomMap.h"
#include "game/editor/EditorHud.h"

#include <cstdlib>
#include "game/editor/EditorWorld.h"
#include "game/server/BuggyServerManager.h"
#include "game/shell/ServerClock.h"
#include "game/shell/GameLinks.h"
#include "game/shell/GameManager.h"
#include "game/shell/LanguageManager.h"
#include "game/shell/Shorthands.h"

namespace {

// The index ties these arrays together: it is the tab's tag, the value of editMenuMode and the
// case number in saveMapToSlot. The words double as language keys, for the tab labels, the menu
// title and the confirm question. A change of order has to be made in all of these places.
const char* const kModeWords[4] = {"save", "load", "play", "upload"};
const char* const kModeTabs[4] = {"btnSave", "btnLoad", "btnPlay", "btnUpload"};

// A null node, or one that is not a Text, fails the cast and is passed over, so callers hand in
// lookups unchecked. setText does the same.
void setKey(ember::Node* node, const std::string& key) {
    if (auto* text = dynamic_cast<ember::ui::Text*>(node)) LanguageManager::getInstance()->setTextByKey(text, key);
}

void setText(ember::Node* node, const std::string& value) {
    if (auto* text = dynamic_cast<ember::ui::Text*>(node)) LanguageManager::getInstance()->setText(text, value);
}

// A missing widget is logged and gives null, so callers set the tag and label only inside an if on
// the result.
ember::ui::Widget* bindClick(ember::Node* root, const std::string& name, std::function<void(ember::Ref*)> click) {
    auto* widget = dynamic_cast<ember::ui::Widget*>(EditorHud::findNode(root, name));
    if (!widget) {
        ember::log("EditorHud: no %s to bind", name.c_str());
        return nullptr;
    }
    widget->addClickEventListener(std::move(click));
    return widget;
}

} // namespace

void EditorHud::showEditMenu() {
    GameManager::getInstance()->playSound(3, 1.0f);
    ember::Node* menu = loadPopup("EditMenu.lyb", "editMenu", 111, true);
    if (!menu) return;
    playPopupAnimation(menu);
    bindClick(menu, "btnClose", [this](ember::Ref*) { closeTopPopup(); });
    setKey(findNode(menu, "lblTitle"), "save");
    // The tag is how onEditMenuMode tells the tabs apart, since all four share one handler.
    for (int tag = 0; tag < 4; ++tag)
        if (ember::ui::Widget* tab = bindClick(menu, kModeTabs[tag], [this](ember::Ref* b) { onEditMenuMode(b); })) {
            tab->setTag(tag);
            setKey(tab->getChildByName("lbl"), kModeWords[tag]);
        }
    if (ember::ui::Widget* quit = bindClick(menu, "btnQuit", [this](ember::Ref*) { askToLeave(); }))
        setKey(quit->getChildByName("lbl"), "exit");
    // Tags 0 to 5 become selectedSlot in onMapSlot, and from there the number in the slot's store
    // keys.
    for (int n = 0; n < 6; ++n)
        if (ember::ui::Widget* slot = bindClick(menu, ember::StringUtils::formatString("btnSlot%d", n),
                                                [this](ember::Ref* b) { onMapSlot(b); }))
            slot->setTag(n);
    refreshSlotLabels(menu);
    colourEditMenuTabs(menu);
}

// The label is the date text saved under slotNameKey. A slot without one falls back to the "slot
// empty" words, passed as the store's default.
void EditorHud::refreshSlotLabels(ember::Node* menu) {
    for (int n = 0; n < 6; ++n)
        if (ember::Node* slot = findNode(menu, ember::StringUtils::formatString("btnSlot%d", n)))
            setText(slot->getChildByName("lbl"),
                    store()->getStringForKey(slotNameKey(n).c_str(),
                                             LanguageManager::getInstance()->getString("slot empty")));
}

void EditorHud::colourEditMenuTabs(ember::Node* menu) {
    for (int tag = 0; tag < 4; ++tag)
        if (ember::Node* tab = findNode(menu, kModeTabs[tag]))
            tab->setColor(tag == editMenuMode ? ember::Color3B::GREEN : ember::Color3B::WHITE);
}

// Changes the mode only. The store is not touched until a slot is pressed and the question
// answered with yes.
void EditorHud::onEditMenuMode(ember::Ref* sender) {
    auto* tab = static_cast<ember::Node*>(sender);
    editMenuMode = tab->getTag();
    ember::Node* menu = getChildByName("editMenu");
    if (!menu) return;
    colourEditMenuTabs(menu);
    // The three turns add up to nothing (10 - 20 + 10 degrees), so the background ends at the
    // angle it started from.
    if (ember::Node* back = findNode(menu, "imgSlotBackground"))
        back->runAction(ember::Sequence::create(
            ember::EaseOut::create(ember::RotateBy::create(0.1f, 10.0f), 2.0f), ember::RotateBy::create(0.1f, -20.0f),
            ember::EaseOut::create(ember::RotateBy::create(0.1f, 10.0f), 2.0f), nullptr));
    if (editMenuMode >= 0 && editMenuMode < 4) setKey(findNode(menu, "lblTitle"), kModeWords[editMenuMode]);
}

void EditorHud::onEditMenuExit() {
    GameManager::getInstance()->playSound(5, 1.0f);
    shutdownHud();
    auto& createTitle = GameLinks::get().createTitlePage;
    if (!createTitle) {
        ember::log("GameLinks: createTitlePage is empty");
        return;
    }
    ember::Scene* scene = ember::Scene::create();
    if (ember::Node* title = createTitle(-1)) scene->addChild(title);
    ember::Director::getInstance()->replaceScene(ember::TransitionFade::create(2.0f, scene, ember::Color3B::BLACK));
}

// Stands at 112, over the edit menu's 111. btnBlock closes the box just as No does, and only Yes
// goes on to onEditMenuExit.
void EditorHud::askToLeave() {
    ember::Node* box = loadPopup("MessageBox.lyb", "leaveQuestion", 112, false);
    if (!box) return;
    bindClick(box, "btnBlock", [this](ember::Ref*) { closeTopPopup(); });
    bindClick(box, "btnNo", [this](ember::Ref*) { closeTopPopup(); });
    bindClick(box, "btnYes", [this](ember::Ref*) { onEditMenuExit(); });
    swapYesAndNo(box);
    setKey(findNode(box, "lblDescription"), "editor leave");
}

void EditorHud::swapYesAndNo(ember::Node* box) {
    // Yes and no stand where the layout put the other.
    ember::Node* yes = findNode(box, "btnYes");
    ember::Node* no = findNode(box, "btnNo");
    if (yes && no) {
        // Kept as a copy, because the next line overwrites the position of Yes; without it both
        // buttons would end on one spot. A second call on the same box would undo the swap.
        const ember::Vec2 at = yes->getPosition();
        yes->setPosition(no->getPosition());
        no->setPosition(at);
    }
    setKey(yes ? yes->getChildByName("lbl") : nullptr, "yes");
    setKey(no ? no->getChildByName("lbl") : nullptr, "no");
}

// Only notes the slot and asks; the work waits for Yes in saveMapToSlot. selectedSlot stays set
// after the box closes, and onUploadMap still reads it from there.
void EditorHud::onMapSlot(ember::Ref* sender) {
    selectedSlot = static_cast<ember::Node*>(sender)->getTag();
    ember::Node* box = loadPopup("MessageBox.lyb", "messageBox", 112, false);
    if (!box) return;
    bindClick(box, "btnBlock", [this](ember::Ref*) { closeTopPopup(); });
    bindClick(box, "btnNo", [this](ember::Ref*) { closeTopPopup(); });
    bindClick(box, "btnYes", [this](ember::Ref*) { saveMapToSlot(); });
    swapYesAndNo(box);
    if (editMenuMode >= 0 && editMenuMode < 4)
        setText(findNode(box, "lblDescription"),
                LanguageManager::getInstance()->getString(kModeWords[editMenuMode]) + "?");
}

std::string EditorHud::saveDateText() {
    // Before the server's time has come (or with a server that answered none) the date is the
    // device's, not 1970.
    int64_t now = BuggyServerManager::getInstance()->getServerTime();
    if (now <= 0) now = BuggyServerManager::getLocalTime();
    // The fields are cut out by position: four characters at 0, two at 5, two at 8. A text
    // starting 2024-03-07 becomes "2024/ 3/ 7", as %2d pads with a space. formatTime must give at
    // least 8 characters, since substr throws when it starts past the end.
    const std::string text = ServerClock::formatTime(now);
    const auto digits = [&](size_t at, size_t count) { return std::atoi(text.substr(at, count).c_str()); };
    return ember::StringUtils::formatString("%d/%2d/%2d", digits(0, 4), digits(5, 2), digits(8, 2));
}

// Answers Yes for all four modes, not for saving alone. The confirm box closes first, so it is
// gone before a mode changes the scene or opens the upload popup.
void EditorHud::saveMapToSlot() {
    closeTopPopup();
    switch (editMenuMode) {
        case 0: {
            if (!editorWorld) return;
            const std::string text = editorWorld->writeCustomMap();
            // A slot has two keys, one for its date and one for its map. The date has to be stored
            // before refreshSlotLabels, which reads it back from the store.
            store()->setStringForKey(slotNameKey(selectedSlot).c_str(), saveDateText());
            if (ember::Node* menu = getChildByName("editMenu")) refreshSlotLabels(menu);
            store()->setStringForKey(slotDataKey(selectedSlot).c_str(), text);
            break;
        }
        case 1:
            loadMapFromSlot();
            break;
        case 2:
            playMapFromSlot();
            break;
        case 3:
            showUploadMap();
            break;
        default:
            break;
    }
}

void EditorHud::loadMapFromSlot() {
    // The map travels through the GameManager singleton, because createScene is given no map of
    // its own.
    GameManager::getInstance()->customMapText = store()->getStringForKey(slotDataKey(selectedSlot).c_str(), "");
    shutdownHud();
    ember::Director::getInstance()->replaceScene(EditorWorld::createScene(0, false));
}

void EditorHud::playMapFromSlot() {
    const std::string mapText = store()->getStringForKey(slotDataKey(selectedSlot).c_str(), "");
    // An empty text would start a battle with nothing on its map.
    if (mapText.empty()) {
        toast("empty slot");
        return;
    }
    GameManager* manager = GameManager::getInstance();
    manager->customMapText = mapText;
    shutdownHud();
    manager->gameMode = 0;
    ember::Director::getInstance()->replaceScene(HelloWorld::createScene(-5, 0, 0));
}

// The name "UploadMap" is what onUploadMap looks up to reach the text field, so the two must
// agree.
void EditorHud::showUploadMap() {
    ember::Node* popup = loadPopup("UploadMap.lyb", "UploadMap", 113, false);
    if (!popup) return;
    playPopupAnimation(popup);
    setKey(findNode(popup, "lblName"), "name");
    setKey(findNode(popup, "lblDescription"), "map desc");
    if (ember::ui::Widget* upload = bindClick(popup, "btnUpload", [this](ember::Ref*) { onUploadMap(); }))
        setKey(upload->getChildByName("lbl"), "upload");
    bindClick(popup, "btnClose", [this](ember::Ref*) { closeTopPopup(); });
    bindClick(popup, "btnBlock", [this](ember::Ref*) { closeTopPopup(); });
}

// A chain of checks, where the first to fail shows its message and returns with the popup still
// open. The server is asked only for a named map that can be read and has units on both sides.
void EditorHud::onUploadMap() {
    ember::Node* popup = getChildByName("UploadMap");
    auto* field = dynamic_cast<ember::ui::TextField*>(findNode(popup, "tfName"));
    const std::string name = field ? field->getString() : "";
    if (name.empty()) {
        toast("input name");
        return;
    }
    // What goes up is the slot the upload names, checked as the battle will read it.
    const std::string mapText = store()->getStringForKey(slotDataKey(selectedSlot).c_str(), "");
    if (mapText.empty()) {
        toast("empty slot");
        return;
    }
    CustomMap map;
    std::string error;
    // The reader's own error goes to the log with the slot number, while the player sees a general
    // message.
    if (!CustomMap::read(mapText, EditorWorld::kGridSide, EditorWorld::kGridSide, map, error)) {
        ember::log("EditorHud: slot %d holds no map: %s", selectedSlot, error.c_str());
        toast("this map cannot be played");
        return;
    }
    if (map.units[CustomMap::ENEMY].empty()) {
        toast("no enemy exist");
        return;
    }
    // Without a piece of the player's the map could be neither won nor lost.
    if (map.units[CustomMap::PLAYER].empty()) {
        toast("no own unit exist");
        return;
    }
    // One such character anywhere is enough: "my_map" is turned down, "my map" passes.
    if (name.find_first_of(",_/") != std::string::npos) {
        showInstanceMessage(
            ember::StringUtils::formatString(
                "%s ( _ , / )", LanguageManager::getInstance()->getString("do not use special character").c_str()),
            0.0f);
        return;
    }
    showLoading();
    // 2 marks an upload under way, the one state in which pollUploadResult looks for an answer.
    uploadState = 2;
    BuggyServerManager::getInstance()->uploadMap(name, mapText);
}

// Does nothing until an upload is under way and mapUploadState has left -1. Then 2 is success and
// 3 a name already taken, and other values from 0 up count as failure. Only success closes the
// popup; otherwise it stays, so another name can be tried.
void EditorHud::pollUploadResult(float) {
    BuggyServerManager* server = BuggyServerManager::getInstance();
    if (uploadState != 2 || server->mapUploadState < 0) return;
    hideLoading();
    uploadState = 0;
    if (server->mapUploadState == 2) {
        closeTopPopup();
        toast("success");
    } else if (server->mapUploadState == 3) {
        toast("same name exist");
    } else {
        toast("upload failed");
    }
    // Set back only after the branches have read it. A result left here could be taken for the
    // answer to the next upload.
    server->mapUploadState = -1;
}
