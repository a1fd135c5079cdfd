#pragma once

#include <string>

#include <rapidjson/fwd.h>

#include "ember/core/PlayableProtocol.h"
#include "ember/scene/Component.h"

namespace studio {

struct LegacySceneData;

// A sound of a layout: plays its file as an effect when started. Nothing plays at load.
class ComAudio : public ember::Component, public ember::PlayableProtocol {
public:
    static const char* const COMPONENT_NAME;

    static ComAudio* create();
    static ember::Ref* createInstance();

    ComAudio();
    ~ComAudio() override = default;

    bool init() override { return true; }
    void onEnter() override {}
    void onExit() override;
    void onAdd() override {}
    void onRemove() override;
    // Sets the sound up from legacy scene data (a LegacySceneData); false when it cannot.
    bool serialize(void* data) override;

    void start() override;
    void stop() override;

    void setFile(const std::string& file) { _filePath = file; }
    const std::string& getFile() const { return _filePath; }
    void setLoop(bool loop) { _loop = loop; }
    bool isLoop() const { return _loop; }

    unsigned int playEffect();

protected:
    struct LegacyFields {
        std::string className;
        std::string name;
        std::string path;
        bool loop = false;
    };
    // Each returns what is missing or wrong, or nullptr when the fields were read.
    static const char* readLegacyJson(const rapidjson::Value& json, LegacyFields& fields);
    static const char* readLegacyNodes(const LegacySceneData& data, LegacyFields& fields);

    std::string _filePath;
    bool _loop = false;
    unsigned int _startedSoundId = 0;
};

} // namespace studio
