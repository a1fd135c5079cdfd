/*
 * Creates the one GameManager on first use and serves the path finding and walk grid that go
 * through it. The path finder comes from a GameLinks entry read once, in the constructor, so that
 * link must be filled before the first getInstance(). Without it findPath gives no points and
 * setGridCell updates only walkGrid.
 */
#include "game/shell/GameManager.h"

#include <cmath>
#include <cstdlib>

#include "ember/director/Director.h"
#include "ember/scene/PointArray.h"
#include "game/shell/GameLinks.h"
#include "game/shell/PathFinder.h"
#include "game/shell/ServerClock.h"

GameLinks& GameLinks::get() {
    static GameLinks links;
    return links;
}

GameManager* GameManager::getInstance() {
    static GameManager* instance = nullptr;
    if (!instance) {
        instance = new GameManager();
        // Runs after the pointer is set, so a getInstance() from here on finds this object; one
        // made inside the constructor would start a second construction.
        instance->initSounds();
    }
    return instance;
}

GameManager::GameManager() {
    if (GameLinks::get().createPathFinder) pathFinder = GameLinks::get().createPathFinder();
    if (pathFinder) addChild(pathFinder);
    screenSize = ember::Director::getInstance()->getVisibleSize();
}

GameManager::~GameManager() = default;

// -1 means the time is unknown, so test for it before doing arithmetic.
int64_t GameManager::getServerTime() const { return _serverClock ? _serverClock->getServerTime() : -1; }

ember::PointArray* GameManager::findPath(const ember::Vec2& from, const ember::Vec2& to) {
    std::vector<PathFinder::Cell> cells;
    if (pathFinder)
        cells = pathFinder->findPathBetween(static_cast<int>(from.x), static_cast<int>(from.y), static_cast<int>(to.x),
                                            static_cast<int>(to.y));
    ember::PointArray* points = ember::PointArray::create(cells.size());
    // A path of one cell also comes back without points.
    if (!points || cells.size() <= 1) return points;
    // Added last to first, the reverse of the path finder's order.
    for (auto it = cells.rbegin(); it != cells.rend(); ++it)
        points->addControlPoint(ember::Vec2(static_cast<float>(it->column), static_cast<float>(it->row)));
    return points;
}

void GameManager::setGridCell(int column, int row, int value) {
    // The grid holds 100 x 100 tiles whatever the map says.
    if (column < 0 || row < 0 || column >= kGridSide || row >= kGridSide) return;
    if (static_cast<float>(column) >= mapSize.width || static_cast<float>(row) >= mapSize.height) return;
    walkGrid[column][row] = static_cast<int8_t>(value);
    // Values of 0 or less cost 1, and 1 or more cost 4.
    if (pathFinder) pathFinder->setCellCost(column, row, value < 1 ? 1 : 4);
}

void GameManager::exitGame() {
    ember::Director::getInstance()->end();
    std::exit(0);
}
