#pragma once

#include <string>

// The outside links the main menu opens: settings of the build, one place to change them.
struct MenuLinks {
    static const std::string communityLink;
    static const std::string communityInvitationLink;
    static const std::string communityChannelLink;
    static const std::string socialPageLink;
    static const std::string videoChannelLink;
    static const std::string storePageLink;
    static const std::string privacyPolicyLink;
    // The tutorial video of a global stage; empty for a stage without one.
    static std::string stageVideoLink(int stage);
};
