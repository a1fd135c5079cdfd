#pragma once

#include "game/shell/PageBase.h"

// The main menu page: its background, the world map at the selected campaign stage and the
// button that starts that stage.
class Title : public PageBase {
public:
    static Title* create();
    ~Title() override;

    bool init() override;
    // Opens the world map at a campaign stage, which becomes the selected one.
    void showWorldMap(int stage);
    // The chapter of the selected stage, shown on the world map.
    void showChapterSelect();
    // Starts the battle of the selected stage.
    void tryPlaySelectedStage();

    static constexpr int kLastCampaignStage = 11;

    int selectedStage = 0;
    bool starting = false;

private:
    Title() = default;
};
