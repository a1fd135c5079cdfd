#pragma once

#include <functional>
#include <string>

// What the shop's building tab asks of the base hub, which lives in a layer above the pages:
// the hub fills these when it opens. An empty link logs and answers nothing (0, "" or false),
// so a shop opened outside the base shows its building offers disabled.
struct ShopHub {
    std::function<std::string(int kind)> kindName;
    std::function<std::string(int kind)> kindFrame;
    std::function<int(int kind)> kindType;
    std::function<int(int kind)> countOfKind;
    std::function<int(int kind)> limitOfKind;
    std::function<int(int kind)> goldPrice;
    std::function<int(int kind)> lumberPrice;
    std::function<bool()> hasFreeWorker;
    std::function<void()> showNotEnoughWorker;
    // The world starts placing a building of the type; the hub's placement state becomes 2
    // with the kind, and it charges the prices when the player confirms.
    std::function<void(int kind, int type)> beginPlacement;

    static ShopHub& get();

    std::string nameOf(int kind) const;
    std::string frameOf(int kind) const;
    int typeOf(int kind) const;
    int count(int kind) const;
    int limit(int kind) const;
    int gold(int kind) const;
    int lumber(int kind) const;
    bool freeWorker() const;
    void notEnoughWorker() const;
    void place(int kind, int type) const;
};
