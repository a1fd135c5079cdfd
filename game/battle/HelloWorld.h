#pragma once

#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "ember/core/Geometry.h"
#include "ember/core/Vector.h"
#include "ember/scene/Layer.h"
#include "ember/scene/Sprite.h"
#include "game/battle/Movable.h"
#include "game/server/MultiplayBattle.h"
#include "game/server/MultiplayMessage.h"

namespace ember {
class DrawNode;
class EventListenerTouchAllAtOnce;
class Label;
class PointArray;
class Scene;
class SpriteBatchNode;
class TMXLayer;
class TMXTiledMap;
class Touch;
namespace ui {
class ImageView;
}
} // namespace ember

class EnemyBase;
class Fog;
class Movable;
struct CustomMap;
struct WorldHud;

// A tile column and row, or a tile-sized pair, as the world passes them around.
struct TilePoint {
    float x = 0.0f;
    float y = 0.0f;
    bool operator==(const TilePoint& other) const { return x == other.x && y == other.y; }
};

// The battle world: the tile map, every unit of one battle and the state the
// battle's parts share. Plain public fields, read and written across the battle.
class HelloWorld : public ember::Layer, public MultiplayBattle {
public:
    static constexpr float kTileSide = 50.0f;
    // The squared sight of every unit of a raid deck: an archer's.
    static constexpr int32_t kRaiderSightRangeSq = 150000;

    // The battle scene: backdrop, world and heads-up layer (built with the HUD, in game/hud).
    static ember::Scene* createScene(int stageIndex, int battleType, int multiplay);
    static HelloWorld* create();
    ~HelloWorld() override;
    bool init() override;
    void onKeyReleased(int, ember::Event*) override {}

    // Map loading and tile layers.
    void loadMap(int stage);
    // The stage's map could not be read: there is no battle, only the way back.
    bool mapUnreadable = false;
    static std::string mapFileFor(int battleType, int gameMode, int stage, int localBattleIndex, bool colosseum);
    bool loadMapFile(const std::string& file);
    // Whether the bundle holds a campaign stage's map: the stage lists offer no stage without one.
    static bool hasStageMap(int stage);
    void setupTileLayers(ember::TMXTiledMap* map);
    void buildFogGrid(bool placeInSight);
    void linkFogRings();
    void clearFogCells();
    ember::Vec2 tileToPosition(float x, float y) const;
    void setBlockedArea(const ember::Vec2& position, int width, int height, bool blocked);
    void buildWalkGrid();
    bool isTileBlockedOnMap(int x, int y) const;
    void setCoverOpacity(int opacity);
    void buildMinimap();
    void redrawMinimap();
    int fogIndexAt(const ember::Vec2& point) const;

    // Fog of war and the minimap's units.
    void updateFog();
    void applyFog();
    void redrawMinimapUnits();

    // Tiles and footprints.
    static TilePoint tileOfPoint(const ember::Vec2& point, const ember::Size& mapSizeInTiles);
    TilePoint tileAtPosition(const ember::Vec2& position) const;
    bool isWalkable(const TilePoint& tile) const;
    static bool isBlockerGid(uint32_t gid) { return gid / 2 == 24; }
    static bool isBlockedSoilGid(uint32_t gid);
    void setTileGidChecked(ember::TMXLayer* layer, uint32_t gid, const TilePoint& tile);
    void placeBuildingOnGrid(const ember::Vec2& corner, int width, int height, bool blocked, Movable* building);

    // Walkability and combat queries.
    bool isTileWalkable(const TilePoint& tile) const;
    bool isStandingAlone(Movable* unit) const;
    // Own units at rest closer than this are drawn as one figure.
    static constexpr float kCrowdedDistance = 16.0f;
    // The resting own unit nearest this idle one, closer than kCrowdedDistance, or null when this
    // one has an enemy in sight.
    Movable* crowdingUnit(Movable* unit);
    bool isPathBlocked(const ember::Vec2& from, const ember::Vec2& to) const;
    static int getTargetPriority(const Movable* unit);

    // Unit types and creation.
    EnemyBase* createUnit(int type, int side, bool isBuilding, const ember::Vec2& position, const std::string& name,
                          int scaleX, const std::string& frameName);
    static std::string getUnitFrameName(int type);
    // A tree of the map's neutral side on a tile, marked on the deco layer.
    static std::string randomTreeFrame();
    EnemyBase* plantTree(const ember::Vec2& position, const TilePoint& tile);
    static int getUnitSpeed(int type);
    static float getAttackRangeSq(int type);
    static int getAttackKind(int type);
    static float getSightRangeSq(int type);
    static float getAttackInterval(int type);
    static float getHitDelay(int type);
    static float getBuildTime(int type);
    void applyUnitLevel(Movable* unit, int level);
    void addUnit(Movable* unit, bool registerUnit);
    static bool canAttack(const Movable* attacker, const Movable* target);

    // Map setup.
    void setupMap(ember::TMXTiledMap* map);
    void createMarker(uint32_t gid, int x, int y);
    void createGate(int x, int y);
    // Support selection: 1.5 s after the setup the battle may offer reinforcements.
    void onBattleStart();

    // Saved battles: recreates the slot GameManager::savedBattleSlot in the world being set up.
    void loadSavedBattle();

    // Resources.
    void addGold(int amount);
    void addLumber(int amount);
    void addFoodCapacity(int amount);

    // Orders, targets and the world step.
    void moveGroup(const std::vector<Movable*>& units, const ember::Vec2& point);
    // Places for this many units around a point: the point first, then a spiral of open ground.
    std::vector<ember::Vec2> spreadAround(const ember::Vec2& point, size_t count) const;
    // The nearest of those places where no unit stands yet: a trained unit steps out there.
    ember::Vec2 freePlaceNear(const ember::Vec2& point) const;
    void attackMoveGroup(const std::vector<Movable*>& units, const ember::Vec2& point);
    void orderAttack(const std::vector<Movable*>& units, Movable* target);
    void moveUnitToPoint(Movable* unit, const ember::Vec2& point);
    void callForHelp(Movable* victim, Movable* attacker);
    void setCommandMode(int mode);
    void sendWorkerToMine(Movable* worker, Movable* mine);
    void sendWorkerToTree(Movable* worker, Movable* tree);
    void orderConstruction(Movable* worker, int type, int tileX, int tileY);

    // Economy: prices, training, building sites and the searches of the worker cycles.
    static int getGoldCost(int type);
    static int getLumberCost(int type);
    void trainUnit(int type);
    bool startBuilding(int type);
    void startPlacement(int type, const std::string& frameName);
    void updatePlacementGhost();
    // Tells the HUD where the outline is on the screen.
    void showPlacementGhostOnHud();
    // The lower left corner of the free ground nearest the builder, in view, that a building of
    // this footprint takes without covering a unit or a site being walked to; false when none.
    bool freeSpotNear(const Movable* builder, int width, int height, ember::Vec2& corner) const;
    EnemyBase* placeBuildingSite(int type, int tileX, int tileY, int width, int height, const std::string& frameName,
                                 int side, bool free);
    // A finished site becomes a working building; answers where its builder comes out.
    ember::Vec2 completeBuilding(Movable* building);
    // A unit trained in a network battle: announced now, created on both sides at the stamped frame.
    void queueTrainedUnit(int type, const ember::Vec2& at);
    int pendingTrainedFood() const;
    void sendWorkersToGather();
    void showBuildMenu();
    void showAdvancedBuildMenu();
    // Shows a frame on a unit, moving it out of the unit batch when the frame is on another sheet.
    void setUnitFrame(Movable* unit, const std::string& frameName);
    ember::Sprite* createUnitSprite(int type);
    ember::Sprite* createUnitIcon(int type);
    static bool isHeroType(int type) { return type > 46; }
    // Battle types 6 and 12: the hero arenas, by their limit of heroes on the field.
    static bool isHeroArena(int battleType) { return battleType == 6 || battleType == 12; }
    void addBuildingDecoration(Movable* building);
    EnemyBase* findNearestCastle(const ember::Vec2& point, bool enemySide);
    EnemyBase* findNearestDropOff(const ember::Vec2& point, bool enemySide);
    EnemyBase* findNearestFreeTree(const ember::Vec2& point, const UnitRefs& excluded);
    bool isTileTaken(int column, int row) const;
    void refuse(const std::string& key);
    void refuseCost(const std::string& key, int goldPrice, int lumberPrice, int food);
    void updateTargets(float dt);
    Movable* findTargetForOwnUnit(Movable* unit);
    Movable* findTargetForEnemy(Movable* enemy);
    void targetNearestOwnUnit(Movable* enemy);
    void damageArea(const ember::Vec2& centre, int radiusSq, int damage, bool hitPlayerSide, Movable* attacker);
    void onUnitDied(Movable* unit);
    // Protect-all stages are lost once no allied headquarters of the player's side stands.
    bool protectedBuildingStands() const;
    Movable* launchProjectile(const std::string& frameName, const std::string& impactFrame, const ember::Vec2& from,
                              const ember::Vec2& to, int damage, bool enemy, Movable* shooter, float flight,
                              float baseRotation, float delay);
    void onProjectileLanded(Movable* projectile);
    void healFirstNear(Movable* healer, const ember::Vec2& point, int amount);
    void healNear(Movable* healer, const ember::Vec2& point, int amount, int count);
    void shakeScreen(int count);
    void shakeScreenTwice() { shakeScreen(2); }
    void showDeath(Movable* unit);
    // Short visual effects by id; an id without a recipe (or whose frames the sheets
    // lack) shows nothing.
    void showEffect(int id, const ember::Vec2& point, float angle);
    void endBattle(bool won);
    // The selection, its radial menu, a building's outline and the disassemble button go:
    // nothing of the battle's own menus stays over what its end shows.
    void closeBattleMenus();
    // A PvP battle that ends with no winner: logs why, stops the world, and the HUD's box shows
    // the text of the language key.
    void endBattleWithoutResult(const char* why, const char* textKey);
    // An arena win: counts the clear and keeps (and uploads) a new best time over a minute.
    void recordArenaResult();
    void updateWorld(float dt);
    void spawnSupport();
    void updateFoodCapacity();
    // The turning ring under a unit of level 1 or more.
    void addLevelBadge(Movable* unit);
    void updateFoodLabel();
    // The HUD's food counter: "used/capacity".
    void showFood();
    void refreshOnScreenFlags();
    bool isNearScreen(const ember::Vec2& point) const;
    void runSecondTimer(float dt);
    void runHalfSecondTimers(float dt);
    void setPendingSupport(int kind) { pendingSupport = kind; }
    bool updateMissions();
    // A raid's end short of three stars: its result with the stars so far, once.
    void endRaid();
    bool isRaid() const;
    static constexpr float kRaidSeconds = 180.0f;
    void openScheduledGates();
    void releaseHunters();
    // A flock that crosses the screen once when the battle starts.
    void launchBirds();
    void updateHellEscalation(float dt);
    void admitReserveHero();
    // The first hero of a reserve walks onto the field: shown, filed anew by the next update.
    Movable* bringInReserveHero(ember::Vector<Movable*>& field, ember::Vector<Movable*>& reserve);
    // The minimap's frame of what the camera shows, and the visible world rectangle.
    void placeMinimapCameraRect();
    void scrollTo(ember::Vec2& position);
    // The camera position nearest to this one that shows nothing beyond the map.
    ember::Vec2 keptOnMap(const ember::Vec2& position) const;
    void placeDecoration(ember::Sprite* sprite);
    void tick(float dt);
    void tickLockstep(float dt);
    // Applies one due command; false (and a log line) when it is malformed or names
    // units, types or places that do not exist.
    bool applyOwnCommand(const MultiplayMessage& message);
    bool applyReceivedMessage(const MultiplayMessage& message);
    // An opponent's report that one of this side's units died: true when this world agrees it can
    // have (the killer stands in reach and the unit's hit points allow the blow).
    bool killClaimHolds(const Movable* victim, const Movable* killer) const;
    // An opponent's announcement of a unit it created ("9"): empty when this world agrees it can
    // have (its start units at its marks, or a unit one of its buildings trains, beside it, under
    // an id not announced before), else why not.
    std::string creationRefusal(int id, int type, const ember::Vec2& at, int frameStamp) const;
    void queueCommand(MultiplayMessage message);
    void pauseGame();
    void resumeGame();
    void scheduleTick();

    // Touch input on the map.
    void addListener();
    // The handlers of that listener, beside the layer's hooks of the same names.
    using ember::Layer::onTouchesBegan;
    using ember::Layer::onTouchesEnded;
    using ember::Layer::onTouchesMoved;
    void onTouchesBegan(const std::vector<ember::Touch*>& touches);
    void onTouchesMoved(const std::vector<ember::Touch*>& touches);
    void onTouchesEnded(const std::vector<ember::Touch*>& touches);
    ember::Vec2 screenToWorld(const ember::Vec2& screen) const;
    bool minimapContains(const ember::Vec2& screen) const;
    void scrollToMinimapPoint(const ember::Vec2& screen);

    // Map taps, selection and command modes.
    void onMapTap(const ember::Vec2& point);
    // The unit of the list drawn in front whose figure holds the world point; null when none.
    static Movable* frontUnitAt(const ember::Vector<Movable*>& units, const ember::Vec2& point);
    void sendDelayedMove(float dt);
    void selectUnit(Movable* unit);
    void clearSelection();
    // A unit that leaves the selection (it died, it went into a mine) takes its ring along and the
    // command menu follows what stays selected.
    void deselectUnit(Movable* unit);
    // Selecting a single worker stops it; a refresh for a unit that left the selection does not.
    void refreshCommandMenu(bool stopSelectedWorker = true);
    void selectAllUnits();
    void selectUnitsOnScreen();
    void selectUnitsInRect(ember::Rect rect);
    void onMoveButton();
    void onStopButton();
    void onAttackButton();
    void showTapMarker(const ember::Vec2& point, bool attack);
    void moveUnitTo(Movable* unit, const ember::Vec2& point);
    // The player's base: a unit taken out for the hub, the four arrows around the selected
    // building, and picking up and dropping a building being moved.
    void removeUnit(Movable* unit);
    void showMoveArrows(Movable* unit);
    bool pickUpBaseBuilding(const ember::Vec2& touch);
    // Ends a move of a base building: dropped at the outline when the spot is free, else back
    // where it stood with its tiles blocked again.
    void dropMovedBuilding();
    void cancelBuildingMove();
    // The outline, its buttons and the move's flags go.
    void endBuildingMove();
    void deployRaidDecks(const ember::Vec2& point);
    void pushPendingCommand(const MultiplayMessage& record) { pendingCommands.push_back(record); }
    std::string selectionIds() const;
    void showCampaignInfo();

    // Shutdown: drops what the battle holds so that nothing outlives it.
    void shutdownWorld();

    // Battle menu pause: a projectile on its way, which belongs to no side's list.
    bool isShotInFlight(ember::Node* node) const;
    // Missions: the panel's condition lines of the stage's mission kind.
    void showMissionPanel(int stage);
    void fillMissionLines(int farms, int barracks, int swordmen);
    // Felled trees: the stump fades out and the tile opens; a network peer reports its own fellings.
    void fellTree(Movable* tree, Movable* worker);
    void applyTreeFelled(int treeId, const MultiplayMessage& message);
    // Battle effects: the recipes of showEffect and the laser beam of hero skills.
    void showEffectAt(int id, const ember::Vec2& point);
    void showLaser(const ember::Vec2& from, const ember::Vec2& to);
    void showLightning(const ember::Vec2& point);
    void showBite(const ember::Vec2& point, const ember::Color3B& tint);
    void showHealing(const ember::Vec2& point);
    void showPurpleBalls(const ember::Vec2& point);
    void showSplash(const ember::Vec2& point);
    // Story talk box and tutorial hooks.
    void startStory(int index);
    void startTalk(const std::string& line, int mode, const std::string& speaker);
    void updateTalk(float dt);
    void endTalk();
    void removeTalkBox();
    // Brings the speaker into view and keeps the box, with its prompt, inside the view
    // between the story's bars.
    void keepTalkBoxInView();
    void runStoryAction(int sequence, int line);
    // The player did what the first stage's tutorial asks at fromStep: at that step it moves on
    // (and past every later step already done); before it, the action is kept for its step.
    // False when it did not move on.
    bool tutorialAction(int fromStep);
    void completeTutorialStep(int step);
    // A step that asks for a tap on a tree, or on the ground to attack, selects whom that tap
    // commands: an idle worker (not the one just sent to the mine), or the soldiers.
    void selectForTutorialStep(int step);
    void onTutorialBuildPressed();
    void onTutorialUnitSelected();
    void onTutorialWorkerSent(Movable* worker, bool toTree);
    void onTutorialBoxSelected();
    void onTutorialMoveOrder();
    void onTutorialAttackMove();
    void onTutorialBuildingComplete();
    void onTutorialTraining(int type);
    // Custom maps: reads GameManager::customMapText into the world once, then empties it.
    void parseCustomMap();
    void centreOnPlayerRecords(const CustomMap& map);

    // Steps of the tutorial, as bits, whose action the player did before the step came.
    uint32_t tutorialDoneAhead = 0;
    std::vector<MultiplayMessage> pendingCommands;
    ember::Vector<Movable*> movingUnits;
    ember::Size visibleSize;
    int frameCount = 0;
    int networkBattle = 0;
    bool lockstepStarted = false;
    bool fullSight = false;
    int difficulty = 0;
    ember::Vector<Movable*> newUnits;
    ember::Vector<Movable*> ownUnits;
    ember::Vector<Movable*> enemyUnits;
    ember::Vector<Movable*> neutralUnits;
    ember::Vector<Movable*> recruitableUnits;
    UnitRefs selectedUnits;
    ember::TMXTiledMap* tileMap = nullptr;
    float maxZoom = 1.0f;
    float minZoom = 1.0f;
    int secondTouchBeganDistance = 0;
    ember::Vec2 touchLastLocation;
    ember::Vec2 touchStartLocation;
    bool combatFrozen = false;
    ember::PointArray* supportPoints = nullptr;
    ember::PointArray* spawnPoints = nullptr;
    int stageIndex = 0;
    bool scrollLeft = false, scrollRight = false, scrollUp = false, scrollDown = false;
    float zoom = 2.0f;
    float unitScale = 0.5f;
    ember::Size mapSizeInTiles;
    ember::SpriteBatchNode* unitBatch = nullptr;
    ember::Node* unitNode = nullptr;
    ember::EventListenerTouchAllAtOnce* touchListener = nullptr;
    bool paused = false;
    ember::DrawNode* debugDraw = nullptr;
    ember::DrawNode* minimapBackground = nullptr;
    ember::DrawNode* minimapUnits = nullptr;
    ember::DrawNode* minimapTerrain = nullptr;
    ember::Size minimapSize{300.0f, 200.0f};
    ember::Size minimapDrawnSize;
    float minimapScale = 2.0f;
    float minimapTileSize = 0.0f;
    ember::Vec2 minimapOrigin{10.0f, 10.0f};
    // "miniMapBack", the framed box behind the minimap on the heads-up layer.
    ember::Node* minimapFrame = nullptr;
    ember::Vec2 minimapOffset;
    int commandMode = -1;
    WorldRef<EnemyBase> moveMarker;
    int missionType = 0;
    float elapsedTime = 0.0f;
    bool wonFlag = false;
    ember::Node* placementGhost = nullptr;
    bool touchMoved = false;
    bool tapPending = false;
    ember::Size placementFootprint;
    TilePoint placementTile;
    bool placementValid = false;
    std::vector<Fog*> fogCells;
    ember::TMXLayer* coverLayer = nullptr;
    ember::TMXLayer* decoLayer = nullptr;
    ember::TMXLayer* soilLayer = nullptr;
    TilePoint fogGridSize;
    int mapPixelSize[2] = {0, 0};
    int gold = 0, lumber = 0;
    int foodUsed = 0, foodCap = 0;
    // The part of foodCap that reinforcements brought for themselves (Movable::bringsOwnFood).
    int broughtFood = 0;
    bool minimapDragging = false;
    bool suppressBoxSelect = false;
    ember::Rect minimapCameraRect;
    ember::Rect visibleWorldRect;
    int goldEarned = 0, lumberEarned = 0, goldSpent = 0, lumberSpent = 0;
    int unitsTrained = 0;
    int enemiesKilled = 0;
    int pendingSupport = -1;
    bool fogDisabled = false;
    int starsAwarded = 0;
    bool movingBuilding = false;
    bool pickedUpThisGesture = false;
    ember::Node* moveArrows = nullptr;
    bool hadBuildingsAtStart = true;
    int gameSpeed = 1;
    int battleType = 0;
    bool battleEnded = false;
    int catchUpFrames = 0;
    // The opponent's kill reports this world did not agree with; the first few are logged.
    int refusedKillClaims = 0;
    // The opponent's announcements of new units this world did not agree with, counted likewise.
    int refusedCreations = 0;
    // The opponent's snaps of its units to far places, and felling workers placed far from
    // their trees, counted likewise.
    int refusedSnaps = 0;
    // Where the opponent's start worker and castle stand by the map's marks, and whether each
    // was announced (once each).
    struct OpponentStart {
        bool workerMarked = false, castleMarked = false;
        ember::Vec2 worker, castle;
        bool workerAnnounced = false, castleAnnounced = false;
    };
    OpponentStart opponentStart;
    // The ids the opponent announced its units with: it never numbers two alike.
    std::set<int> announcedEnemyIds;
    // The battle's heads-up layer, set by createScene (null without one).
    WorldHud* hud = nullptr;

    // Unit creation.
    int ownUnitCounter = 0;
    int enemyUnitCounter = 0;
    // Map setup.
    // Held as handles: an actor that dies leaves the story with the world.
    UnitRefs storyActors;
    ember::Vector<ember::Sprite*> blockers;
    int neutralCounter = 0;
    ember::Vector<Movable*> fieldHeroes;
    ember::Vector<Movable*> reserveHeroes;
    ember::Vector<Movable*> enemyFieldHeroes;
    bool storyRunning = false;
    // World update.
    float missionCheckMark = 0.0f;
    int gateCheckMark = 0;
    int clockSecond = 0;
    int gatePhase = -1;
    float secondTimer = 0.0f;
    float fogTimer = 0.0f;
    float minimapTimer = 0.0f;
    float unitDoubleTapTimer = 0.0f;
    bool coverTranslucent = false;
    float hellTimer = 0.0f;
    int hellLevel = 0;
    bool hellDone = false;
    float groundDoubleTapTimer = 0.0f;
    // Where the first tap of a ground double tap fell.
    ember::Vec2 lastGroundTap;
    // Map taps of network battles.
    bool attackMoveSent = false;
    std::string delayedMoveIds;
    ember::Vec2 delayedMovePoint;
    // Hero arenas, network enemy moves and the PvP link.
    ember::Vector<Movable*> enemyReserveHeroes;
    void setupHeroArena(int type);
    void updateHeroArena(float dt);
    void moveNetworkEnemies(const std::vector<Movable*>& units, const ember::Vec2& point);
    int getBattleFrame() const override { return frameCount; }
    bool runsLockstep() const override { return lockstepStarted && !battleEnded; }
    void endBattleOnLostLink() override;
    void endBattleOnBrokenRule() override;
    void createNetworkPlayerMarker(uint32_t gid, const ember::Vec2& p);
    // The frame the delayed network move was stamped with when its own copy was queued.
    int delayedMoveFrame = 0;
    // Story talk box.
    ember::ui::ImageView* talkBoxFrame = nullptr;
    ember::Sprite* talkBoxPointer = nullptr;
    ember::Label* talkTextLabel = nullptr;
    ember::Label* talkMeasureLabel = nullptr;
    std::string talkLine;
    std::string talkSpeaker;
    int talkTypedLength = 0;
    bool talkYelling = false;
    // Custom maps.
    int customMapWidth = 0;
    int customMapHeight = 0;

protected:
    HelloWorld() = default;
};
