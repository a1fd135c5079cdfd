// The way a player picks a stage on a chapter's stage list, on small dumps of the list as the
// game lays it out: a row tapped only when it stands whole in the list and nothing lies over it,
// the list dragged the way that brings the row in, whichever rows the list shows.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "game/shell/DumpedScreen.h"
#include "game/shell/StageListMove.h"

namespace {

constexpr float kListBottom = 97, kListTop = 1117, kRowHeight = 224, kRowPitch = 234;
const std::string kPopup = "/Scene#0/Title#1/stageSelect";

std::string node(const std::string& path, float x0, float y0, float x1, float y1, int rank, const std::string& extra) {
    char text[320];
    std::snprintf(text, sizeof text,
                  "{\"path\": \"%s\", \"box\": [%g, %g, %g, %g], \"touch\": true, \"touchRank\": %d%s}", path.c_str(),
                  x0, y0, x1, y1, rank, extra.c_str());
    return text;
}

// The list scrolled so that the first row's top stands `firstTop` high; rows from `open` on are locked.
// `over` is a control laid over the middle of the list, as a notice may be.
std::string listDump(float firstTop, int open = 12, bool over = false) {
    const std::string clip = ", \"clip\": [536, 97, 1836, 1117]";
    std::string nodes = node(kPopup + "/btnBlock", 0, 0, 2368, 1334, 40, ", \"modal\": true") + "," +
                        node(kPopup + "/btnClose", 1806, 1162, 1926, 1282, 39, "") + "," +
                        node(kPopup + "/sv", 536, kListBottom, 1836, kListTop, 38, ", \"list\": true");
    int rank = 37;
    for (int i = 0; i < 12; ++i) {
        const float top = firstTop - kRowPitch * static_cast<float>(i);
        const std::string row = kPopup + "/sv/Layout#0/btn" + std::to_string(i);
        if (i < open) nodes += "," + node(row, 566, top - kRowHeight, 1806, top, rank--, clip);
        // The video button at the row's right end takes a touch before the row.
        if (i < open) nodes += "," + node(row + "/Button#0", 1646, top - kRowHeight, 1806, top, rank--, clip);
    }
    if (over) nodes += "," + node(kPopup + "/notice/btnOk", 900, 500, 1500, 700, 0, "");
    return "{\"frame\": 1, \"texts\": [], \"screen\": {\"width\": 2368, \"height\": 1334}, \"nodes\": [" + nodes + "]}";
}

DumpedScreen screenOf(const std::string& json) {
    DumpedScreen screen;
    std::string error;
    EXPECT_TRUE(DumpedScreen::read(json, screen, error)) << error;
    return screen;
}

// The list as it opens (the first row at its top), and scrolled so that rows 4 to 7 stand whole.
const float kAtTop = kListTop, kScrolled = 1966.4f;

} // namespace

TEST(StageListMoveTest, TapsAWholeRowAndDragsTheListTowardOneOutOfSightOrCut) {
    enum class Want { TAP, UP, DOWN };
    struct Case {
        const char* what;
        float firstTop;
        int stage;
        Want want;
    } cases[] = {
        {"the first stage as the list opens", kAtTop, 0, Want::TAP},
        {"a row cut by the list's foot", kAtTop, 4, Want::UP},
        {"a row below the list's end", kAtTop, 7, Want::UP},
        // The first rows have left the screen: the list is still the list.
        {"a row in a list scrolled past its first rows", kScrolled, 5, Want::TAP},
        {"the last row of a scrolled list", kScrolled, 7, Want::TAP},
        {"a row below a scrolled list", kScrolled, 10, Want::UP},
        {"a row cut by the list's top", kScrolled, 3, Want::DOWN},
        {"a row above a scrolled list", kScrolled, 1, Want::DOWN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const DumpedScreen screen = screenOf(listDump(c.firstTop));
        const StageListMove move = StageListMove::toward(screen, c.stage);
        if (c.want == Want::TAP) {
            ASSERT_EQ(move.kind, StageListMove::Kind::TAP);
            const float top = c.firstTop - kRowPitch * static_cast<float>(c.stage);
            EXPECT_NEAR(move.y, top - kRowHeight / 2, 1.0f);
            // On the row, clear of its video button.
            EXPECT_GT(move.x, 566.0f);
            EXPECT_LT(move.x, 1646.0f);
            continue;
        }
        ASSERT_EQ(move.kind, StageListMove::Kind::DRAG);
        // The drag stays on the list, where the finger moves it.
        for (float y : {move.y, move.toY}) {
            EXPECT_GT(y, kListBottom);
            EXPECT_LT(y, kListTop);
        }
        EXPECT_GT(move.x, 566.0f);
        EXPECT_LT(move.x, 1646.0f);
        if (c.want == Want::UP)
            EXPECT_GT(move.toY - move.y, kRowHeight / 2);
        else
            EXPECT_LT(move.toY - move.y, -kRowHeight / 2);
    }
}

TEST(StageListMoveTest, TapsNoRowUnderAnotherControlOrLockedOrWhereNoListShows) {
    // A notice over the row's middle would take the tap.
    EXPECT_NE(StageListMove::toward(screenOf(listDump(kAtTop, 12, true)), 2).kind, StageListMove::Kind::TAP);
    // A locked row takes no touch: it is looked for below, never tapped.
    EXPECT_NE(StageListMove::toward(screenOf(listDump(kAtTop, 2)), 2).kind, StageListMove::Kind::TAP);
    const std::string menu =
        "{\"frame\": 1, \"texts\": [], \"screen\": {\"width\": 2368, \"height\": 1334}, \"nodes\": [" +
        node("/Scene#0/Title#1/titleLayer/btnPlay", 1540, 695, 2260, 905, 0, "") + "]}";
    EXPECT_EQ(StageListMove::toward(screenOf(menu), 0).kind, StageListMove::Kind::NONE);
    EXPECT_TRUE(StageListMove::rows(screenOf(menu)).empty());
}
