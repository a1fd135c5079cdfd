// The transport popup that carries the hero on, the title transition that covers the screen
// before the editor scene is built again, and the closing credits.
#include "ember/core/Log.h"
#include "ember/core/StringUtils.h"
#include "ember/director/Director.h"
#include "ember/scene/ActionEase.h"
#include "ember/scene/ActionInstant.h"
#include "ember/scene/ActionProperty.h"
#include "ember/scene/ActionSequence.h"
#include "ember/scene/Scene.h"
#include "ember/scene/Sprite.h"
#include "ember/text-tilemap-particles/Label.h"
#include "ember/widgets/Button.h"
#include "ember/widgets/ImageView.h"
#include "ember/widgets/ScrollView.h"
#include "ember/widgets/Text.h"
#include "game/editor/EditorHud.h"
#include "game/editor/EditorWorld.h"
#include "game/shell/GameManager.h"
#include "game/shell/LanguageManager.h"

namespace {

// tickMoveToNpc puts this value into gameMode when the crossing ends, and restartEditorScene hands
// it to the next scene. showCredits sets the mode back to 0.
constexpr int kCreditsMode = 2;
// Stands for the keys credit0 to credit4 in the language table, and also sets how long showCredits
// waits before the transition.
constexpr int kCreditCount = 5;
// Each line waits a second and three for every line before it, then shows for three.
constexpr float kCreditLead = 1.0f;
constexpr float kCreditStep = 3.0f;

} // namespace

// Opens the popup and starts a timer; from there tickMoveToNpc does the counting. Without the
// popup no timer is started and movePopup keeps its value.
void EditorHud::showMoveToNpc() {
    ember::Node* popup = openStoryPopup("MoveToNPC.lyb", 11, true);
    if (!popup) return;
    movePopup = popup;
    // The popup's tag is the percentage reached, so the count lives on the popup and starts again
    // with each new one.
    popup->setTag(0);
    addRopeBorder(findNode(popup, "imgBack"));
    bindPressButtons(popup);
    LanguageManager* language = LanguageManager::getInstance();
    // tickMoveToNpc looks these three names up again and casts to ember::Label, so a name changed
    // here must change there too.
    const std::pair<const char*, std::string> lines[] = {
        {"lbl0", language->getString("transporting")}, {"lbl1", "0%"}, {"lbl2", language->getString("please wait")}};
    for (const auto& line : lines)
        if (ember::Label* label =
                replaceTextWithLabel(dynamic_cast<ember::ui::Text*>(findNode(popup, line.first)), 0.0f))
            label->setString(line.second);
    // A hundred ticks of 0.09 seconds make the crossing last about nine seconds.
    schedule(EMBER_SCHEDULE_SELECTOR(EditorHud::tickMoveToNpc), 0.09f);
}

void EditorHud::tickMoveToNpc(float) {
    // Without a popup there is no tag to count on, so the timer takes itself off.
    if (!movePopup) {
        unschedule(EMBER_SCHEDULE_SELECTOR(EditorHud::tickMoveToNpc));
        return;
    }
    // Counted before it is shown: the first tick writes 1%, the hundredth 100%.
    movePopup->setTag(movePopup->getTag() + 1);
    auto label = [this](const char* name) { return dynamic_cast<ember::Label*>(findNode(movePopup, name)); };
    if (ember::Label* percent = label("lbl1"))
        percent->setString(ember::StringUtils::formatString("%d%%", movePopup->getTag()));
    if (movePopup->getTag() < 100) return;
    // Has to stop here, or the next tick would write 101% over the closing text that the same
    // label is given below.
    unschedule(EMBER_SCHEDULE_SELECTOR(EditorHud::tickMoveToNpc));
    LanguageManager* language = LanguageManager::getInstance();
    if (ember::Label* top = label("lbl0")) language->setLabelByKey(top, "transported");
    if (ember::Label* middle = label("lbl1")) language->setLabelByKey(middle, "press a");
    if (ember::Label* bottom = label("lbl2")) bottom->setString("");
    // The crossing ends the story: the next scene is the credits.
    GameManager::getInstance()->gameMode = kCreditsMode;
}

void EditorHud::playTitleTransition() {
    ember::ui::ImageView* panel = ember::ui::ImageView::create("res/258_gray_rect.png");
    // The restart hangs on the panel's action, so without a panel it must be called directly or
    // the editor would not come back.
    if (!panel) {
        ember::log("EditorHud: no title panel; the scene is built again at once");
        restartEditorScene();
        return;
    }
    const ember::Vec2 at(winSize.width / 2.0f, winSize.height - 714.0f);
    panel->setPosition(at);
    panel->setScale9Enabled(true);
    panel->setCapInsets(ember::Rect(3.0f, 3.0f, 744.0f, 744.0f));
    panel->setContentSize(ember::Size(750.0f, 750.0f));
    panel->setAnchorPoint(ember::Vec2(0.5f, 0.0f));
    addChild(panel, 9);
    // The scene is built again only after the climb of half a second, once the panel has been
    // taken away.
    panel->runAction(
        ember::Sequence::create(ember::EaseOut::create(ember::MoveBy::create(0.5f, ember::Vec2(0.0f, 750.0f)), 2.0f),
                                ember::CallFuncN::create([](ember::Node* n) { n->removeFromParent(); }),
                                ember::CallFunc::create([this]() { restartEditorScene(); }), nullptr));
    // The drop equals the climb of the MoveBy above, so the panel comes to rest at the point
    // computed first. In a window 1334 high its bottom edge goes from -130 to 620.
    panel->setPosition(at - ember::Vec2(0.0f, 750.0f));
    if (ember::Sprite* title = ember::Sprite::create("title_bi.png")) {
        title->setScale(2.0f);
        // The middle of the 750 square panel, in the panel's own coordinates, so the title travels
        // with it.
        title->setPosition(ember::Vec2(375.0f, 375.0f));
        panel->addChild(title);
    }
}

// Reads gameMode at the moment of the call, so it must be set beforehand: 2 after the crossing, 0
// after the credits.
void EditorHud::restartEditorScene() {
    shutdownHud();
    ember::Director::getInstance()->replaceScene(EditorWorld::createScene(GameManager::getInstance()->gameMode, false));
}

// Creates all the lines at once on the same spot and lets their delays show them one after
// another.
void EditorHud::showCredits() {
    LanguageManager* language = LanguageManager::getInstance();
    // No map is edited under the closing lines: its tools and palette, which touches could not
    // reach, are not shown.
    showEditControls(false);
    for (int i = 0; i < kCreditCount; ++i) {
        ember::ui::Text* credit = ember::ui::Text::create();
        // A line that can't be created is left out; the others keep their times, which depend on i
        // alone.
        if (!credit) continue;
        credit->setName(ember::StringUtils::formatString("credit%d", i));
        credit->setFontSize(40.0f);
        credit->setTextAreaSize(ember::Size(680.0f, 0.0f));
        credit->setTextHorizontalAlignment(ember::TextHAlignment::CENTER);
        credit->enableShadow(ember::Color4B::BLACK, ember::Size(2.0f, -2.0f), 0);
        const std::string first = language->getString(ember::StringUtils::formatString("credit%d", i));
        credit->setString(i == 1 || i == 2
                              ? ember::StringUtils::formatString(
                                    "%s\n%s", first.c_str(),
                                    language->getString(ember::StringUtils::formatString("credit%d_1", i)).c_str())
                              : first);
        // The line is in the scene during its whole delay, so it must start out transparent or all
        // of them would be seen at once.
        credit->setOpacity(0);
        credit->runAction(ember::Sequence::create(
            ember::DelayTime::create(kCreditLead), ember::DelayTime::create(kCreditStep * static_cast<float>(i)),
            ember::FadeIn::create(1.0f), ember::DelayTime::create(1.0f), ember::FadeOut::create(1.0f), nullptr));
        credit->setPosition(ember::Vec2(winSize.width / 2.0f, winSize.height - 457.0f));
        addChild(credit, 9);
    }
    // Reset before the transition runs, since restartEditorScene would otherwise build the next
    // scene in the credits mode again.
    GameManager::getInstance()->gameMode = 0;
    // The editor comes back as soon as the last line has faded.
    const float last = kCreditLead + kCreditStep * static_cast<float>(kCreditCount);
    runAction(ember::Sequence::create(ember::DelayTime::create(last),
                                      ember::CallFunc::create([this]() { playTitleTransition(); }), nullptr));
}
