// The editor scene, the world layer's fields and start-up, the template map, the minimap frame
// and the clamped view.
#include "game/editor/EditorWorld.h"

#include <cstdlib>

#include "ember/core/EventDispatcher.h"
#include "ember/core/EventListenerMouse.h"
#include "ember/core/EventMouse.h"
#include "ember/core/EventListenerTouch.h"
#include "ember/core/Log.h"
#include "ember/director/Director.h"
#include "ember/scene/DrawNode.h"
#include "ember/scene/PointArray.h"
#include "ember/scene/Scene.h"
#include "ember/scene/SpriteFrameCache.h"
#include "ember/text-tilemap-particles/Label.h"
#include "ember/text-tilemap-particles/TMXLayer.h"
#include "ember/text-tilemap-particles/TMXTiledMap.h"
#include "ember/widgets/ImageView.h"
#include "game/battle/EnemyBase.h"
#include "game/editor/EditorHud.h"
#include "game/shell/GameManager.h"
#include "game/shell/PathFinder.h"

namespace {

constexpr float kWideScreen = 0.5247377f;
constexpr float kMinimapSide = 400.0f;
constexpr int kCreditsMode = 2;

} // namespace

// Builds the grey ground, the world and the HUD above it, then loads the map. If the world or HUD
// fails, the caller still gets a scene, holding the grey layer alone. The second argument is not
// used.
ember::Scene* EditorWorld::createScene(int stage, bool) {
    GameManager* manager = GameManager::getInstance();
    // Key states live in GameManager and outlast a scene, so a key held on the page before would
    // otherwise still count as down here.
    for (bool& held : manager->keyHeld) held = false;
    auto* frames = ember::SpriteFrameCache::getInstance();
    for (const char* sheet : {"battleWorld.plist", "editor.plist", "story.plist"})
        if (!frames->isSpriteFramesWithFileLoaded(sheet)) frames->addSpriteFramesWithFile(sheet);

    ember::Scene* scene = ember::Scene::create();
    manager->stageIndex = stage;
    ember::LayerColor* grey = ember::LayerColor::create(ember::Color4B(156, 156, 156, 255));
    grey->setName("grayLayer");
    scene->addChild(grey);

    EditorWorld* world = EditorWorld::create();
    EditorHud* hud = EditorHud::create();
    if (!world || !hud) {
        ember::log("EditorWorld: the editor scene could not be built");
        return scene;
    }
    scene->addChild(world);
    world->stageIndex = stage;
    scene->addChild(hud, 10);
    // The HUD must be known to GameManager before loadMap runs, because loadMap asks for it
    // through hud() and hangs the minimap on it.
    manager->setEditorHud(hud);
    if (manager->gameMode == 0) world->addListener();
    // The world and its HUD share one tag.
    const int tag = std::rand() % 50;
    world->setTag(tag);
    hud->setTag(tag);
    hud->editorWorld = world;
    // The credits get the map as a background but neither touch listeners nor story cast.
    if (manager->gameMode == 2) {
        world->loadMap();
        hud->showCredits();
    } else {
        hud->addListener();
        world->loadMap();
        world->placeStoryCast();
    }
    return scene;
}

// Returns an autoreleased world, or null when init fails. The caller must add it to a parent to
// keep it.
EditorWorld* EditorWorld::create() {
    auto* world = new EditorWorld();
    if (!world->init()) {
        delete world;
        return nullptr;
    }
    world->autorelease();
    return world;
}

EditorWorld::~EditorWorld() {
    if (queuedPoints) queuedPoints->release();
    if (moveMarker) moveMarker->release();
    if (storyHero) storyHero->release();
}

bool EditorWorld::init() {
    viewSize = ember::Director::getInstance()->getWinSize();
    if (!Layer::init()) return false;
    playClock = 0.0f;
    playSeconds = 0;
    missionOver = missionComplete = worldPaused = false;

    // Units and effects share depth 10, so the order of adding decides: effects are drawn over
    // units. The map at 0 and its cover at 1 lie beneath, the selection drawing at 125 above.
    unitLayer = ember::Node::create();
    addChild(unitLayer, 10);
    effectLayer = ember::Node::create();
    addChild(effectLayer, 10);
    queuedPoints = ember::PointArray::create(100);
    // A point array is no child of a node, so the world holds its own reference until the
    // destructor gives it back.
    queuedPoints->retain();

    // These labels are made ahead and held by the vector alone, with no parent yet. Text of size
    // 30 at scale 0.4 is drawn as if at 12. A label that fails is left out, so the vector can be
    // shorter than floatingLabelCount.
    for (int i = 0; i < floatingLabelCount; ++i) {
        ember::Label* label = ember::Label::createWithSystemFont("YES!", "ari", 30);
        if (!label) continue;
        label->setScale(0.4f);
        label->setTextColor(ember::Color4B(78, 78, 78, 255));
        label->enableOutline(ember::Color4B::WHITE, 4);
        floatingLabels.pushBack(label);
    }

    selectionDrawNode = ember::DrawNode::create(2.0f);
    addChild(selectionDrawNode, 125);

    moveMarker = EnemyBase::create(0, 0, 0, "workerAxeStand0.png");
    moveMarker->setOpacity(0);
    moveMarker->isEnemy = false;
    moveMarker->untargetable = true;
    unitLayer->addChild(moveMarker, 110);

    GameManager::getInstance()->playSound(1);
    for (int y = 0; y < gridHeight; ++y)
        for (int x = 0; x < gridWidth; ++x) editorGrid[y][x] = 0;
    return true;
}

void EditorWorld::addListener() {
    ember::EventDispatcher* dispatcher = getEventDispatcher();
    touchListener = ember::EventListenerTouchAllAtOnce::create();
    touchListener->onTouchesBegan = [this](const std::vector<ember::Touch*>& t, ember::Event*) { onTouchesBegan(t); };
    touchListener->onTouchesMoved = [this](const std::vector<ember::Touch*>& t, ember::Event*) { onTouchesMoved(t); };
    touchListener->onTouchesEnded = [this](const std::vector<ember::Touch*>& t, ember::Event*) { onTouchesEnded(t); };
    touchListener->onTouchesCancelled = [this](const std::vector<ember::Touch*>& t, ember::Event*) {
        onTouchesCancelled(t);
    };
    // A listener of fixed priority is not tied to a node, and its callbacks capture this world.
    // Both pointers are kept so that shutdown can remove them.
    dispatcher->addEventListenerWithFixedPriority(touchListener, 1);
    // The host turns the mouse's button into touches; its wheel comes as a mouse event.
    mouseListener = ember::EventListenerMouse::create();
    // The wheel zooms where a tablet would pinch.
    mouseListener->onMouseScroll = [this](ember::EventMouse* event) {
        zoomAt(event->getLocation(), event->getScrollY());
    };
    dispatcher->addEventListenerWithFixedPriority(mouseListener, 1);
}

EditorHud* EditorWorld::hud() const { return GameManager::getInstance()->getEditorHud(); }

// Loads the template, sets it up, builds the minimap and finally puts the map on the layer and
// clamps the view. The map's size must be known first, since the path grid, the minimap scale and
// the clamping all derive from it. A failed load logs and leaves tileMap null.
void EditorWorld::loadMap() {
    tileMap = ember::TMXTiledMap::create("stage_70_templete.tmx");
    if (!tileMap) {
        ember::log("EditorWorld: the template map stage_70_templete.tmx could not be loaded");
        return;
    }
    mapWidthTiles = tileMap->getMapSize().width;
    mapHeightTiles = tileMap->getMapSize().height;
    // A map 70 tiles wide is 70 * 50 = 3500 points wide.
    mapSizeInPoints[0] = static_cast<int>(mapWidthTiles * kTileSize);
    mapSizeInPoints[1] = static_cast<int>(mapHeightTiles * kTileSize);
    GameManager* manager = GameManager::getInstance();
    if (manager->pathFinder)
        manager->pathFinder->setGridSize(static_cast<int>(mapWidthTiles), static_cast<int>(mapHeightTiles));
    tagMapLayers(tileMap);
    if (!tileMap->getLayer("unit") || !tileMap->getLayer("stage")) {
        ember::log("EditorWorld: the template map has no \"unit\" or no \"stage\" layer");
        tileMap = nullptr;
        return;
    }
    setupMap(tileMap);

    EditorHud* page = hud();
    minimapBackground = ember::DrawNode::create(2.0f);
    minimapTerrain = ember::DrawNode::create(2.0f);
    minimapUnits = ember::DrawNode::create(2.0f);
    // On the HUD the minimap stays still while the world layer scrolls; without a HUD it falls
    // back to the world itself.
    ember::Node* holder = page ? static_cast<ember::Node*>(page) : this;
    holder->addChild(minimapBackground, 100);
    holder->addChild(minimapTerrain, 101);
    holder->addChild(minimapUnits, 102);
    ember::logDebug("editor view width: %.0f", viewSize.width);
    minimapSize = ember::Size(kMinimapSide, kMinimapSide);
    // On a long screen the minimap moves in from the left edge: 1080 / 2160 = 0.5 gives 120, 1080
    // / 1920 = 0.5625 gives 20.
    minimapPosition = ember::Vec2(viewSize.height / viewSize.width < kWideScreen ? 120.0f : 20.0f, 20.0f);
    for (ember::DrawNode* node : {minimapBackground, minimapTerrain, minimapUnits}) node->setPosition(minimapPosition);

    minimapFrame = ember::ui::ImageView::create("miniMapBoard.png");
    if (minimapFrame) {
        minimapFrame->setName("imgMinimap");
        holder->addChild(minimapFrame, 99);
        minimapFrame->setScale9Enabled(true);
        minimapFrame->setContentSize(ember::Size(445.0f, 445.0f));
        minimapFrame->setAnchorPoint(ember::Vec2(0.0f, 0.0f));
        minimapFrame->setPosition(minimapPosition + ember::Vec2(-20.0f, -20.0f));
    }
    // The credits play no map: their minimap would be an empty grey box under the closing lines.
    if (manager->gameMode == 1 || manager->gameMode == kCreditsMode) {
        if (minimapFrame) minimapFrame->setVisible(false);
        for (ember::DrawNode* node : {minimapBackground, minimapTerrain, minimapUnits}) node->setVisible(false);
    }

    const float w = mapWidthTiles, h = mapHeightTiles;
    // Fits the map into the square by its longer side and centres the other. A map of 35 x 70
    // tiles gets the scale 400 / 3500, about 0.114, is drawn 200 x 400 and starts at x = 100. A
    // square map takes the second branch and fills the whole side.
    if (w / h < minimapSize.width / minimapSize.height) {
        minimapScale = kMinimapSide / (h * kTileSize);
        minimapOrigin = ember::Vec2(kMinimapSide / 2.0f - w * kTileSize * minimapScale / 2.0f, 0.0f);
        minimapMapSize = ember::Size(w * kMinimapSide / h, kMinimapSide);
    } else {
        minimapScale = kMinimapSide / (w * kTileSize);
        minimapOrigin = ember::Vec2(0.0f, kMinimapSide / 2.0f - h * kTileSize * minimapScale / 2.0f);
        minimapMapSize = ember::Size(kMinimapSide, h * kMinimapSide / w);
    }
    minimapTileSize = minimapScale * kTileSize;
    minimapBackground->drawSolidRect(ember::Vec2::ZERO, ember::Vec2(kMinimapSide, kMinimapSide),
                                     ember::Color4F(0.65f, 0.65f, 0.65f, 1.0f));
    drawMinimapGround();
    const ember::Vec2 p = getPosition();
    // The layer's position goes negative as the view moves right, hence the minus signs.
    // drawMinimap runs before setViewPosition, so the rectangle needs a value already.
    minimapViewRect = ember::Rect(minimapOrigin.x - p.x * minimapScale, minimapOrigin.y - p.y * minimapScale,
                                  minimapScale * viewSize.width, minimapScale * viewSize.height);
    drawMinimap();
    addChild(tileMap);
    // A local copy is passed because setViewPosition writes the clamped value back into its
    // argument.
    ember::Vec2 position = getPosition();
    setViewPosition(position);
}

void EditorWorld::tagMapLayers(ember::TMXTiledMap* map) {
    if (!map) return;
    const struct {
        const char* name;
        int tag;
    } tags[] = {{"unit", 1001}, {"stage", 1002}, {"stage_high", 1005}, {"deco", 1003}};
    // The tags let code find a layer by number instead of by name; a layer the map lacks is passed
    // over.
    for (const auto& entry : tags)
        if (ember::TMXLayer* layer = map->getLayer(entry.name)) layer->setTag(entry.tag);
    if (ember::TMXLayer* cover = map->getLayer("stage_cover")) {
        coverLayer = cover;
        // The cover moves from the map to this layer. Leaving the map drops the map's reference,
        // so one is held across the move and released once the new parent has its own.
        cover->retain();
        cover->removeFromParentAndCleanup(false);
        addChild(cover, 1);
        cover->release();
        cover->setPosition(cover->getPosition() + map->getPosition());
    }
}

void EditorWorld::setViewPosition(ember::Vec2& p) {
    const float w = mapWidthTiles * kTileSize * viewScale, h = mapHeightTiles * kTileSize * viewScale;
    // With a view 1920 wide and a map of 3500 points, x stays between -1580 and 0. The lower
    // bounds are tested last, so they win when the map is narrower than the view: at 1750 points x
    // becomes 170, and the map's right edge meets the view's. Upward, y may reach 600, which
    // leaves room below the map.
    if (p.x > 0.0f) p.x = 0.0f;
    if (p.y > 600.0f) p.y = 600.0f;
    if (p.y < viewSize.height - h) p.y = viewSize.height - h;
    if (p.x < viewSize.width - w) p.x = viewSize.width - w;
    setPosition(p);
    const float s = viewScale;
    // Dividing by the zoom turns layer offsets into map points. At scale 2, a position of -700
    // means the view starts at map point 350, and a view 1920 wide shows 960 points.
    minimapViewRect = ember::Rect(minimapOrigin.x - p.x / s * minimapScale, minimapOrigin.y - p.y / s * minimapScale,
                                  minimapScale * viewSize.width / s, minimapScale * viewSize.height / s);
    visibleWorldRect = ember::Rect(-p.x / s, -p.y / s, viewSize.width / s, viewSize.height / s);
    drawMinimapUnits();
}

// Takes the world apart in order: callbacks and listeners first, so nothing runs on a half-cleared
// world, then the lists, then the children. Pointers to removed nodes are set to null after that.
void EditorWorld::shutdown() {
    unscheduleAllCallbacks();
    ember::EventDispatcher* dispatcher = getEventDispatcher();
    if (touchListener) dispatcher->removeEventListener(touchListener);
    if (mouseListener) dispatcher->removeEventListener(mouseListener);
    touchListener = nullptr;
    mouseListener = nullptr;
    for (auto* list : {&pendingUnits, &playerUnits, &enemyUnits, &neutralUnits, &outsiderUnits, &queuedUnits})
        list->clear();
    for (auto* list : {&bodies, &tileBodies, &straightShots, &fallingShots, &homingShots, &guidedUnits, &climbingUnits,
                       &heroShots, &enemyShots, &destructibles, &killedEnemies, &spawnerUnits})
        list->clear();
    for (auto* list : {&debrisPieces, &fadingNodes, &drops}) list->clear();
    selectedUnits.clear();
    placementGhost = nullptr;
    aimMarker = nullptr;
    blockerSprites.clear();
    triggerSprites.clear();
    speakers.clear();
    floatingLabels.clear();
    hero = nullptr;
    removeAllChildrenWithCleanup(true);
    unitLayer = effectLayer = nullptr;
    tileMap = nullptr;
    decoLayer = coverLayer = nullptr;
    unscheduleAllCallbacks();
    stopAllActions();
    // From here on hud() returns null, so code that asks for the page must test it.
    GameManager::getInstance()->setEditorHud(nullptr);
}
