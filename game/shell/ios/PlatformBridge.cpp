/*
 * Gives game code plain functions for platform services, passing video requests to
 * RootViewController and sign-in to the player service; the analytics and exit calls do nothing.
 */
#include "game/shell/ios/PlatformBridge.h"

#include "ember/platform/host/HostPlayerService.h"
#include "game/shell/GameManager.h"
#include "game/shell/ios/RootViewController.h"

void showRewardedVideoAd() { RootViewController::getInstance()->showVideoAds(); }

bool isVideoAdReady() { return RootViewController::getInstance()->isRewardedAdReady(); }

void logAnalyticsMessage(const std::string&) {}

void logAnalyticsEvent(const std::string&, const std::string&, const std::string&) {}

void requestAppExit() {}

void signInPlayerService() {
    ember::host::HostPlayerService* service = ember::host::HostPlayerService::getInstance();
    service->setAuthenticateHandler([service](bool authenticated) {
        // After a failed authentication playerId keeps the value it had.
        if (authenticated) GameManager::getInstance()->playerId = service->getPlayerId();
    });
}
