#pragma once

#include <string>

#include "game/shell/PageBase.h"

namespace ember {
class Node;
namespace ui {
class Button;
class Text;
class Widget;
} // namespace ui
} // namespace ember

// The PvP ready room, a popup over the title page: race choice, the search for an opponent,
// emoticons with the opponent, and the countdown into the battle. It runs the PvP manager's
// update every frame and acts on the frames the manager recorded.
class MultiplayLobby : public PageBase {
public:
    static MultiplayLobby* create();

    bool init() override;
    void update(float dt) override;
    void close() override;

    static void resetMatchState();
    void onStartButton(ember::ui::Widget* button);
    void onRaceButton(ember::ui::Widget* button);
    void onEmoticonButton(ember::ui::Widget* button);
    void onCloseButton();
    void resetRoomView();
    void refreshEnemy();
    // The opponent's side, while no opponent is there, says whether one is being looked for.
    void showWaiting();
    void setEnemyRace(int race);
    void showEnemyRecord();
    void showEmoticon(int index, bool own);
    void showHeroFrame(int index);
    void showEnemyFrame(int index);
    // The link was lost with an opponent in the room or in the countdown: a box says so, and
    // its OK closes the room. No battle is built.
    void showLostLink();

    // The stage number of the PvP map.
    static constexpr int kMultiplayStage = 7777;

    float countdown = 3.0f;
    bool gameStartSent = false;
    int dotCount = 0;
    float dotTimer = 0;
    bool searching = false;

private:
    MultiplayLobby() = default;
    ember::Node* find(const char* name) const;
    ember::ui::Text* findText(const char* name) const;
    ember::ui::Widget* findWidget(const char* name) const;
    void fitTitleBetweenPanels();
    void setLabel(const char* name, const std::string& text);
    void showFrame(const char* prefix, int index);
    void replaceFigure(const char* name, bool orc, float scaleX);

    ember::Node* _root = nullptr;
    // An opponent came into this room: from then on a lost link ends it with a word.
    bool _opponentMet = false;
    bool _linkLostShown = false;
    // The player's PvP trophies as shown: the server's, which may come after the room opened.
    int _shownTrophies = -1;
    void showOwnTrophies();
};
