/*
 * Turns one JSON dump of the game's node tree into a small picture of the screen: the popup layers
 * over it, the controls a finger can reach and whether a battle runs. read() goes through the
 * nodes for the covers before it collects controls, since a control counts only if no cover takes
 * its touch first. The queries answer from that state, and closedLayers() and putAway() compare
 * two such screens by their shortened paths.
 */
#include "game/shell/DumpedScreen.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <map>
#include <set>

namespace {

// The smallest part of a control on the screen that a finger aims at, design points.
constexpr float kSmallestTarget = 8.0f;

// "/Scene#0/Title#1/heroPage" as "Title/heroPage": an unnamed node's index among its siblings
// moves when a sibling goes, its class stays.
std::string plainPath(const std::string& path) {
    std::string out;
    size_t at = path.compare(0, 1, "/") == 0 ? 1 : 0;
    bool first = true;
    while (at < path.size()) {
        size_t end = path.find('/', at);
        if (end == std::string::npos) end = path.size();
        std::string segment = path.substr(at, end - at);
        const size_t hash = segment.find('#');
        if (hash != std::string::npos) segment.resize(hash);
        // Only a leading Scene is dropped, so the root node itself becomes an empty path, while a
        // Scene further down stays.
        if (!(first && segment == "Scene")) out += (out.empty() ? "" : "/") + segment;
        first = false;
        at = end + 1;
    }
    return out;
}

float number(const rapidjson::Value& value, const char* key, float otherwise) {
    if (!value.IsObject() || !value.HasMember(key) || !value[key].IsNumber()) return otherwise;
    return value[key].GetFloat();
}

// A node's place in the touch order; one without a place comes after every other.
int touchRank(const rapidjson::Value& node) {
    return node.HasMember("touchRank") && node["touchRank"].IsInt() ? node["touchRank"].GetInt() : INT_MAX;
}

bool flag(const rapidjson::Value& node, const char* key) {
    return node.HasMember(key) && node[key].IsBool() && node[key].GetBool();
}

bool boxOf(const rapidjson::Value& value, float box[4]) {
    if (!value.IsArray() || value.Size() != 4) return false;
    for (int i = 0; i < 4; ++i) {
        if (!value[i].IsNumber()) return false;
        box[i] = value[i].GetFloat();
    }
    return true;
}

// The dump's text without its frame number.
size_t signatureOf(const std::string& json) {
    // Cuts from the key up to the next comma or brace, so two dumps that differ only in their
    // frame number hash alike: {"frame":12,"a":1} is hashed as {,"a":1}.
    const size_t key = json.find("\"frame\"");
    if (key == std::string::npos) return std::hash<std::string>()(json);
    const size_t end = json.find_first_of(",}", key);
    return std::hash<std::string>()(json.substr(0, key) + json.substr(end == std::string::npos ? json.size() : end));
}

bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Matches on the slash after the name, so it needs a cover's full path; a layerName() has lost the
// part that follows.
bool isHomeLayer(const std::string& layer) {
    for (const char* home : {"/exitPopup/", "HudLayer/menu/", "EditorHud/editMenu/"})
        if (layer.find(home) != std::string::npos) return true;
    return false;
}

// A talk, an open result or a popup holds the battle up. Where their keys are absent they don't
// count, but the world must be there.
bool battleRunsIn(const rapidjson::Value& battle) {
    if (!battle.IsObject() || !battle.HasMember("world") || !battle["world"].IsObject()) return false;
    const rapidjson::Value& world = battle["world"];
    if (flag(world, "paused") || flag(world, "frozen")) return false;
    if (battle.HasMember("talk") && !battle["talk"].IsNull()) return false;
    if (battle.HasMember("result") && battle["result"].IsObject() && flag(battle["result"], "open")) return false;
    const bool popups = battle.HasMember("hud") && battle["hud"].IsObject() && battle["hud"].HasMember("popups") &&
                        battle["hud"]["popups"].IsArray() && !battle["hud"]["popups"].Empty();
    return !popups;
}

} // namespace

bool DumpedScreen::read(const std::string& json, DumpedScreen& screen, std::string& error) {
    rapidjson::Document dump;
    dump.Parse(json.c_str());
    if (dump.HasParseError() || !dump.IsObject() || !dump.HasMember("frame") || !dump.HasMember("nodes") ||
        !dump["nodes"].IsArray() || !dump.HasMember("screen")) {
        error = "not a session dump with its nodes";
        return false;
    }
    // Reset only after the checks, so a failed read leaves the caller's screen as it was.
    screen = DumpedScreen();
    // A missing size reads as 0, and then no control survives the trimming to the screen below.
    screen._width = number(dump["screen"], "width", 0);
    screen._height = number(dump["screen"], "height", 0);
    screen._signature = signatureOf(json);
    struct Cover {
        float globalZ, z;
        std::string path;
    };
    std::vector<Cover> covers;
    int topRank = INT_MAX;
    bool menu = false, homeShown = false;
    const rapidjson::Value& nodes = dump["nodes"];
    for (const rapidjson::Value& node : nodes.GetArray()) {
        if (!node.IsObject() || !node.HasMember("path") || !node["path"].IsString()) continue;
        const std::string path = plainPath(node["path"].GetString());
        if (screen._page.empty()) screen._page = path.substr(0, path.find('/'));
        screen._transition = screen._transition || path.compare(0, 10, "Transition") == 0;
        menu = menu || path.find("/titleLayer/") != std::string::npos;
        // A menu whose cover misses the screen's bands covers no layer, yet it is the way out.
        homeShown = homeShown || isHomeLayer(path);
        if (endsWith(path, "/lblInstanceMessage") || endsWith(path, "/lblMessage")) ++screen._messages;
        // A page's "Loading..." box stands over it while it waits, no layer of its own.
        if (!flag(node, "modal") || endsWith(path, "/btnIndicator")) continue;
        covers.push_back({number(node, "globalZ", 0), number(node, "z", 0), path});
        // The lowest rank among the covers: a lower rank gets the touch first, so whatever ranks
        // higher lies beneath a cover. Without covers it stays INT_MAX and nothing is shut out.
        topRank = std::min(topRank, touchRank(node));
    }
    // Sorted bottom to top, so the last layer is the one in front; covers with equal z keep the
    // dump's order.
    std::stable_sort(covers.begin(), covers.end(), [](const Cover& a, const Cover& b) {
        return a.globalZ != b.globalZ ? a.globalZ < b.globalZ : a.z < b.z;
    });
    // A popup with two covers (a backdrop and a dimmer) is one layer.
    screen._covers = covers.size();
    // Only the first cover of each parent is kept, with its full path, while _covers still counts
    // both; putAway() relies on that count.
    std::set<std::string> named;
    for (const Cover& cover : covers)
        if (named.insert(layerName(cover.path)).second) screen._layers.push_back(cover.path);
    // With a layer open only the top one decides; the title or a home menu seen elsewhere counts
    // only when nothing covers the page.
    screen._home = screen._layers.empty() ? menu || homeShown : isHomeLayer(screen._layers.back());
    if (!screen._layers.empty()) {
        const std::string top = layerName(screen._layers.back()) + "/";
        for (const rapidjson::Value& node : nodes.GetArray()) {
            if (!node.IsObject() || !node.HasMember("path") || !node["path"].IsString()) continue;
            const std::string path = plainPath(node["path"].GetString());
            const bool ofTop = path.compare(0, top.size(), top) == 0;
            if ((ofTop && flag(node, "moving")) || endsWith(path, "/btnIndicator")) screen._topMoves = true;
        }
    }
    if (dump.HasMember("battle")) {
        const rapidjson::Value& battle = dump["battle"];
        screen._battleRuns = screen._layers.empty() && battleRunsIn(battle);
        if (screen._battleRuns) screen._battleClock = number(battle["world"], "elapsedTime", 0);
    }

    for (const rapidjson::Value& node : nodes.GetArray()) {
        if (!node.IsObject() || !flag(node, "touch") || !node.HasMember("path") || !node["path"].IsString()) continue;
        // The cover with the lowest rank equals topRank and so is not skipped here; it can enter
        // the list, marked as a cover.
        if (touchRank(node) > topRank) continue;
        float box[4], clip[4];
        if (!node.HasMember("box") || !boxOf(node["box"], box)) continue;
        if (node.HasMember("clip") && boxOf(node["clip"], clip)) {
            // A clip that misses the box turns it inside out: x from 0 to 100 clipped to 120 to
            // 300 gives 120 to 100, a width of -20, which the size test below drops.
            box[0] = std::max(box[0], clip[0]), box[1] = std::max(box[1], clip[1]);
            box[2] = std::min(box[2], clip[2]), box[3] = std::min(box[3], clip[3]);
        }
        Control control;
        control.path = plainPath(node["path"].GetString());
        control.x0 = std::max(box[0], 0.0f), control.y0 = std::max(box[1], 0.0f);
        control.x1 = std::min(box[2], screen._width), control.y1 = std::min(box[3], screen._height);
        if (control.x1 - control.x0 < kSmallestTarget || control.y1 - control.y0 < kSmallestTarget) continue;
        control.cover = flag(node, "modal");
        control.scrolls = flag(node, "list");
        control.field = flag(node, "field");
        control.rank = touchRank(node);
        screen._controls.push_back(control);
    }
    return true;
}

bool DumpedScreen::offersControl() const {
    return std::any_of(_controls.begin(), _controls.end(), [](const Control& control) { return !control.cover; });
}

// Edges count as inside, and of overlapping controls the lowest rank wins, the earlier one on a
// tie. The answer can be a cover. The pointer leads into this screen's own list, so it must not
// outlive the screen or its next read().
const DumpedScreen::Control* DumpedScreen::controlAt(float x, float y) const {
    const Control* found = nullptr;
    for (const Control& control : _controls)
        if (x >= control.x0 && x <= control.x1 && y >= control.y0 && y <= control.y1 &&
            (!found || control.rank < found->rank))
            found = &control;
    return found;
}

std::string DumpedScreen::top() const { return _layers.empty() ? _page : layerName(_layers.back()); }

// Layers are matched by their cover's full path but returned by name: with "A/p/dim" and "A/q/dim"
// before and only "A/p/dim" after, it gives "A/q".
std::vector<std::string> DumpedScreen::closedLayers(const DumpedScreen& before, const DumpedScreen& after) {
    std::map<std::string, int> left;
    for (const std::string& layer : after._layers) ++left[layer];
    std::vector<std::string> closed;
    for (const std::string& layer : before._layers)
        if (left[layer]-- <= 0) closed.push_back(layerName(layer));
    return closed;
}

// A new layer rules it out at once; after that, fewer covers are enough. With covers not fewer and
// layers unchanged, the controls are counted off by path: {ok, ok, close} becoming {ok, ok} leaves
// close over and is true, while a new path, or nothing gone, is false.
bool DumpedScreen::putAway(const DumpedScreen& before, const DumpedScreen& after) {
    std::map<std::string, int> shown;
    for (const std::string& layer : before._layers) ++shown[layer];
    for (const std::string& layer : after._layers)
        if (shown[layer]-- <= 0) return false;
    if (after._covers < before._covers) return true;
    if (after._layers != before._layers) return false;
    std::multiset<std::string> left;
    for (const Control& control : before._controls) left.insert(control.path);
    for (const Control& control : after._controls) {
        const auto found = left.find(control.path);
        if (found == left.end()) return false;
        left.erase(found);
    }
    return !left.empty();
}

std::string DumpedScreen::layerName(const std::string& layer) {
    const size_t slash = layer.rfind('/');
    return slash == std::string::npos ? layer : layer.substr(0, slash);
}
