#pragma once

#include <functional>
#include <string>
#include <vector>

#include "ember/core/Geometry.h"
#include "ember/core/Types.h"

namespace ember {
class Node;
class Scene;
} // namespace ember

class HudLayer;
class HeroPage;
class HelloWorld;
class Movable;
class PageBase;
class PathFinder;

// What the shell asks of the game layers above it (battle world, HUD, pages). Each layer
// fills its links at start-up; an empty link does nothing (or creates nothing).
struct GameLinks {
    // The battle world's path finder; GameManager holds it for the whole run.
    std::function<PathFinder*()> createPathFinder;
    // The registered battle world as the node it is (HelloWorld is a layer).
    std::function<ember::Node*(HelloWorld*)> worldNode;
    // Creates the game-server client (the launch does so just before its first scene).
    std::function<void()> createServerClient;
    // The start-up page the launch shows first.
    std::function<ember::Node*()> createIntro;

    std::function<void(HudLayer*)> showBattleMenu;
    std::function<void(HudLayer*)> markSupportReward;
    std::function<void(PageBase* title)> titleEnteredBackground;
    std::function<void(PageBase* title)> grantGoldenTicketForVideo;
    std::function<void(HeroPage*)> heroPageEnteredBackground;
    std::function<void(HeroPage*)> pvpTicketVideoWatched;

    // The title page's PvP entries: a new ready room that starts searching at once, and the
    // way out of the title into the PvP battle of that stage number.
    std::function<void(PageBase* title)> restartMultiplayMatch;
    std::function<void(PageBase* title, int stage)> startMultiplayBattle;
    // The scene of a battle, the base hub (stage -1) or a base raid (stage -3).
    std::function<ember::Scene*(int stage, int battleType, bool multiplay)> createBattleScene;

    // The shop page; its sections are 0 gold, 1 lumber, 2 gems.
    std::function<PageBase*()> createShop;
    std::function<void(PageBase* shop, int index)> highlightShopTab;
    std::function<void(PageBase* shop, int section)> showShopSection;

    // A unit or building of the player's side in the world, with the stats the shell gives it.
    struct UnitSpawn {
        int unitType;
        ember::Vec2 position;
        std::string name;
        std::string frameName;
        int level;
        double endTime;
        double remainingTime;
        int hp;
        int attack;
    };
    std::function<Movable*(HelloWorld*, const UnitSpawn&)> createUnit;

    // The map editor's scene in a mode (-5 the custom-map editor) and a map slot.
    std::function<ember::Scene*(int mode, int slot)> createEditorScene;

    // Ways out of a battle: the player's base (empty: the title page instead) and the raid
    // opponent search of "next match".
    std::function<ember::Scene*()> createBaseScene;
    std::function<ember::Node*()> createFindMatch;
    // Hero arenas: the way out of a finished arena to a new title page with its chapter selection.
    std::function<void()> leaveArenaToTitle;
    // Story sequences: the credits page after the last story, and the title page opened on
    // its world map at a stage (-1: the plain title page).
    std::function<ember::Node*()> createEndingCredit;
    std::function<ember::Node*(int stage)> createTitlePage;

    // The base hub of the lobby scene (stage -1), and its reload once the scene is built.
    std::function<ember::Node*()> createBaseHub;
    std::function<void(ember::Node* hub)> refreshBaseHub;

    // The tint of a unit level's badge, by 0-based level (the base hub's colours); empty: white.
    std::function<ember::Color3B(int level)> tierColor;
    static GameLinks& get();
    // The names of the links no layer has filled, in the order above.
    std::vector<std::string> emptyEntries() const;
};
