// Sounds and music by sound id, and the rewarded videos that pause the music.
#include <cstdlib>
#include <string>

#include "ember/audio/AudioEngine.h"
#include "ember/core/StringUtils.h"
#include "ember/core/Log.h"
#include "ember/platform/UserDefault.h"
#include "game/shell/GameLinks.h"
#include "game/shell/GameManager.h"
#include "game/shell/ios/PlatformBridge.h"

using ember::experimental::AudioEngine;

namespace {

// Named once because preloadSounds and playSound must use the same file.
const char* const kLobbyMusic = "lobbyTheme.mp3";

// The file of an effect id (2 to 10); empty for any other id.
std::string effectFile(int id) {
    switch (id) {
        case 2:
            return "DdalKack.wav";
        case 3:
            return (std::rand() % 2) ? "woodHit.wav" : "woodHitSmall.wav";
        case 4:
            // 2 plus a remainder of 0 to 2 gives files 2 to 4, the three that preloadSounds loads.
            return ember::StringUtils::formatString("att-sound1-%d.wav", 2 + std::rand() % 3);
        case 5:
            return "page-flip-1.wav";
        case 6:
            return "arrowShoot.mp3";
        case 7:
            return "pencilShort.wav";
        case 8:
            return "helicopter.mp3";
        case 9:
            return "explosionDoong.wav";
        case 10:
            return "cartoonyNagative.wav";
        default:
            return std::string();
    }
}

} // namespace

void GameManager::initSounds() {
    preloadSounds();
    setAchievementGoals();
}

// The list holds each file effectFile can return plus the two music tracks, so a new effect or
// variant belongs in both places. The callback ignores whether a load worked.
void GameManager::preloadSounds() {
    const char* const files[] = {"att-sound1-2.wav", "att-sound1-3.wav", "att-sound1-4.wav",     "woodHitSmall.wav",
                                 "woodHit.wav",      "DdalKack.wav",     "cartoonyNagative.wav", "pencilShort.wav",
                                 "helicopter.mp3",   "page-flip-1.wav",  "explosionDoong.wav",   "arrowShoot.mp3",
                                 kLobbyMusic,        "mayday.mp3"};
    for (const char* file : files) AudioEngine::preload(file, [](bool) {});
}

// Full volume until a value is saved. The key must stay spelled as setMusicVolume writes it, or
// the saved setting is lost.
float GameManager::getMusicVolume() { return ember::UserDefault::getInstance()->getFloatForKey("MusicVolumn", 1.0f); }

float GameManager::getSoundVolume() { return ember::UserDefault::getInstance()->getFloatForKey("SoundVolumn", 1.0f); }

// Saves the volume and applies it at once to the current track; playSound reads it again for the
// next one.
void GameManager::setMusicVolume(float volume) {
    ember::UserDefault::getInstance()->setFloatForKey("MusicVolumn", volume);
    AudioEngine::setVolume(currentMusicId, volume);
}

// Only saved: playSound reads it when the next effect starts.
void GameManager::setSoundVolume(float volume) {
    ember::UserDefault::getInstance()->setFloatForKey("SoundVolumn", volume);
}

void GameManager::playSound(int id) { playSound(id, 1.0f); }

// Ids 0 and 1 are looping music, the others one-shot effects. For effects the saved sound volume
// is a switch: at 0 or below nothing plays, above it the effect takes `volume`. Music bypasses
// that switch and ignores `volume`.
void GameManager::playSound(int id, float volume) {
    if (id != 0 && id != 1 && getSoundVolume() <= 0.0f) return;
    if (id == 0 || id == 1) {
        // The old track is stopped before its id is overwritten, since nothing else here could
        // reach it afterwards. The new track starts even at music volume 0, so setMusicVolume can
        // make it heard later.
        AudioEngine::stop(currentMusicId);
        currentMusicId = AudioEngine::play2d(id == 0 ? kLobbyMusic : "mayday.mp3", true, 1.0f);
        AudioEngine::setVolume(currentMusicId, getMusicVolume());
        return;
    }
    const std::string file = effectFile(id);
    // An id without a file, such as 11, is ignored.
    if (!file.empty()) AudioEngine::play2d(file, false, volume);
}

// Pauses the music and keeps the type for onRewardedVideoCompleted, which gets no parameter
// telling it which reward was earned. Both endings, completed and closed, resume the music.
void GameManager::showVideo(int type) {
    AudioEngine::pause(currentMusicId);
    videoType = type;
    // Stays null for a type without a case, such as 12: the video is still requested, but no
    // analytics event is logged.
    const char* action = nullptr;
    const char* label = "";
    switch (type) {
        case 4:
            action = "support";
            label = "workers";
            break;
        case 5:
            action = "support";
            label = "sword";
            break;
        case 6:
            action = "support";
            label = "heli";
            break;
        case 7:
            action = "ticket";
            break;
        case 8:
            action = "shield";
            break;
        case 9:
            action = "store";
            label = "random";
            break;
        case 10:
            action = "store";
            label = "unit";
            break;
        case 11:
            action = "store";
            label = "gem";
            break;
        case 13:
        case 14:
            action = "pvp";
            break;
        default:
            break;
    }
    if (action) logAnalyticsEvent("video", action, label);
    showRewardedVideoAd();
}

// Passes the reward on by the type showVideo stored. Types 8 to 11 call no hook here; for them
// only videoRewarded is set.
void GameManager::onRewardedVideoCompleted() {
    ember::logDebug("video done: %d", videoType);
    videoRewarded = true;
    GameLinks& links = GameLinks::get();
    if (videoType >= 4 && videoType <= 6) {
        if (hudLayer && links.markSupportReward) links.markSupportReward(hudLayer);
    } else if (videoType == 7) {
        // A missing page is passed over in silence, while a page whose hook is empty is logged,
        // because then the reward has nowhere to go.
        if (titlePage && links.grantGoldenTicketForVideo)
            links.grantGoldenTicketForVideo(titlePage);
        else if (titlePage)
            ember::log("GameLinks: grantGoldenTicketForVideo is empty");
    } else if (videoType == 13 || videoType == 14) {
        if (heroPage && links.pvpTicketVideoWatched)
            links.pvpTicketVideoWatched(heroPage);
        else if (heroPage)
            ember::log("GameLinks: pvpTicketVideoWatched is empty");
    }
    AudioEngine::resume(currentMusicId);
}

void GameManager::onRewardedVideoClosed() {
    // A video closed without its reward, or one that failed, must not leave the music paused.
    AudioEngine::resume(currentMusicId);
}
