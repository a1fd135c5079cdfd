#pragma once

#include <functional>
#include <string>

#include "ember/core/Ref.h"

namespace ember {

// The stand-in for the platform's audio file player: plays one file on its
// own OpenAL source (of the current context) with volume, loop count
// (-1 = forever), position and a finished event polled on the main loop.
class AudioFilePlayer : public Ref {
public:
    AudioFilePlayer();
    ~AudioFilePlayer() override;

    // False (and a player that plays nothing) when the file cannot be decoded.
    bool initWithPath(const std::string& path);
    bool prepareToPlay();
    bool play();
    void pause();
    void stop();
    bool isPlaying() const;
    double currentTime() const;
    void setCurrentTime(double seconds);
    double duration() const { return _duration; }
    float volume() const { return _volume; }
    void setVolume(float volume);
    long long numberOfLoops() const { return _numberOfLoops; }
    void setNumberOfLoops(long long loops) { _numberOfLoops = loops; }
    unsigned int source() const { return _source; }

    // Called with true when playback reached the end by itself.
    std::function<void(bool)> didFinishPlaying;

    void poll(float dt);

private:
    void queueForStart();
    void watch(bool on);

    unsigned int _source = 0;
    unsigned int _buffer = 0;
    bool _prepared = false;
    bool _loaded = false;
    bool _playing = false;
    bool _watching = false;
    float _volume = 1.0f;
    long long _numberOfLoops = 0;
    double _duration = 0;
    void* _data = nullptr;
    int _size = 0, _format = 0, _rate = 0;
};

} // namespace ember
