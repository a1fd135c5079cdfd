#pragma once

#include <string>

// What game code asks of the platform: rewarded videos, analytics and the player service.
// Main thread only.
void showRewardedVideoAd();
// Whether a rewarded video is loaded and can be shown now.
bool isVideoAdReady();
void logAnalyticsMessage(const std::string& message);
void logAnalyticsEvent(const std::string& category, const std::string& action, const std::string& label);
void requestAppExit();
void signInPlayerService();
