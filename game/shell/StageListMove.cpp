/*
 * Turns a dump of the screen into the next single gesture toward playing a stage. The rows are
 * indexed first, then that map and the scrolling control decide between a tap, a drag and nothing.
 * No state is kept between calls, so a stage far from the visible rows takes several calls, each
 * on a fresh dump.
 */
#include "game/shell/StageListMove.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

bool onStageList(const std::string& path) { return path.find("stageSelect/") != std::string::npos; }

} // namespace

// The map points at the screen's own controls, so it must not outlive `screen`.
std::map<int, const DumpedScreen::Control*> StageListMove::rows(const DumpedScreen& screen) {
    std::map<int, const DumpedScreen::Control*> rows;
    for (const DumpedScreen::Control& control : screen.controls()) {
        const size_t slash = control.path.rfind('/');
        if (slash == std::string::npos || !onStageList(control.path) || control.path.compare(slash, 4, "/btn") != 0 ||
            slash + 4 >= control.path.size())
            continue;
        // A path ending in "stageSelect/btn12" leaves "12". Only one or two digits pass, which
        // keeps std::stoi from throwing; of two controls with the same number the later one stays.
        const std::string number = control.path.substr(slash + 4);
        if (number.size() <= 2 && number.find_first_not_of("0123456789") == std::string::npos)
            rows[std::stoi(number)] = &control;
    }
    return rows;
}

StageListMove StageListMove::toward(const DumpedScreen& screen, int stage) {
    StageListMove move;
    const std::map<int, const DumpedScreen::Control*> shown = rows(screen);
    const DumpedScreen::Control* list = nullptr;
    for (const DumpedScreen::Control& control : screen.controls())
        if (control.scrolls && onStageList(control.path)) list = &control;
    if (shown.empty() || !list) return move;
    // A row cut by the list's edge is shorter than a whole one.
    float rowHeight = 0;
    for (const auto& row : shown) rowHeight = std::max(rowHeight, row.second->y1 - row.second->y0);
    const auto found = shown.find(stage);
    if (found != shown.end()) {
        const DumpedScreen::Control& row = *found->second;
        move.x = (row.x0 + row.x1) / 2, move.y = (row.y0 + row.y1) / 2;
        // A row 100 points high needs 90 showing; a row that is covered at its middle falls
        // through to the drag.
        if (row.y1 - row.y0 >= 0.9f * rowHeight && screen.controlAt(move.x, move.y) == &row) {
            move.kind = Kind::TAP;
            return move;
        }
    }
    // The finger moves the rows with it: one further down the list comes up under a finger moving up.
    const float middle = (list->y0 + list->y1) / 2, pitch = rowHeight * 1.05f;
    // With rows 100 high, row 4 the last shown and stage 7 wanted, the rise is 3 * 105 + 50 = 365;
    // a list 400 high caps it at 320.
    float rise = 0;
    if (found != shown.end())
        rise = middle - move.y;
    else if (stage > shown.rbegin()->first)
        rise = static_cast<float>(stage - shown.rbegin()->first) * pitch + rowHeight / 2;
    else
        rise = -(static_cast<float>(shown.begin()->first - stage) * pitch + rowHeight / 2);
    // Within the list, so that the finger starts and ends on it.
    const float reach = (list->y1 - list->y0) * 0.8f;
    rise = std::max(-reach, std::min(reach, rise));
    // A covered row already at the list's middle would otherwise give a drag without travel.
    if (std::abs(rise) < rowHeight * 0.1f) rise = rise < 0 ? -rowHeight * 0.1f : rowHeight * 0.1f;
    move.kind = Kind::DRAG;
    move.x = move.toX = (list->x0 + list->x1) / 2;
    move.y = middle - rise / 2;
    move.toY = middle + rise / 2;
    return move;
}
