// The setting popup and what its buttons open: music and sound, the account reset, the
// paid rename, the language, the community and the outside links.
#include "ember/core/Log.h"
#include "ember/core/StringUtils.h"
#include "ember/platform/UserDefault.h"
#include "ember/widgets/Button.h"
#include "ember/widgets/ImageView.h"
#include "ember/widgets/Text.h"
#include "game/pages/MenuLinks.h"
#include "game/pages/Title.h"
#include "game/pages/internal/PageShared.h"
#include "game/server/AccountClaims.h"
#include "game/shell/GameManager.h"
#include "game/shell/LanguageManager.h"
#include "game/shell/Shorthands.h"

namespace {

// Ties a button of the language popup to its label key and to the language code kept under
// "SelectedLanguage". The flag marks the labels that are switched to the arial font.
struct LanguageButton {
    const char* button;
    const char* key;
    int code;
    bool arial;
};

// By the buttons' tags in the layout.
const LanguageButton kLanguages[] = {
    {"btnKorean", "korean", 8, false},   {"btnEnglish", "english", 0, false},   {"btnRussian", "russian", 7, true},
    {"btnFrench", "french", 2, true},    {"btnSpanish", "spanish", 5, true},    {"btnGerman", "german", 4, true},
    {"btnTurkish", "turkish", 15, true}, {"btnJapanese", "japanese", 9, false}, {"btnPt", "portuguese", 11, true},
};
// Must equal the length of kLanguages. selectLanguage and applyLanguage check a button's tag
// against it before they index the table.
constexpr int kLanguageCount = 9;

// Moves the one check mark onto the named button. The position is copied as it stands, which is
// right only while both nodes have the same parent. If either is missing, the mark stays where it
// is.
void placeCheck(ember::Node* popup, const char* buttonName) {
    ember::Node* check = Title::findNode(popup, "imgCheck");
    ember::Node* button = Title::findNode(popup, buttonName);
    if (check && button) check->setPosition(button->getPosition());
}

} // namespace

// Fills the popup from the current state each time it opens. The plain buttons go through one
// table of names, handlers and label keys; music and sound are bound apart, because their labels
// and icons change with the volume.
void Title::showSettingPopup() {
    ember::Node* popup = loadPopup("Setting.lyb", "settingPopup", 4, true);
    if (!popup) return;
    setKey(findNode(popup, "lblTitle"), "setting");
    bindClose(popup, "btnBlock");
    bindClose(popup, "btnClose");
    bindClick(popup, "btnMusic", [this](ember::Ref*) { toggleMusic(); });
    bindClick(popup, "btnSound", [this](ember::Ref*) { toggleSound(); });
    struct Entry {
        const char* name;
        // A pointer to a Title method, so that a single loop can bind all the entries. A new
        // button needs a row in the table and no code of its own.
        void (Title::*click)();
        const char* label;
    };
    const Entry entries[] = {{"btnNetworkReset", &Title::showNetworkResetWarning, "network reset"},
                             {"btnRename", &Title::onRenameButton, "rename"},
                             {"btnLanguage", &Title::showLanguagePopup, "language"},
                             {"btnCommunity", &Title::openCommunity, nullptr},
                             {"btnFacebook", &Title::openSocialPage, nullptr},
                             {"btnPrivacy", &Title::openPrivacyPolicy, "privacy policy"}};
    for (const Entry& entry : entries) {
        // Taken out of the entry so that the lambda can hold its own copy; the table is local and
        // gone by the time a button is tapped.
        auto click = entry.click;
        ember::ui::Widget* button = bindClick(popup, entry.name, [this, click](ember::Ref*) { (this->*click)(); });
        // An entry without a key keeps the label its layout gave it.
        if (button && entry.label) setKey(button->getChildByName("lbl"), entry.label);
        // A long word of some language shrinks into its button rather than run past it.
        if (button) GameManager::getInstance()->shrinkTextToFit(textOf(button, "lbl"));
    }
    for (const char* name : {"btnMusic", "btnSound"})
        GameManager::getInstance()->shrinkTextToFit(textOf(findNode(popup, name), "lbl"));
    // Code 8 is Korean in kLanguages, so the community button appears for that language only.
    if (ember::Node* community = findNode(popup, "btnCommunity"))
        community->setVisible(LanguageManager::getInstance()->getSelectedLanguage() == 8);
    if (ember::Node* facebook = findNode(popup, "btnFacebook")) facebook->setVisible(false);

    GameManager* game = GameManager::getInstance();
    auto line = [popup](const char* name, const std::string& text) {
        if (auto* label = dynamic_cast<ember::ui::Text*>(findNode(popup, name))) label->setString(text);
    };
    // Without a player service account there is no id to show, and no empty brackets either.
    line("lblGPSID", ember::StringUtils::formatString("PLAY ID: [%s]", game->playerId.c_str()));
    if (ember::Node* playId = findNode(popup, "lblGPSID")) playId->setVisible(!game->playerId.empty());
    LanguageManager* language = LanguageManager::getInstance();
    auto filled = [language](const char* key, const std::string& value) {
        return LanguageManager::fillIn(language->getString(key), {value});
    };
    // versionText may be null, and a string must not be built from a null pointer, so an empty
    // text stands in for it.
    line("lblVersion", filled("version line", game->versionText ? game->versionText : ""));
    // The fallback "-1" is also what resetAccount stores, so a device without an id and a freshly
    // reset one show the same line.
    line("lblID", filled("game id line", store()->getStringForKey("KEY_SAVED_ID", "-1")));
    line("lblName", filled("name line", store()->getStringForKey("KEY_Name", "unknown")));
    refreshSoundButtons();
}

// Writes to the log line only while the setting popup is open; at other times the text is dropped.
void Title::setSettingLog(const std::string& text) {
    ember::Node* popup = getChildByName("settingPopup");
    if (auto* log = popup ? dynamic_cast<ember::ui::Text*>(findNode(popup, "lblLog")) : nullptr) log->setString(text);
}

void Title::toggleMusic() {
    GameManager* game = GameManager::getInstance();
    // A switch and not a slider: any volume other than 0 goes to 0, and 0 goes to 1. An earlier
    // value in between is not restored.
    game->setMusicVolume(game->getMusicVolume() == 0.0f ? 1.0f : 0.0f);
    refreshSoundButtons();
}

void Title::toggleSound() {
    GameManager* game = GameManager::getInstance();
    game->setSoundVolume(game->getSoundVolume() == 0.0f ? 1.0f : 0.0f);
    refreshSoundButtons();
}

// Brings both buttons in line with the volumes. It runs when the popup opens and after each
// toggle, and does nothing when the popup is closed.
void Title::refreshSoundButtons() {
    ember::Node* popup = getChildByName("settingPopup");
    if (!popup) return;
    GameManager* game = GameManager::getInstance();
    auto refresh = [popup](const char* name, bool off, const char* offKey, const char* onKey, const char* offIcon,
                           const char* onIcon) {
        ember::Node* button = findNode(popup, name);
        if (!button) return;
        setKey(button->getChildByName("lbl"), off ? offKey : onKey);
        if (auto* icon = dynamic_cast<ember::ui::ImageView*>(button->getChildByName("img")))
            icon->loadTexture(off ? offIcon : onIcon);
    };
    refresh("btnMusic", game->getMusicVolume() == 0.0f, "music off", "music on", "iconMusicOff.png", "iconMusic.png");
    refresh("btnSound", game->getSoundVolume() == 0.0f, "effect off", "effect on", "iconSoundOff.png", "iconSound.png");
}

// Opens the name popup in rename mode if the player has enough gems. Nothing is charged here; the
// gem count is only compared with the price.
void Title::onRenameButton() {
    // The price is said before it is asked: in the name popup's line, or beside a refusal.
    const std::string price = ember::StringUtils::formatString(
        LanguageManager::getInstance()->getString("rename price").c_str(), kRenamePrice);
    // Having exactly the price is enough.
    if (GameManager::getInstance()->getGem() >= kRenamePrice) {
        renameMode = true;
        showRegisterName();
        // The alert line belongs to the popup that showRegisterName opens, so it can be looked up
        // only after that call.
        if (auto* alert = dynamic_cast<ember::ui::Text*>(findNode(getChildByName("namePopup"), "lblAlert")))
            LanguageManager::getInstance()->setText(alert, price);
        return;
    }
    showInstanceMessage(LanguageManager::getInstance()->getString("not enough gems") + " " + price, 0.0f);
}

void Title::showLanguagePopup() {
    ember::Node* popup = loadPopup("LanguagePopup.lyb", "languagePopup", 0, true);
    if (!popup) return;
    // -1 means that no language has been picked yet. If OK is pressed in this state, applyLanguage
    // only closes the popup.
    popup->setTag(-1);
    bindClose(popup, "btnBlock");
    if (ember::ui::Widget* ok = bindClick(popup, "btnOk", [this](ember::Ref*) { applyLanguage(); }))
        setKey(ok->getChildByName("lbl"), "ok");
    setKey(findNode(popup, "lblTitle"), "language");

    // Read before the labels are made, because the loop below overwrites the stored language for
    // each button. This is the value that is put back at the end.
    const int current = LanguageManager::getInstance()->getSelectedLanguage();
    for (const LanguageButton& language : kLanguages)
        if (language.code == current) placeCheck(popup, language.button);
    // Each button is labelled in its own language: the text comes from that language's column.
    static const int kLabelOrder[] = {0, 1, 2, 3, 4, 6, 5, 8, 7};
    // The order covers every entry of kLanguages once. A language added to the table needs its
    // index here too, or its button gets neither a click handler nor a label.
    for (int index : kLabelOrder) {
        const LanguageButton& language = kLanguages[index];
        ember::ui::Widget* button =
            bindClick(popup, language.button, [this](ember::Ref* sender) { selectLanguage(sender); });
        if (!button) continue;
        // The tag is the index in kLanguages, not the language code: Turkish has tag 6 and code
        // 15.
        button->setTag(index);
        store()->setIntegerForKey("SelectedLanguage", language.code);
        if (auto* label = dynamic_cast<ember::ui::Text*>(button->getChildByName("lbl"))) {
            LanguageManager::getInstance()->setTextByKey(label, language.key);
            if (language.arial) label->setFontName("arial");
        }
    }
    // Restores the player's language. The loop must not return early, or the language of the last
    // labelled button would remain stored.
    store()->setIntegerForKey("SelectedLanguage", current);
}

// Only marks the choice, in the popup's tag and with the check mark. The stored language stays
// unchanged until OK, so closing the popup drops the choice.
void Title::selectLanguage(ember::Ref* sender) {
    auto* button = dynamic_cast<ember::Node*>(sender);
    ember::Node* popup = getChildByName("languagePopup");
    if (!button || !popup) return;
    const int tag = button->getTag();
    popup->setTag(tag);
    // A tag outside the table puts the mark on English, which matches the code 0 that
    // applyLanguage stores in that case.
    placeCheck(popup, tag >= 0 && tag < kLanguageCount ? kLanguages[tag].button : "btnEnglish");
}

void Title::applyLanguage() {
    ember::Node* popup = getChildByName("languagePopup");
    const int tag = popup ? popup->getTag() : -1;
    // Either nothing was picked or the popup is gone, so there is no reason to restart the game.
    if (tag < 0) {
        closePopup();
        return;
    }
    // Translates the tag into the language code: tag 6 stores 15. The fonts are chosen after this,
    // since useLanguageFonts is not told the language.
    store()->setIntegerForKey("SelectedLanguage", tag < kLanguageCount ? kLanguages[tag].code : 0);
    LanguageManager::getInstance()->useLanguageFonts();
    restartToIntro();
}

// Asks before the account is reset: resetAccount runs only from the Yes button, while No and the
// area around the box just close it.
void Title::showNetworkResetWarning() {
    ember::Node* popup = loadPopup("MessageBox.lyb", "messageBox", 0, true);
    if (!popup) return;
    bindClose(popup, "btnBlock");
    bindClose(popup, "btnNo");
    bindClick(popup, "btnYes", [this](ember::Ref*) { resetAccount(); });
    ember::Node* yes = findNode(popup, "btnYes");
    ember::Node* no = findNode(popup, "btnNo");
    if (yes && no) {
        // Yes and No trade places for this question. The spot of Yes is saved first, because the
        // next line overwrites it.
        const ember::Vec2 place = yes->getPosition();
        yes->setPosition(no->getPosition());
        no->setPosition(place);
    }
    setKey(findNode(popup, "lblDescription"), "network reset warning");
}

// Puts the account's entries on the device back to their starting values and restarts at the
// intro. The chosen language is not among them and survives the reset.
void Title::resetAccount() {
    store()->setStringForKey("KEY_SAVED_ID", "-1");
    store()->setStringForKey("KEY_Name", "");
    store()->setStringForKey("KEY_RID", "_");
    store()->setIntegerForKey("KEY_PVP6_TROPHY", 1000);
    store()->setIntegerForKey("KEY_PVP12_TROPHY", 1000);
    store()->setBoolForKey("KEY_BATTLE_TUTORIAL_DONE", false);
    store()->setBoolForKey("KEY_FIRST_LAUNCH", true);
    store()->setBoolForKey("KEY_FIRST_LAUNCH_AFTER_NEW_SERVER", true);
    store()->setBoolForKey("KEY_ID_EXIST_CHECK_DONE", false);
    // The stock figures the server gave were the old account's.
    store()->deleteValueForKey("KEY_SERVER_GOLD");
    store()->deleteValueForKey("KEY_SERVER_TREE");
    store()->deleteValueForKey("KEY_SERVER_GEM");
    AccountClaims::forget();
    // Comes last, so that the intro starts with all the entries already reset.
    restartToIntro();
}

// Offers two ways into the community, an invitation and the channel itself, each with its own
// link. Each label is set only if its button was found.
void Title::showCommunityPopup() {
    ember::Node* popup = loadPopup("DiscordPopup.lyb", "discordPopup", 0, true);
    if (!popup) return;
    bindClose(popup, "btnBlock");
    bindClose(popup, "btnClose");
    setKey(findNode(popup, "lblTitle"), "community title");
    setKey(findNode(popup, "lblDescription"), "community description");
    if (ember::ui::Widget* invite =
            bindClick(popup, "btnInvitation", [this](ember::Ref*) { openCommunityInvitation(); }))
        setKey(invite->getChildByName("lbl"), "invitation");
    if (ember::ui::Widget* open = bindClick(popup, "btnOpen", [this](ember::Ref*) { openCommunityChannel(); }))
        setKey(open->getChildByName("lbl"), "open");
}

// This and the link methods below only pass on an entry of MenuLinks, so an address is changed
// there and not in the page.
void Title::openCommunityInvitation() { openLink(MenuLinks::communityInvitationLink); }

void Title::openCommunityChannel() { openLink(MenuLinks::communityChannelLink); }

void Title::openPrivacyPolicy() { openLink(MenuLinks::privacyPolicyLink); }

void Title::openStorePage() { openLink(MenuLinks::storePageLink); }

void Title::exitFromMaintenance() { GameManager::getInstance()->exitGame(); }
