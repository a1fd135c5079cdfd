/*
 * Holds the addresses the menu opens and works out the address of a stage's tutorial video from
 * its number.
 */
#include "game/pages/MenuLinks.h"

#include <map>

// These strings are built during static initialisation, so static initialisers in other source
// files must not read them.
const std::string MenuLinks::communityLink = "https://community.skirmora.example/";
const std::string MenuLinks::communityInvitationLink = "https://community.skirmora.example/invite";
const std::string MenuLinks::communityChannelLink = "https://community.skirmora.example/channel";
const std::string MenuLinks::socialPageLink = "https://social.skirmora.example/";
const std::string MenuLinks::videoChannelLink = "https://video.skirmora.example/";
const std::string MenuLinks::storePageLink = "https://store.skirmora.example/skirmora";
const std::string MenuLinks::privacyPolicyLink = "https://skirmora.example/privacy";

std::string MenuLinks::stageVideoLink(int stage) {
    // Built once, on the first call. Stage 16 is in the list and gets an address ending in 16;
    // stage 10 is not and yields an empty string.
    static const std::map<int, std::string> links = [] {
        std::map<int, std::string> table;
        for (int stage : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 16, 19, 20, 22, 23, 24, 25})
            table[stage] = "https://video.skirmora.example/stage/" + std::to_string(stage);
        return table;
    }();
    const auto found = links.find(stage);
    return found == links.end() ? std::string() : found->second;
}
