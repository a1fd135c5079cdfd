#pragma once

#include <string>

#include "game/shell/PageBase.h"

namespace ember {
class Ref;
namespace ui {
class ImageView;
}
} // namespace ember

// The first page: the studio logo, then the main menu. A device that has chosen no server
// and has no player name is first asked whether the player is new, and an existing player
// picks one of the two servers.
class Intro : public PageBase {
public:
    static Intro* create();

    bool init() override;
    void playStudioLogo();
    void goToTitle();
    void showUserSelect();
    void onNewUser(ember::Ref* sender);
    void onExistingUser(ember::Ref* sender);
    void showServerSelect();
    void onServerChosen(ember::Ref* sender);
    static void setTitleBackText(ember::ui::ImageView* titleBack, const std::string& key);

private:
    Intro() = default;

    ember::Size _windowSize;
};
