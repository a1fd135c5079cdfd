#include "ember/editor-support/layout-loader/ComAudio.h"

#include <new>

#include "ember/audio/SimpleAudioEngine.h"

namespace studio {

using ember::simpleaudio::SimpleAudioEngine;

const char* const ComAudio::COMPONENT_NAME = "EMComAudio";

ComAudio* ComAudio::create() {
    auto* component = new (std::nothrow) ComAudio();
    if (!component) return nullptr;
    if (!component->init()) {
        delete component;
        return nullptr;
    }
    component->autorelease();
    return component;
}

ember::Ref* ComAudio::createInstance() { return create(); }

ComAudio::ComAudio() { _name = COMPONENT_NAME; }

// The engine has one shared set of sounds: leaving stops all of them, not only ours.
void ComAudio::onExit() {
    SimpleAudioEngine::getInstance()->stopBackgroundMusic(true);
    SimpleAudioEngine::getInstance()->stopAllEffects();
}

void ComAudio::onRemove() {
    SimpleAudioEngine::getInstance()->stopBackgroundMusic(true);
    SimpleAudioEngine::getInstance()->stopAllEffects();
}

void ComAudio::start() { _startedSoundId = playEffect(); }

void ComAudio::stop() { SimpleAudioEngine::getInstance()->stopEffect(_startedSoundId); }

unsigned int ComAudio::playEffect() {
    return SimpleAudioEngine::getInstance()->playEffect(_filePath.c_str(), _loop, 1.0f, 0.0f, 1.0f);
}

} // namespace studio
