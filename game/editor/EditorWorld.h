#pragma once

#include <map>
#include <string>
#include <vector>

#include "ember/core/Geometry.h"
#include "ember/core/Value.h"
#include "ember/core/Vector.h"
#include "ember/scene/Layer.h"
#include "ember/scene/Sprite.h"
#include "ember/text-tilemap-particles/Label.h"
#include "game/battle/EnemyBase.h"
#include "game/editor/EditorBody.h"

namespace ember {
class DrawNode;
class EventListenerMouse;
class EventListenerTouchAllAtOnce;
class PointArray;
class Scene;
class TMXLayer;
class TMXTiledMap;
class Touch;
namespace ui {
class ImageView;
}
} // namespace ember

class EditorHud;

// The map editor's world layer: the template tile map, every unit and building placed on it,
// the minimap and the 70 x 70 editing grid whose cells hold the palette entry of each tile.
class EditorWorld : public ember::Layer {
public:
    static constexpr int kGridSide = 70;
    static constexpr int kPaletteCount = 29;
    static constexpr int kTileSize = 50;
    static constexpr int kTreeGid = 49;
    static constexpr int kBlockedGid = 48;
    // The minimap's trees, darker than the grass around them.
    static constexpr ember::Color4F kMinimapTree{0.10f, 0.30f, 0.12f, 1.0f};

    static ember::Scene* createScene(int stage, bool alternateLoad);
    static EditorWorld* create();
    ~EditorWorld() override;

    bool init() override;
    void addListener();
    void loadMap();
    void tagMapLayers(ember::TMXTiledMap* map);
    // Clamps the position in place, moves the layer there and refreshes the minimap's view.
    void setViewPosition(ember::Vec2& position);

    // Map setup and placement.
    void setupMap(ember::TMXTiledMap* map);
    EnemyBase* createUnit(int type, int side, bool isBuilding, const ember::Vec2& position, const std::string& name,
                          int scale, const std::string& frameName);
    EnemyBase* placeObjectAt(int paletteEntry, const ember::Vec2& tile);
    void createTree(const ember::Vec2& position);
    void placeBuildingOnGrid(const ember::Vec2& anchorCentre, int w, int h, bool block, EnemyBase* unit);
    ember::Vec2 tileAtPosition(const ember::Vec2& position) const;
    ember::Vec2 tileCentre(int x, int y) const;
    static std::string getUnitFrameName(int type);
    void drawMinimapUnits();
    void addFoodCapacity(int amount);
    void releaseQueuedUnits();
    void showBombEffect(EnemyBase* unit);

    // The custom-map text: the writer, and the reader of GameManager's pending text.
    std::string writeCustomMap() const;
    bool parseCustomMap();

    // The per-frame tick and the map operations it shares.
    void tick(float dt);
    void setCoverOpacity(int opacity);
    void setBlockedArea(const ember::Vec2& position, int w, int h, bool blocked);
    void buildWalkGrid();
    void drawMinimap();
    // The map's ground on the minimap, tile by tile in the colours its tiles are drawn in.
    void drawMinimapGround();
    static ember::Color4F groundColour(uint32_t stageGid, uint32_t soilGid);
    void pauseWorld();
    void resumeWorld();
    void finishMission(bool won);
    // Undoes finishMission once its result is closed: the story goes on where it stands.
    void resumeAfterMission();
    void unscheduleAll();
    void shutdown();
    // Tower bubbles rise and pop over open ground, one a frame.
    void popTowerBubble(float dt);
    ember::Vector<ember::Node*> bubbles;

    // Story play: the talk box over a speaker, the continue countdown and the story cast on the map.
    void startTalk(ember::Node* speaker, const std::string& text);
    void typeTalkText(float dt);
    void updateTalkAnchor(float dt);
    void endTalk();
    void startCountdown(int seconds);
    void tickCountdown(float dt);
    void placeStoryCast();
    ember::Node* storyCharacterAt(const ember::Vec2& screenPoint) const;
    // The first n whole characters of a UTF-8 text, and its length in characters.
    static std::string utf8Prefix(const std::string& text, int n);
    static int utf8Length(const std::string& text);

    // Touch input and the palette; the layer's hooks of the same names stay beside them.
    using ember::Layer::onTouchesBegan;
    using ember::Layer::onTouchesMoved;
    using ember::Layer::onTouchesEnded;
    using ember::Layer::onTouchesCancelled;
    void onTouchesBegan(const std::vector<ember::Touch*>& touches);
    void onTouchesMoved(const std::vector<ember::Touch*>& touches);
    void onTouchesEnded(const std::vector<ember::Touch*>& touches);
    void onTouchesCancelled(const std::vector<ember::Touch*>& touches);
    // The single-touch slots: the all-at-once listener does the work, so a touch is only taken.
    bool onTouchBegan(ember::Touch* touch, ember::Event* event) override;
    void onTouchMoved(ember::Touch* touch, ember::Event* event) override;
    void onTouchEnded(ember::Touch* touch, ember::Event* event) override;
    // Hooks for a world built on this one: each gives the first touch's GL point (zero for none).
    virtual ember::Vec2 onTouchesBeganHook(const std::vector<ember::Touch*>& touches);
    virtual ember::Vec2 onTouchesMovedHook(const std::vector<ember::Touch*>& touches);
    virtual ember::Vec2 onTouchesEndedHook(const std::vector<ember::Touch*>& touches);
    static int getPaletteUnitType(int entry);
    static std::string getUnitBaseName(int type);
    static ember::Sprite* createUnitIcon(int type);
    int getGridCell(const ember::Vec2& tile) const;
    void eraseAt(const ember::Vec2& tile);
    bool tileInGrid(const ember::Vec2& tile) const;
    // The rule of placing: a footprint of w x h tiles from its corner (x, y) lies inside the
    // grid, on no grid entry and on no blocked, tree or gate tile.
    bool footprintFree(int x, int y, int w, int h) const;
    // What the map holds under a world point: the first piece of the unit layer whose box holds
    // it. Shots, drops and debris come and go under the tools and are never picked.
    EnemyBase* pieceAt(const ember::Vec2& position) const;
    bool isOnMap(EnemyBase* unit) const;
    // The world point under a screen point.
    ember::Vec2 worldPoint(const ember::Vec2& screenPoint) const;

    ember::Size viewSize;
    int stageIndex = 0;
    ember::TMXTiledMap* tileMap = nullptr;
    float mapWidthTiles = 0.0f;
    float mapHeightTiles = 0.0f;
    int mapSizeInPoints[2] = {0, 0};
    ember::TMXLayer* decoLayer = nullptr;
    ember::TMXLayer* coverLayer = nullptr;
    ember::Node* unitLayer = nullptr;
    ember::Node* effectLayer = nullptr;
    ember::Vector<EnemyBase*> pendingUnits;
    ember::Vector<EnemyBase*> playerUnits;
    ember::Vector<EnemyBase*> enemyUnits;
    ember::Vector<EnemyBase*> neutralUnits;
    ember::Vector<EnemyBase*> outsiderUnits;
    ember::Vector<EnemyBase*> queuedUnits;
    ember::PointArray* queuedPoints = nullptr;
    ember::Vector<ember::Sprite*> blockerSprites;
    ember::Vector<ember::Sprite*> triggerSprites;
    ember::Vector<EnemyBase*> speakers;
    WorldRef<EnemyBase> hero;
    ember::EventListenerTouchAllAtOnce* touchListener = nullptr;
    ember::EventListenerMouse* mouseListener = nullptr;
    ember::DrawNode* selectionDrawNode = nullptr;
    EnemyBase* moveMarker = nullptr;
    ember::Vector<ember::Label*> floatingLabels;
    int floatingLabelCount = 10;
    ember::DrawNode* minimapBackground = nullptr;
    ember::DrawNode* minimapTerrain = nullptr;
    ember::DrawNode* minimapUnits = nullptr;
    ember::ui::ImageView* minimapFrame = nullptr;
    ember::Size minimapSize{300.0f, 200.0f};
    ember::Vec2 minimapPosition{10.0f, 10.0f};
    float minimapScale = 1.0f;
    float minimapTileSize = 0.0f;
    ember::Vec2 minimapOrigin;
    ember::Size minimapMapSize;
    ember::Rect minimapViewRect;
    ember::Rect visibleWorldRect;
    int gridWidth = kGridSide;
    int gridHeight = kGridSide;
    int editorGrid[kGridSide][kGridSide] = {};
    int foodUsed = 0;
    int foodCapacity = 0;
    float playClock = 0.0f;
    int playSeconds = 0;
    bool missionComplete = false;
    bool missionOver = false;
    int missionStats[6] = {};
    bool worldPaused = false;
    bool coverTranslucent = false;
    bool scrollLeft = false, scrollRight = false, scrollUp = false, scrollDown = false;
    float minimapCellInterval = 0.0f;
    float oneSecondTimer = 0.0f;
    float doubleClickTimer = 0.0f;
    bool frameParity = false;

    // Touch state.
    ember::Vec2 previousTouch;
    ember::Vec2 lastTouch;
    int touchCount = 0;
    bool pinching = false;
    int trackedTouchId = 0;
    int pinchDistance = 0;
    bool minimapDragging = false;
    bool minimapDragOnly = false;
    bool movingSelectedUnit = false;
    int movingGridEntry = 0;
    ember::Vec2 movingFromTile;
    ember::Vec2 lastPaintTile;

    // Story play state.
    bool talkActive = false;
    ember::Node* talkBox = nullptr;
    ember::Node* talkPointer = nullptr;
    ember::Label* talkLabel = nullptr;
    ember::Node* talkSpeaker = nullptr;
    std::string talkText;
    int talkShownChars = 0;
    float countdownSeconds = 0.0f;
    ember::Node* storyLayer = nullptr;

    // ---- Zoom, play-mode commands, bodies and shots, combat, hero record, weapon slots ----
    using Table = std::map<std::string, ember::ValueMap>;

    // The wheel zooms about the pointer; the view stays inside the map.
    static constexpr float kMaxViewScale = 2.0f;
    float viewScale = 1.0f;
    float minViewScale() const;
    void zoomAt(const ember::Vec2& screenPoint, float steps);

    // Play-mode commands (reached from the HUD's keys) and the building ghost.
    void enterMoveMode();
    void showBuildMenu();
    void showAdvancedBuildMenu();
    void onBuildAirportButton();
    void stopSelectedUnits();
    void orderSelectedUnits(const WorldRefs<EnemyBase>& units, const ember::Vec2& point);
    void showCommandMarker(const ember::Vec2& point, bool attack);
    void createPlacementGhost(int kind, int w, int h, const std::string& frameName);
    void updatePlacementGhost();
    void moveGhost(const ember::Vec2& finger);
    void endGhostGesture();
    void onModifierKey() {}
    void onKeyReleasedHook() {}
    ember::Node* placementGhost = nullptr;
    bool placementMoved = false;
    bool placementFree = false;
    ember::Size ghostSize;
    ember::Vec2 ghostTile;
    int commandMode = -1;
    WorldRefs<EnemyBase> selectedUnits;
    // The HUD's keys run only in this state, which nothing sets.
    int worldState = 0;

    // Bodies, shots and tile collision.
    static int getTileGidAt(const ember::Vec2& position, int layerTag, ember::TMXTiledMap* map);
    static ember::Rect intersectRects(const ember::Rect& a, const ember::Rect& b);
    bool removeShotIfBlocked(EditorBody* shot);
    // Takes a shot out of every shot list and off the map.
    void removeShot(ember::Node* shot);
    void moveStraightShots(float dt);
    void moveFallingShots(float dt);
    void moveGuidedUnits(float dt);
    void steerHomingShots(float dt);
    void collideWithTiles(EditorBody* body);
    void updateBodyOnTiles(EditorBody* body);
    float findFloorBelow(EditorBody* body);
    bool tileIsSolid(int column, int row) const;
    ember::Rect tileRect(int column, int row) const;
    ember::Vector<EditorBody*> bodies;
    ember::Vector<EditorBody*> tileBodies;
    ember::Vector<EditorBody*> straightShots;
    ember::Vector<EditorBody*> fallingShots;
    ember::Vector<EditorBody*> homingShots;
    ember::Vector<EditorBody*> guidedUnits;
    ember::Vector<EditorBody*> climbingUnits;

    // Combat checks and effects.
    void checkEnemyShots(float dt);
    void checkHeroShots();
    void checkDestructibleHits();
    void spawnPendingUnits();
    void targetNearestPlayerUnit(EnemyBase* enemy);
    void showEffect(int kind, const ember::Vec2& position, float angle);
    void showDamageNumber(int value, const ember::Vec2& position);
    static ember::Node* createNumberSprite(int value);
    ember::Label* showFloatingText(ember::Node* parent, const ember::Vec2& position, const std::string& text,
                                   float rise, float delay);
    void shake(int count);
    void endHitPause(float dt);
    void hitEnemy(EditorBody* enemy, int attack);
    void damagePlayerUnit(EditorBody* unit, int attack);
    void breakDestructible(EditorBody* object);
    void removePlayerUnit(EditorBody* unit);
    void removeDebris(ember::Node* node);
    void removeEnemyCallback(ember::Node* node);
    static int getUnitHitPoints(int type);
    static int getUnitSpeed(int type);
    static int getUnitAttack(int type);
    static int getUnitRangeSquared(int type);
    static float getUnitAttackInterval(int type);
    void forgetMover(EditorBody* body);
    ember::Vector<EditorBody*> heroShots;
    ember::Vector<EditorBody*> enemyShots;
    ember::Vector<EditorBody*> destructibles;
    ember::Vector<EditorBody*> killedEnemies;
    ember::Vector<EditorBody*> spawnerUnits;
    ember::Vector<ember::Node*> debrisPieces;
    ember::Vector<ember::Node*> fadingNodes;
    ember::Vector<ember::Node*> drops;
    int64_t score = 0;
    int damageBonusPercent = 0;
    WorldRef<EnemyBase> noKnockbackUnit;
    float glintClock = 0.0f;
    int floatingLabelNext = 0;

    // Story hero progression, equipment, items and loot.
    static int getHeroLevel(int hero);
    static void setHeroLevel(int hero, int level);
    static int getHeroExp(int hero);
    static void setHeroExp(int hero, int exp);
    static std::string getHeroWeapon(int hero);
    static void setHeroWeapon(int hero, const std::string& name);
    static std::string getHeroHelmet(int hero);
    static void setHeroHelmet(int hero, const std::string& name);
    static std::string getHeroShield(int hero);
    static void setHeroShield(int hero, const std::string& name);
    static std::string getHeroShoes(int hero);
    static void setHeroShoes(int hero, const std::string& name);
    static int getExpForNextLevel(int level);
    int getHeroMaxHealth(int hero) const;
    void addHeroExp(int hero, int amount);
    std::string getTierValue(const std::string& tier, const std::string& key) const;
    int getItemCategory(const std::string& item) const;
    std::string getItemValue(int category, const std::string& item, const std::string& key) const;
    std::string getItemProperty(const std::string& item, const std::string& key) const;
    int getItemPrice(int category, const std::string& item) const;
    std::string getItemSprite(int category, const std::string& item) const;
    std::string getDropItem(const std::string& unitName, int slot) const;
    void dropLoot(EditorBody* unit);
    void onEnemyKilled(EditorBody* enemy);
    void removeDrop(ember::Node* node);
    // Reads the drop, item and tier tables from the bundle.
    void loadStoryTables();
    Table dropTable;
    Table itemTables[5];
    Table tierTable;
    int killCount = 0;

    // Weapon slots.
    static constexpr int kWeaponSlots = 26;
    int getWeaponInSlot(int slot) const;
    void setWeaponInSlot(int slot, int weapon);
    int getBulletCount(int slot) const;
    void setBulletCount(int slot, int count);
    int getLoadedBulletCount(int slot) const;
    void setLoadedBulletCount(int slot, int count);
    static int getWeaponClipSize(int weapon);
    static int getWeaponReloadTicks(int weapon);
    void selectWeaponSlot(int slot);
    void clearWeaponSlots();
    int currentWeaponSlot = -1;
    int currentBullets = -1;
    int currentLoadedBullets = -1;
    int currentClipSize = 0;
    int currentReloadTicks = 0;
    bool weaponKeyHeld = false;
    ember::Node* aimMarker = nullptr;
    float fireCooldown = 0.0f;
    float fireInterval = 0.0f;
    // The story's fight at the goblin camp: a ledge with the hero, goblins and breakable
    // objects on it. The hero walks to a touch and throws its weapon at what is touched.
    void startStoryFight();
    // A touch of story play with nothing open; true when the fight took it.
    bool storyFightTouch(const ember::Vec2& screenPoint);
    void fireHeroShot(const ember::Vec2& target, EditorBody* aimed);
    void tickStoryFight(float dt);
    void endStoryFight(bool won);
    void showFightHint(bool shown);
    int fightKills() const;
    void clearStoryFight();
    EditorBody* storyHero = nullptr;
    ember::Vector<EditorBody*> fightEnemies;
    ember::Vector<EditorBody*> fightObjects;
    std::vector<ember::Vec2> fightLedgeTiles;
    ember::Node* fightLayer = nullptr;
    bool fightActive = false;
    bool fightWon = false;
    bool heroWalking = false;
    float heroWalkTargetX = 0.0f;
    int fightShotsFired = 0;
    int fightItemsPicked = 0;
    float fightEndDelay = 0.0f;
    // ---- end ----

private:
    EditorWorld() = default;
    EditorHud* hud() const;
    bool inMinimap(const ember::Vec2& location) const;
    void minimapJump(const ember::Vec2& location);
    void springBack();
    void sortPendingUnits();
    void paintAt(const ember::Vec2& screenPoint);
    void dropMovedUnit();
    void dropMovedBuilding(EnemyBase* moved);
    void removeFromSideLists(EnemyBase* unit);
    void markUnitLayer(int x, int y, int gid, const ember::Vec2& centre);
    void drawBirds();
};
