#include "game/battle/AStar.h"

#include <algorithm>
#include <cstddef>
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

int gridSteps(const Cell* cell) { return std::abs(searchGoalX - cell->getX()) + std::abs(searchGoalY - cell->getY()); }

// The key of a cell under the ordering of the mode; costs are those the cell holds now.
float keyOf(const Cell* cell, int mode) {
    switch (mode) {
        case 0:
            return cell->getPathCost();
        case 1:
            return static_cast<float>(gridSteps(cell));
        case 2:
            return squaredGoalDistance(cell);
        default:
            return cell->getPathCost() + squaredGoalDistance(cell);
    }
}

// The open list: a binary heap of cells with each slot's key beside it, the key being
// that of the search's ordering, so that "a ranks behind b" is a.key > b.key whatever the
// mode. Every step gives the heap that the standard library's algorithms give
// (std::push_heap, std::pop_heap, std::make_heap), ties included, so a search pops its
// cells in the order of the plain heap with a full rebuild after each improved route.
class OpenList {
public:
    OpenList(std::vector<int>& cells, std::vector<float>& keys) : _cells(cells), _keys(keys) { _cells.clear(); }

    bool empty() const { return _cells.empty(); }

    void push(int cell, float key) {
        _cells.push_back(cell);
        _keys.resize(_cells.size());
        siftUp(static_cast<ptrdiff_t>(_cells.size()) - 1, cell, key);
    }

    int pop() {
        const int top = _cells.front();
        const ptrdiff_t length = static_cast<ptrdiff_t>(_cells.size()) - 1;
        if (length > 0) siftDown(0, length, _cells.back(), _keys[length]);
        _cells.pop_back();
        _keys.pop_back();
        return top;
    }

    // The cell's route improved: its key (while it is in the list) and the rebuild.
    void improve(int cell, bool newKey, float key) {
        if (newKey) {
            auto at = std::find(_cells.begin(), _cells.end(), cell);
            if (at != _cells.end()) _keys[at - _cells.begin()] = key;
        }
        rebuild();
    }

private:
    void set(ptrdiff_t slot, int cell, float key) {
        _cells[slot] = cell;
        _keys[slot] = key;
    }

    void siftUp(ptrdiff_t hole, int cell, float key) {
        ptrdiff_t parent = (hole - 1) / 2;
        while (hole > 0 && _keys[parent] > key) {
            set(hole, _cells[parent], _keys[parent]);
            hole = parent;
            parent = (hole - 1) / 2;
        }
        set(hole, cell, key);
    }

    // The standard library's sift takes the hole down to a leaf along the better
    // children (the right one unless it ranks behind), then the value back up above
    // every element strictly behind it. Below a node whose subtrees are heaps those
    // elements grow along the way, so stopping at the first child strictly behind the
    // value leaves the same heap.
    void siftDown(ptrdiff_t hole, ptrdiff_t length, int cell, float key) {
        for (;;) {
            ptrdiff_t child;
            if (hole < (length - 1) / 2) {
                child = 2 * (hole + 1);
                if (_keys[child] > _keys[child - 1]) --child;
            } else if ((length & 1) == 0 && hole == (length - 2) / 2) {
                child = 2 * hole + 1;
            } else {
                break;
            }
            if (_keys[child] > key) break;
            set(hole, _cells[child], _keys[child]);
            hole = child;
        }
        set(hole, cell, key);
    }

    // std::make_heap sifts every parent from the last to the root; one strictly ahead
    // of both its children comes back where it was, so only the others are sifted.
    void rebuild() {
        const ptrdiff_t length = static_cast<ptrdiff_t>(_cells.size());
        if (length < 2) return;
        const float* keys = _keys.data();
        ptrdiff_t parent = (length - 2) / 2;
        if ((length & 1) == 0) {
            if (keys[2 * parent + 1] <= keys[parent]) siftDown(parent, length, _cells[parent], keys[parent]);
            --parent;
        }
        for (; parent >= 0; --parent)
            if (std::min(keys[2 * parent + 1], keys[2 * parent + 2]) <= keys[parent])
                siftDown(parent, length, _cells[parent], keys[parent]);
    }

    std::vector<int>& _cells;
    std::vector<float>& _keys;
};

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
    // Sized once per grid: a search allocates nothing.
    _open.clear();
    _open.reserve(cells.size());
    _openKeys.clear();
    _openKeys.reserve(cells.size());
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
    // Only a cost-bearing key changes when a route improves.
    const bool keysFollowCost = mode == 0 || mode == 3;
    OpenList open(_open, _openKeys);
    const int startIndex = start.first + start.second * cols;
    const int goalIndex = goal.first + goal.second * cols;
    ::Cell* startCell = cells[startIndex];
    startCell->setOpened(true);
    startCell->setPathCost(0.0f);
    open.push(startIndex, keyOf(startCell, mode));

    int expansions = 0;
    while (!open.empty()) {
        const int currentIndex = open.pop();
        if (currentIndex == goalIndex) break;
        if (expansions >= kMaxExpansions) break;
        ++expansions;

        ::Cell* current = cells[currentIndex];
        const int cx = current->getX(), cy = current->getY();
        const float currentCost = current->getPathCost();
        for (int k = 0; k < 8; ++k) {
            int nx = cx + neighbourOffsets[k][0];
            int ny = cy + neighbourOffsets[k][1];
            if (nx < 0 || nx >= cols || ny < 0 || ny >= rows) continue;
            const int index = nx + ny * cols;
            ::Cell* neighbour = cells[index];
            if (!neighbour->isWalkable()) continue;
            float cost = stepCosts[k] * static_cast<float>(neighbour->terrainCost) + currentCost;
            if (neighbour->isOpened()) {
                if (cost < neighbour->getPathCost()) {
                    neighbour->setPathCost(cost);
                    neighbour->setParentX(cx);
                    neighbour->setParentY(cy);
                    open.improve(index, keysFollowCost, keyOf(neighbour, mode));
                }
            } else {
                neighbour->setOpened(true);
                neighbour->setParentX(cx);
                neighbour->setParentY(cy);
                neighbour->setPathCost(cost);
                open.push(index, keyOf(neighbour, mode));
            }
        }
    }
    _open.clear();
    _openKeys.clear();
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
