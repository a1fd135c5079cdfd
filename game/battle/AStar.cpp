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

// The open list keeps cell indices ordered by a key per cell: the key of the search's
// ordering, so that "a ranks behind b" is key[a] > key[b] whatever the mode. The heap
// steps below are the standard library's, comparison for comparison, so every search
// pops its cells in the order of the plain binary heap with a full rebuild.
struct RanksBehind {
    const float* keys;
    bool operator()(int a, int b) const { return keys[a] > keys[b]; }
};

// The standard library's sift of a heap node takes the hole down to a leaf along the
// better children, then the value back up above every element strictly behind it. Below
// a node whose subtrees are heaps those elements grow along the way, so stopping at the
// first child strictly behind the value leaves the same heap, move for move.
void adjustHeap(int* first, ptrdiff_t hole, ptrdiff_t length, int value, RanksBehind behind) {
    for (;;) {
        ptrdiff_t child;
        if (hole < (length - 1) / 2) {
            child = 2 * (hole + 1);
            if (behind(first[child], first[child - 1])) --child;
        } else if ((length & 1) == 0 && hole == (length - 2) / 2) {
            child = 2 * hole + 1;
        } else {
            break;
        }
        if (behind(first[child], value)) break;
        first[hole] = first[child];
        hole = child;
    }
    first[hole] = value;
}

// std::pop_heap then pop_back, with the shorter sift.
int popHeap(std::vector<int>& heap, RanksBehind behind) {
    const int top = heap.front();
    const ptrdiff_t length = static_cast<ptrdiff_t>(heap.size()) - 1;
    if (length > 0) adjustHeap(heap.data(), 0, length, heap.back(), behind);
    heap.pop_back();
    return top;
}

// The same result as rebuilding the whole heap. A node strictly ahead of the child its
// sift would descend to comes back where it was (its subtree is already a heap), so only
// the others run the sift.
void rebuildHeap(std::vector<int>& heap, RanksBehind behind) {
    const ptrdiff_t length = static_cast<ptrdiff_t>(heap.size());
    if (length < 2) return;
    int* first = heap.data();
    for (ptrdiff_t parent = (length - 2) / 2;; --parent) {
        ptrdiff_t child = 2 * (parent + 1);
        if (parent < (length - 1) / 2) {
            if (behind(first[child], first[child - 1])) --child;
        } else {
            child = 2 * parent + 1;
        }
        if (!behind(first[child], first[parent])) adjustHeap(first, parent, length, first[parent], behind);
        if (parent == 0) return;
    }
}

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
    _openKeys.assign(cells.size(), 0.0f);
    _open.clear();
    _open.reserve(cells.size());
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
    const RanksBehind ranksBehind{_openKeys.data()};
    // Only a cost-bearing key changes when a route improves.
    const bool keysFollowCost = mode == 0 || mode == 3;
    std::vector<int>& open = _open;
    open.clear();
    const int startIndex = start.first + start.second * cols;
    const int goalIndex = goal.first + goal.second * cols;
    ::Cell* startCell = cells[startIndex];
    startCell->setOpened(true);
    startCell->setPathCost(0.0f);
    _openKeys[startIndex] = keyOf(startCell, mode);
    open.push_back(startIndex);

    int expansions = 0;
    while (!open.empty()) {
        const int currentIndex = popHeap(open, ranksBehind);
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
                    if (keysFollowCost) _openKeys[index] = keyOf(neighbour, mode);
                    rebuildHeap(open, ranksBehind);
                }
            } else {
                neighbour->setOpened(true);
                neighbour->setParentX(cx);
                neighbour->setParentY(cy);
                neighbour->setPathCost(cost);
                _openKeys[index] = keyOf(neighbour, mode);
                open.push_back(index);
                std::push_heap(open.begin(), open.end(), ranksBehind);
            }
        }
    }
    open.clear();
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
