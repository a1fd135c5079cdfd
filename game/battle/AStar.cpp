#include "game/battle/AStar.h"

#include <algorithm>
#include <cstdlib>

#include "ember/director/Director.h"

namespace {

// The goal of the running search, read by the orderings (one search at a time).
int searchGoalX = 0;
int searchGoalY = 0;

float squaredGoalDistance(const Cell* cell) {
    float dx = static_cast<float>(searchGoalX - cell->getX());
    float dy = static_cast<float>(searchGoalY - cell->getY());
    return dx * dx + dy * dy;
}

// Each returns true when a ranks behind b, so the heap yields the smallest key first.
bool byCost(const Cell* a, const Cell* b) { return a->getPathCost() > b->getPathCost(); }

bool byGridSteps(const Cell* a, const Cell* b) {
    int ka = std::abs(searchGoalX - a->getX()) + std::abs(searchGoalY - a->getY());
    int kb = std::abs(searchGoalX - b->getX()) + std::abs(searchGoalY - b->getY());
    return ka > kb;
}

bool byStraightLine(const Cell* a, const Cell* b) { return squaredGoalDistance(a) > squaredGoalDistance(b); }

bool byCostAndDistance(const Cell* a, const Cell* b) {
    return a->getPathCost() + squaredGoalDistance(a) > b->getPathCost() + squaredGoalDistance(b);
}

using Ordering = bool (*)(const Cell*, const Cell*);
constexpr Ordering kOrderings[4] = {byCost, byGridSteps, byStraightLine, byCostAndDistance};

} // namespace

AStar::AStar() = default;

AStar::~AStar() { freeCells(); }

AStar* AStar::create() {
    auto* finder = new AStar();
    if (!finder->init()) {
        delete finder;
        return nullptr;
    }
    finder->autorelease();
    return finder;
}

bool AStar::init() {
    if (!ember::Node::init()) return false;
    viewSize = ember::Director::getInstance()->getWinSize();
    buildCells();
    return true;
}

void AStar::freeCells() {
    path.clear();
    for (::Cell* cell : cells) delete cell;
    cells.clear();
}

void AStar::setGridSize(int newCols, int newRows) {
    freeCells();
    cols = std::max(newCols, 0);
    rows = std::max(newRows, 0);
    buildCells();
}

void AStar::buildCells() {
    freeCells();
    cells.resize(static_cast<size_t>(cols) * static_cast<size_t>(rows));
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x) cells[x + y * cols] = new ::Cell(x, y);
}

::Cell* AStar::getCell(int x, int y) const {
    if (x < 0 || x >= cols || y < 0 || y >= rows) return nullptr;
    return cells[x + y * cols];
}

void AStar::setCellCost(int col, int row, int value) {
    ::Cell* cell = getCell(col, row);
    if (!cell) return;
    if (value < 5) {
        cell->terrainCost = value;
        cell->setWalkable(value != 4);
    } else {
        cell->terrainCost = 1;
    }
}

void AStar::findPath(int mode) {
    searchGoalX = goal.first;
    searchGoalY = goal.second;
    if (start.first < 0 || start.first >= cols || start.second < 0 || start.second >= rows || goal.first < 0 ||
        goal.first >= cols || goal.second < 0 || goal.second >= rows) {
        // Nothing to search: no stale result either.
        path.clear();
        return;
    }
    for (::Cell* cell : cells) {
        cell->setOpened(false);
        cell->setPathCost(0.0f);
        cell->setParentX(-1);
        cell->setParentY(-1);
    }
    if (mode >= 0 && mode <= 3) search(mode);

    path.clear();
    ::Cell* startCell = cells[start.first + start.second * cols];
    ::Cell* current = cells[goal.first + goal.second * cols];
    // Parents form a tree rooted at the start, so the walk ends; the bound guards the
    // start cell itself, whose parent a later improvement may have set.
    size_t guard = cells.size();
    while (current != startCell && current->getParentX() != -1 && guard-- > 0) {
        path.push_front(current);
        current = cells[current->getParentX() + current->getParentY() * cols];
    }
    path.push_front(startCell);
}

void AStar::search(int mode) {
    Ordering ranksBehind = kOrderings[mode];
    std::vector<::Cell*> open;
    open.reserve(256);
    ::Cell* startCell = cells[start.first + start.second * cols];
    ::Cell* goalCell = cells[goal.first + goal.second * cols];
    startCell->setOpened(true);
    startCell->setPathCost(0.0f);
    open.push_back(startCell);

    int expansions = 0;
    while (!open.empty()) {
        std::pop_heap(open.begin(), open.end(), ranksBehind);
        ::Cell* current = open.back();
        open.pop_back();
        if (current == goalCell) break;
        if (expansions >= kMaxExpansions) break;
        ++expansions;

        for (int k = 0; k < 8; ++k) {
            int nx = current->getX() + neighbourOffsets[k][0];
            int ny = current->getY() + neighbourOffsets[k][1];
            if (nx < 0 || nx >= cols || ny < 0 || ny >= rows) continue;
            ::Cell* neighbour = cells[nx + ny * cols];
            if (!neighbour->isWalkable()) continue;
            float cost = stepCosts[k] * static_cast<float>(neighbour->terrainCost) + current->getPathCost();
            if (neighbour->isOpened()) {
                if (cost < neighbour->getPathCost()) {
                    neighbour->setPathCost(cost);
                    neighbour->setParentX(current->getX());
                    neighbour->setParentY(current->getY());
                    std::make_heap(open.begin(), open.end(), ranksBehind);
                }
            } else {
                neighbour->setOpened(true);
                neighbour->setParentX(current->getX());
                neighbour->setParentY(current->getY());
                neighbour->setPathCost(cost);
                open.push_back(neighbour);
                std::push_heap(open.begin(), open.end(), ranksBehind);
            }
        }
    }
}

std::vector<PathFinder::Cell> AStar::findPathBetween(int startX, int startY, int goalX, int goalY) {
    start = {startX, startY};
    goal = {goalX, goalY};
    findPath(3);
    std::vector<PathFinder::Cell> result;
    result.reserve(path.size());
    for (const ::Cell* cell : path) result.push_back({cell->getX(), cell->getY()});
    return result;
}
