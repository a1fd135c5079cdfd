// The account popups of the main menu: registration and rename, the server choice and the
// move to the other server, the way back to the start-up page, and the random names.
#include <cstdlib>
#include <vector>

#include "ember/core/Log.h"
#include "ember/core/StringUtils.h"
#include "ember/director/Director.h"
#include "ember/platform/UserDefault.h"
#include "ember/scene/ActionInstant.h"
#include "ember/scene/ActionProperty.h"
#include "ember/scene/ActionSequence.h"
#include "ember/scene/Scene.h"
#include "ember/scene/Sprite.h"
#include "ember/widgets/ImageView.h"
#include "ember/widgets/Text.h"
#include "ember/widgets/TextField.h"
#include "game/pages/Intro.h"
#include "game/pages/Title.h"
#include "game/pages/internal/PageShared.h"
#include "game/server/AccountClaims.h"
#include "game/server/BuggyServerManager.h"
#include "game/shell/GameManager.h"
#include "game/shell/LanguageManager.h"
#include "game/shell/Shorthands.h"

namespace {

// The count of 50 is repeated as the modulus in randomNameWord, so the two must change together: a
// larger array with too few words would end in null pointers, from which no std::string can be
// built.
const char* const kNameWords[50] = {
    "Cat",    "Kitten",  "Kitty", "Doggy",  "Puppy", "Darling", "Sweety", "Goblin", "Ogre",    "Orc",
    "Oak",    "Worrior", "Max",   "Archer", "Brave", "Awesome", "Mighty", "Red",    "Purple",  "Super",
    "Yellow", "Blue",    "Sky",   "Orange", "Green", "Tree",    "Moon",   "Indigo", "Board",   "Gamer",
    "Maker",  "Breaker", "Rule",  "House",  "Home",  "Beer",    "Lover",  "Crazy",  "General", "Star",
    "Pet",    "Hero",    "RPG",   "Slow",   "Fast",  "Crown",   "Sunny",  "Breeze", "Summer",  "Winter"};

// A name that is not found, or a node that is no text field, reads as an empty string, so callers
// can't tell a field the layout lacks from one left blank.
std::string fieldText(ember::Node* popup, const char* name) {
    auto* field = dynamic_cast<ember::ui::TextField*>(Title::findNode(popup, name));
    return field ? field->getString() : std::string();
}

// The index is the number after the three-letter prefix: "btn0" gives 0 and "btn1" gives 1. A
// sender that is no node, or a name of three characters or fewer, gives -1. Text that is no number
// would read as 0, so this suits just the numbered buttons.
int serverIndexOf(ember::Ref* sender) {
    auto* node = dynamic_cast<ember::Node*>(sender);
    const std::string name = node ? node->getName() : std::string();
    return name.size() > 3 ? std::atoi(name.c_str() + 3) : -1;
}

} // namespace

// Takes an index from 0 to 8; one outside that range, negative ones included, gets the "GUESS WHO"
// text instead of reading past the table.
std::string Title::leagueName(int index) {
    static const char* const kLeagues[] = {"BEGINNER", "BRONZE", "SILVER",       "GOLD",     "PLATINUM",
                                           "DIAMOND",  "MASTER", "GRAND MASTER", "LEGENDARY"};
    return index >= 0 && index < 9 ? kLeagues[index] : "GUESS WHO";
}

// Draws from the C library's shared generator, so the words depend on the last std::srand call,
// such as the one in onRandomName.
std::string Title::randomNameWord() { return kNameWords[std::rand() % 50]; }

// Four separate initialisers fix the order of the draws; as arguments of the format call, their
// order would be up to the compiler. The same word may come up more than once.
std::string Title::makeRandomName() {
    const std::string a = randomNameWord(), b = randomNameWord(), c = randomNameWord(), d = randomNameWord();
    return ember::StringUtils::formatString("%s %s %s %s", a.c_str(), b.c_str(), c.c_str(), d.c_str());
}

// Five rays spaced 72 degrees apart (0, 72, 144, 216, 288) fill the circle, and as they all turn
// by the same 10 degrees a second, the spacing holds. If the image can't be loaded, the function
// returns at once.
void Title::addLightRays(ember::Node* node) {
    if (!node) return;
    const ember::Vec2 middle(node->getContentSize().width / 2.0f, node->getContentSize().height / 2.0f);
    for (int i = 0; i < 5; ++i) {
        ember::Sprite* ray = ember::Sprite::create("longLight.png");
        if (!ray) return;
        ray->setPosition(middle);
        ray->setScale(1.5f);
        ray->setRotation(72.0f * static_cast<float>(i));
        ray->runAction(ember::RepeatForever::create(ember::RotateBy::create(1.0f, 10.0f)));
        node->addChild(ray, -1);
    }
    // The block goes below the rays, which were added at -1, so that it doesn't cover them.
    if (ember::Node* block = node->getChildByName("btnBlock")) block->setLocalZOrder(-100);
}

// Calls closePopup twice before building the popup again, so it is meant for a moment when two
// layers are open, the colosseum and one above it.
void Title::reopenColosseum() {
    closePopup();
    closePopup();
    showColosseum();
}

void Title::setTitleBackText(ember::ui::ImageView* titleBack, const std::string& key) {
    Intro::setTitleBackText(titleBack, key);
}

// One popup serves both registration and rename. renameMode has to be set before the call, as it
// decides here which buttons show and later, in submitName, which request is sent.
void Title::showRegisterName() {
    ember::Node* popup = loadPopup("RegisterName.lyb", "namePopup", 200, true);
    if (!popup) return;
    // Centres a popup that is placed by its lower edge: in a window 1536 high, a popup 1000 high
    // gets Y = 768 - 500 = 268.
    popup->setPositionY(winSize.height / 2.0f - popup->getContentSize().height / 2.0f);
    if (ember::Node* block = findNode(popup, "btnBlock")) block->setScale(2.0f);
    // A rename can be called off, so it has the close button. A registration hides it: the player
    // goes on through a name, an existing account or, once offered, offline play.
    if (ember::ui::Widget* close = bindClose(popup, "btnClose")) close->setVisible(renameMode);
    setTitleBackText(dynamic_cast<ember::ui::ImageView*>(findNode(popup, "titleBack")), "name");
    setKey(findNode(popup, "lblDescription"), "input name");
    setKey(findNode(popup, "lblAlert"), "change name alert");
    setKey(findNode(popup, "lblName"), "name");
    setKey(findNode(popup, "lblPassword"), "password");
    setKey(findNode(popup, "lblConfirm"), "confirm password");
    LanguageManager* language = LanguageManager::getInstance();
    const std::pair<const char*, const char*> placeholders[] = {
        {"tfName", "name"}, {"tfPassword", "password"}, {"tfConfirm", "password"}};
    for (const auto& entry : placeholders)
        if (auto* field = dynamic_cast<ember::ui::TextField*>(findNode(popup, entry.first))) {
            field->setPlaceHolder(language->getString(entry.second));
            centreFieldText(field);
        }
    if (ember::ui::Widget* ok = bindClick(popup, "btnOk", [this](ember::Ref* sender) { onRegisterOk(sender); }))
        setKey(ok->getChildByName("lbl"), "ok");
    if (ember::ui::Widget* random = bindClick(popup, "btnRandom", [this](ember::Ref* sender) { onRandomName(sender); }))
        setKey(random->getChildByName("lbl"), "random");
    if (ember::ui::Widget* apple =
            bindClick(popup, "btnApple", [this](ember::Ref* sender) { onGameCenterName(sender); })) {
        // It names the player after the platform account, which a device without one lacks.
        apple->setVisible(!GameManager::getInstance()->playerId.empty());
        setKey(apple->getChildByName("lbl"), "Apple ID");
    }
    // A rename is the account's own; a new device may instead take over an account it has.
    if (ember::ui::Widget* restore = bindClick(popup, "btnRestore", [this](ember::Ref*) { showRestoreAccount(""); })) {
        restore->setVisible(!renameMode);
        setKey(restore->getChildByName("lbl"), "existing user");
        GameManager::getInstance()->shrinkTextToFit(textOf(restore, "lbl"));
    }
    // Bound now but kept hidden, so that showOfflineWay has just to make it visible when the
    // server can't be reached.
    if (ember::ui::Widget* offline = bindClick(popup, "btnOffline", [this](ember::Ref*) { playOffline(); })) {
        offline->setVisible(false);
        setKey(offline->getChildByName("lbl"), "play offline");
        GameManager::getInstance()->shrinkTextToFit(textOf(offline, "lbl"));
    }
    // Has to come after every setVisible call above, because the layout counts the buttons that
    // are visible at this moment.
    arrangeNameWays(popup);
}

// Run again whenever a button of these rows is shown or hidden; the positions don't follow
// visibility by themselves.
void Title::arrangeNameWays(ember::Node* popup) {
    // The shown buttons of each row stand side by side in the middle of the popup.
    const struct {
        std::vector<const char*> names;
        float step;
    } rows[] = {{{"btnOk", "btnRandom", "btnApple"}, 440.0f}, {{"btnRestore", "btnOffline"}, 600.0f}};
    for (const auto& row : rows) {
        std::vector<ember::Node*> shown;
        for (const char* name : row.names)
            if (ember::Node* way = findNode(popup, name); way && way->isVisible()) shown.push_back(way);
        // X of the first button in a row centred on 1184. Three buttons at step 440 start at 1184
        // - 660 + 220 = 744 and go on to 1184 and 1624; a single one lands on 1184 itself.
        float x = 1184.0f - row.step * static_cast<float>(shown.size()) / 2.0f + row.step / 2.0f;
        for (ember::Node* way : shown) {
            way->setPositionX(x);
            x += row.step;
        }
    }
}

// Returns false and changes nothing when the name popup is not open or is used for a rename.
// Otherwise it ends the wait for a registration but leaves the popup open, so a later OK can send
// the name again through submitName.
bool Title::showOfflineWay() {
    ember::Node* popup = getChildByName("namePopup");
    if (!popup || renameMode) return false;
    // The name cannot be registered now: the popup says so in its own line, and lets the player
    // play offline meanwhile, as a menu without an account plays.
    registrationState = 5;
    registering = false;
    passwordStepPending = false;
    hideLoading();
    if (auto* alert = dynamic_cast<ember::ui::Text*>(findNode(popup, "lblAlert")))
        LanguageManager::getInstance()->setTextByKey(alert, "network fail play offline");
    if (ember::Node* offline = findNode(popup, "btnOffline")) offline->setVisible(true);
    // With a second button in the lower row, the restore button moves from 1184 to 884 and the
    // offline button takes 1484.
    arrangeNameWays(popup);
    return true;
}

void Title::playOffline() {
    ember::logDebug("Title: the player plays offline, without an account");
    // The restore popup opens above the name popup, so it is tried first. Each is closed just when
    // it is on top of the stack; with another popup on top, nothing closes.
    for (const char* name : {"restorePopup", "namePopup"})
        if (!_popups.empty() && _popups.back()->getName() == name) closePopup();
}

// Every check comes before showLoading, so a refused input leaves the popup usable with no loading
// screen to take down.
void Title::onRegisterOk(ember::Ref* sender) {
    Title::guardButton(sender);
    ember::Node* popup = getChildByName("namePopup");
    const std::string name = fieldText(popup, "tfName");
    LanguageManager* language = LanguageManager::getInstance();
    if (name.empty()) {
        toast("input name");
        return;
    }
    // One of these characters anywhere in the name refuses it. The message spells out the same
    // three, so a change to the set has to be made in both places.
    if (name.find_first_of(",_/") != std::string::npos) {
        showInstanceMessage(ember::StringUtils::formatString(
                                "%s ( _ , / )", language->getString("do not use special character").c_str()),
                            0.0f);
        return;
    }
    // A new account's password is saved from these fields once the name is taken: a typing
    // slip in one of them would leave the account with a password nobody knows.
    if (!renameMode && fieldText(popup, "tfPassword") != fieldText(popup, "tfConfirm")) {
        toast("password mismatch");
        return;
    }
    showLoading();
    submitName(name);
}

void Title::onRandomName(ember::Ref* sender) {
    Title::guardButton(sender);
    // A made-up name is one the player will not remember: the account is found again only by
    // its password, so a new one takes none without it.
    if (!renameMode) {
        ember::Node* popup = getChildByName("namePopup");
        const std::string password = fieldText(popup, "tfPassword");
        if (password.empty()) {
            toast("input password");
            return;
        }
        if (password != fieldText(popup, "tfConfirm")) {
            toast("password mismatch");
            return;
        }
    }
    showLoading();
    // The game's clock, so that a session replayed on a clock of its own draws the same name.
    std::srand(static_cast<unsigned>(BuggyServerManager::getLocalTime()));
    std::string name;
    // Each character takes two draws, one for its kind and one for the letter or digit: kind 0
    // followed by 25 gives 'Z'. The result is 15 letters and digits, so it can't contain the
    // characters onRegisterOk refuses.
    for (int i = 0; i < 15; ++i) {
        const int kind = std::rand() % 3;
        if (kind == 0)
            name += static_cast<char>('A' + std::rand() % 26);
        else if (kind == 1)
            name += static_cast<char>('a' + std::rand() % 26);
        else
            name += static_cast<char>('0' + std::rand() % 10);
    }
    submitName(name);
}

void Title::onGameCenterName(ember::Ref* sender) {
    Title::guardButton(sender);
    const std::string& id = GameManager::getInstance()->playerId;
    // The button's visibility was settled when the popup was built, so the id is tested again at
    // the tap.
    if (id.empty()) {
        showInstanceMessage("Log-in Game Center, first.", 0.0f);
        return;
    }
    showLoading();
    submitName(id);
}

// The common end of the three ways to choose a name. The state fields are set before the request
// goes out, so that an outcome written during the call is not overwritten afterwards.
void Title::submitName(const std::string& name) {
    BuggyServerManager* server = BuggyServerManager::getInstance();
    if (renameMode) {
        renameState = 2;
        // The request gets a string of its own, so nothing done to it can reach the caller's,
        // which in onGameCenterName is GameManager's playerId itself.
        std::string text = name;
        server->rename(text);
        return;
    }
    pendingName = name;
    registrationState = 2;
    registering = true;
    server->registerUser(name);
}

// Opened with an empty id from the name popup's button, or with the id of an account already
// found. A second call while the popup is open does nothing, so typed text is kept.
void Title::showRestoreAccount(const std::string& id) {
    if (getChildByName("restorePopup")) return;
    ember::Node* popup = loadPopup("RestoreAccount.lyb", "restorePopup", 200, true);
    if (!popup) return;
    popup->setPositionY(winSize.height / 2.0f - popup->getContentSize().height / 2.0f);
    // Without the password the device keeps the account it has, or goes back to a new name.
    bindClose(popup, "btnClose");
    restoreId = id;
    LanguageManager* language = LanguageManager::getInstance();
    setTitleBackText(dynamic_cast<ember::ui::ImageView*>(findNode(popup, "titleBack")), "restore account");
    // The account the player service found is named; else the player gives its game id.
    if (auto* description = dynamic_cast<ember::ui::Text*>(findNode(popup, "lblDescription")))
        language->setText(description, id.empty() ? language->getString("restore account by id")
                                                  : ember::StringUtils::formatString(
                                                        language->getString("restore account description").c_str(),
                                                        id.c_str()));
    setKey(findNode(popup, "lblId"), "game id");
    setKey(findNode(popup, "lblPassword"), "password");
    if (auto* field = dynamic_cast<ember::ui::TextField*>(findNode(popup, "tfId"))) {
        field->setPlaceHolder(language->getString("game id"));
        // The id is filled in but can still be edited; onRestoreOk reads this field, not
        // restoreId, and then stores what it read.
        field->setString(id);
        centreFieldText(field);
    }
    if (auto* field = dynamic_cast<ember::ui::TextField*>(findNode(popup, "tfPassword"))) {
        field->setPlaceHolder(language->getString("password"));
        centreFieldText(field);
    }
    if (ember::ui::Widget* ok = bindClick(popup, "btnOk", [this](ember::Ref* sender) { onRestoreOk(sender); }))
        setKey(ok->getChildByName("lbl"), "ok");
}

void Title::onRestoreOk(ember::Ref* sender) {
    Title::guardButton(sender);
    ember::Node* popup = getChildByName("restorePopup");
    const std::string id = fieldText(popup, "tfId");
    const std::string password = fieldText(popup, "tfPassword");
    // A game id is a whole number the menu showed on the other device.
    if (id.empty() || id.size() > 12 || id.find_first_not_of("0123456789") != std::string::npos) {
        toast("restore account by id");
        return;
    }
    if (password.empty()) {
        toast("password");
        return;
    }
    // guardButton holds the button for just a second, and an answer may take longer. While the
    // state is 2, further taps send no second request.
    if (restoreState == 2) return;
    restoreState = 2;
    restoreId = id;
    showLoading();
    BuggyServerManager::getInstance()->restoreAccount(restoreId, password);
}

void Title::showServerSelect(int) {
    ember::Node* popup = loadPopup("ServerSelect.lyb", "serverSelect", 200, true);
    if (!popup) return;
    setKey(findNode(popup, "lblTitle"), "server select");
    setKey(findNode(popup, "lblDescription"), "server tip");
    // The digit in a button's name is the server index that serverIndexOf reads back, so renaming
    // a button in the layout changes the server it picks.
    const std::pair<const char*, const char*> servers[] = {{"btn0", "alfred"}, {"btn1", "bungee"}};
    for (const auto& server : servers)
        if (ember::ui::Widget* button =
                bindClick(popup, server.first, [this](ember::Ref* sender) { onServerPicked(sender); }))
            setKey(button->getChildByName("lbl"), server.second);
    if (ember::ui::Widget* ok = bindClose(popup, "btnOk")) setKey(ok->getChildByName("lbl"), "close");
    const int current = store()->getIntegerForKey("KEY_SERVER", 1);
    // Nothing is picked yet: the move waits for a pick of another server than the player's own.
    selectedServer = current;
    if (ember::ui::Widget* move = bindClick(popup, "btnMoveServer", [this](ember::Ref*) { onMoveServer(); })) {
        setKey(move->getChildByName("lbl"), "change server");
        move->setVisible(false);
        move->setEnabled(false);
    }
    ember::Node* check = findNode(popup, "imgCheck");
    ember::Node* at = findNode(popup, current == 0 ? "btn0" : "btn1");
    // The mark takes over the button's coordinates as they are, which puts it on the button as
    // long as both have the same parent.
    if (check && at) check->setPosition(at->getPosition());
}

void Title::onServerPicked(ember::Ref* sender) {
    const int index = serverIndexOf(sender);
    // Server 0 is turned down before anything changes, so the check mark, the earlier pick and the
    // move button stay as they were.
    if (index == 0) {
        toast("server is full");
        return;
    }
    ember::logDebug("server selected %d", index);
    ember::Node* popup = getChildByName("serverSelect");
    auto* node = dynamic_cast<ember::Node*>(sender);
    if (ember::Node* check = findNode(popup, "imgCheck"); check && node) check->setPosition(node->getPosition());
    selectedServer = index;
    const int current = store()->getIntegerForKey("KEY_SERVER", 1);
    if (auto* move = dynamic_cast<ember::ui::Widget*>(findNode(popup, "btnMoveServer"))) {
        // The move is offered just for a change: a player on server 1 who taps "btn1" sees no move
        // button, one on server 0 does.
        move->setVisible(current != index);
        move->setEnabled(current != index);
    }
}

void Title::onMoveServer() {
    GameManager* game = GameManager::getInstance();
    const int current = store()->getIntegerForKey("KEY_SERVER", 1);
    // Zero is the server onServerPicked turns away and -1 is serverIndexOf's answer for a sender
    // it can't read; neither may become the stored server.
    if (selectedServer <= 0 || selectedServer == current) {
        ember::log("Title: no other open server is picked (picked %d, on %d); the account stays", selectedServer,
                   current);
        return;
    }
    // Exactly 1000 gems are enough and leave none; with 1500, the player arrives on the new server
    // with 500.
    if (game->getGem() < 1000) {
        toast("not enough gems");
        return;
    }
    BuggyServerManager* server = BuggyServerManager::getInstance();
    const std::string name = makeRandomName();
    const std::string playId = makeRandomName();
    // The account left behind keeps a starting base, a random name and a random play id, and
    // no gems: what is left of them moves with the player, so they are not held twice.
    server->saveUser("buildings=7/3/14/15&" + BuggyServerManager::formField("name", name) + "&" +
                     BuggyServerManager::formField("playid", playId) + "&gem=0");
    game->addGem(-1000);
    // The old server's secret went with that save; the new server issues its own.
    store()->setStringForKey(BuggyServerManager::kSecretKey, "");
    // Stored before selectServerUrl, which is given no index of its own.
    store()->setIntegerForKey("KEY_SERVER", selectedServer);
    // The old id must be copied before the next line replaces it; the other way round, "-1" would
    // be kept as the previous id.
    store()->setStringForKey("KEY_PREVIOUS_ID", store()->getStringForKey("KEY_SAVED_ID", "-1"));
    store()->setStringForKey("KEY_SAVED_ID", "-1");
    store()->setStringForKey("KEY_Name", "");
    // The new server's account has taken nothing yet.
    AccountClaims::forget();
    // Flushed once all the keys are set, so that the new server, the cleared secret and the reset
    // id are stored together before the start-up page runs.
    store()->flush();
    server->selectServerUrl();
    restartToIntro();
}

// The page is unregistered before Intro is created, so that replies and keys can't reach the old
// menu while the new page starts. Callers should do nothing with the page afterwards, as its scene
// is being replaced.
void Title::restartToIntro() {
    releasePopups();
    forgetPage();
    leaving = true;
    ember::Scene* scene = ember::Scene::create();
    if (Intro* intro = Intro::create()) scene->addChild(intro);
    ember::Director::getInstance()->replaceScene(scene);
}
