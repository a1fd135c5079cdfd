/*
 * Forwards the questions of the shop's building tab to the std::function links that the base hub
 * fills in the shared ShopHub. Answers go through ask, which logs and returns a fallback when a
 * link is empty. The two commands, notEnoughWorker and place, test their own link and otherwise do
 * nothing.
 */
#include "game/pages/ShopHub.h"

#include "ember/core/Log.h"

namespace {

// Calling an empty std::function throws, hence the test first. Result is deduced from the fallback
// alone, so the text links must pass std::string() and not a literal.
template <typename Result, typename Link, typename... Args>
Result ask(const Link& link, const char* name, Result empty, Args... args) {
    if (!link) {
        ember::log("ShopHub: %s is empty", name);
        return empty;
    }
    return link(args...);
}

} // namespace

ShopHub& ShopHub::get() {
    static ShopHub hub;
    return hub;
}

std::string ShopHub::nameOf(int kind) const { return ask(kindName, "kindName", std::string(), kind); }
std::string ShopHub::frameOf(int kind) const { return ask(kindFrame, "kindFrame", std::string(), kind); }
int ShopHub::typeOf(int kind) const { return ask(kindType, "kindType", 7, kind); }
int ShopHub::count(int kind) const { return ask(countOfKind, "countOfKind", 0, kind); }
// Without a hub nothing may be built: a limit of 0 disables the offer.
int ShopHub::limit(int kind) const { return ask(limitOfKind, "limitOfKind", 0, kind); }
int ShopHub::gold(int kind) const { return ask(goldPrice, "goldPrice", 0, kind); }
int ShopHub::lumber(int kind) const { return ask(lumberPrice, "lumberPrice", 0, kind); }
bool ShopHub::freeWorker() const { return ask(hasFreeWorker, "hasFreeWorker", false); }

void ShopHub::notEnoughWorker() const {
    if (!showNotEnoughWorker) {
        ember::log("ShopHub: showNotEnoughWorker is empty");
        return;
    }
    showNotEnoughWorker();
}

void ShopHub::place(int kind, int type) const {
    if (!beginPlacement) {
        ember::log("ShopHub: beginPlacement is empty");
        return;
    }
    beginPlacement(kind, type);
}
