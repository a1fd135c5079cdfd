#pragma once

#include <string>

#include "ember/scene/AtlasNode.h"
#include "ember/text-tilemap-particles/LabelProtocol.h"

namespace ember {

class Texture2D;

// A byte string drawn as one quad per byte from a character-map texture, in a single
// atlas-node draw. Used by the statistics display.
class LabelAtlas : public AtlasNode, public LabelProtocol {
public:
    // Constructed only: the caller must initialise it.
    static LabelAtlas* create();
    static LabelAtlas* create(const std::string& string, Texture2D* texture, int itemWidth, int itemHeight,
                              int startCharMap);

    LabelAtlas() = default;
    ~LabelAtlas() override;

    bool initWithString(const std::string& string, Texture2D* texture, int itemWidth, int itemHeight, int startCharMap);

    void setString(const std::string& label) override;
    const std::string& getString() const override { return _string; }

    void updateAtlasValues() override;
    void updateColor() override;
    std::string getDescription() const override;

protected:
    std::string _string;
    int _mapStartChar = 0;
};

} // namespace ember
