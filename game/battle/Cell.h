#pragma once

// One tile of the path finder's grid: its place, the walk data the map sets,
// and the per-search route data that every search resets.
class Cell final {
public:
    Cell(int x, int y) : _x(x), _y(y) {}
    virtual ~Cell() = default;

    virtual int getX() const { return _x; }
    virtual void setX(int x) { _x = x; }
    virtual int getY() const { return _y; }
    virtual void setY(int y) { _y = y; }
    virtual int getParentX() const { return _parentX; }
    virtual void setParentX(int x) { _parentX = x; }
    virtual int getParentY() const { return _parentY; }
    virtual void setParentY(int y) { _parentY = y; }
    virtual bool isOpened() const { return _opened; }
    virtual void setOpened(bool opened) { _opened = opened; }
    virtual float getPathCost() const { return _pathCost; }
    virtual void setPathCost(float cost) { _pathCost = cost; }
    virtual bool isWalkable() const { return _walkable; }
    virtual void setWalkable(bool walkable) { _walkable = walkable; }

    // Factor on every step into the cell: 1 open ground, 4 blocked.
    int terrainCost = 1;

private:
    int _x;
    int _y;
    int _parentX = -1;
    int _parentY = -1;
    bool _opened = false;
    float _pathCost = 0.0f;
    bool _walkable = true;
};
