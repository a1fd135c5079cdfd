#pragma once

#include <string>
#include <vector>

#include "ember/core/Geometry.h"
#include "game/shell/PageBase.h"

namespace ember {
class Ref;
}

// The main menu's browser of the maps players uploaded: the recent, most-liked and
// most-trophies lists, each map a row, the most-liked one featured as the map of the week, and
// a battle on a map once it is downloaded. It polls the server client's state once a second.
class UploadedMaps : public PageBase {
public:
    static UploadedMaps* create();
    ~UploadedMaps() override;

    bool init() override;
    void poll(float dt);
    void buildList();

    void onRecentButton();
    void onLikeButton();
    void onTrophyButton();
    void onPlayButton(ember::Ref* sender);
    void onDeleteButton(ember::Ref* sender);

    // The fields of entry `index` of the list, or none when the list has no such entry or the
    // entry lacks the seven fields.
    static std::vector<std::string> entryFields(const std::string& list, int index);
    static constexpr size_t kEntryFields = 7;

    ember::Size visibleSize;
    std::string mapListText;
    // A list or a map was asked for and has not arrived.
    bool waiting = false;

private:
    UploadedMaps() = default;
    void requestList(int order);
    // The asked list or map did not come: the player reads so.
    void tellFailure();
    // The map id of the entry a button names; empty for a tag outside the list.
    std::string mapIdOf(ember::Ref* sender);
    // "No maps yet" in the middle of an empty list.
    static void showNoMapsWord(ember::Node* root, ember::Node* view, bool empty);
};
