#pragma once

#include <cstdint>
#include <vector>

#include "ember/core/Ref.h"

namespace ember {

class CDSoundEngine;

// What an interrupt group can mute and disable.
class CDAudioInterruptProtocol {
public:
    virtual ~CDAudioInterruptProtocol() = default;
    virtual bool mute() const = 0;
    virtual void setMute(bool mute) = 0;
    virtual bool enabled() const = 0;
    virtual void setEnabled(bool enabled) = 0;
};

// Exclusive use of one of the engine's OpenAL sources: the engine's plays
// leave it alone until this object is released.
class CDSoundSource : public Ref, public CDAudioInterruptProtocol {
public:
    CDSoundSource(unsigned int sourceId, unsigned int sourceIndex, CDSoundEngine* engine);
    ~CDSoundSource() override;

    float pitch();
    void setPitch(float pitch);
    float gain();
    void setGain(float gain);
    float pan();
    void setPan(float pan);
    bool looping();
    void setLooping(bool looping);
    bool isPlaying();
    int soundId() const { return _soundId; }
    void setSoundId(int soundId);
    float durationInSeconds() const;
    int lastError() const { return _lastError; }

    bool play();
    bool stop();
    bool pause();
    bool rewind();

    bool mute() const override { return _mute; }
    void setMute(bool mute) override;
    bool enabled() const override { return _enabled; }
    void setEnabled(bool enabled) override;

    unsigned int sourceId() const { return _sourceId; }

private:
    friend class CDSoundEngine;

    int _lastError = 0;
    unsigned int _sourceId;
    unsigned int _sourceIndex;
    CDSoundEngine* _engine;
    int _soundId = 0;
    float _preMuteGain = 1.0f;
    bool _enabled = true;
    bool _mute = false;
};

// Mutes and enables a set of targets at once.
class CDAudioInterruptTargetGroup : public Ref, public CDAudioInterruptProtocol {
public:
    CDAudioInterruptTargetGroup();
    ~CDAudioInterruptTargetGroup() override;

    // The target must also be a Ref; the group retains it.
    void addAudioInterruptTarget(CDAudioInterruptProtocol* target);
    void removeAudioInterruptTarget(CDAudioInterruptProtocol* target);

    bool mute() const override { return _mute; }
    void setMute(bool mute) override;
    bool enabled() const override { return _enabled; }
    void setEnabled(bool enabled) override;

private:
    bool _mute = false;
    bool _enabled = true;
    std::vector<CDAudioInterruptProtocol*> _children;
};

} // namespace ember
