#pragma once

#include <string>
#include <vector>

#include "ember/renderer/Texture2D.h"

namespace ember {

// A cube-map texture from six image files, in the order +X, -X, +Y, -Y, +Z, -Z.
class TextureCube : public Texture2D {
public:
    static TextureCube* create(const std::string& positive_x, const std::string& negative_x,
                               const std::string& positive_y, const std::string& negative_y,
                               const std::string& positive_z, const std::string& negative_z);

    TextureCube();
    ~TextureCube() override;

    bool init(const std::string& positive_x, const std::string& negative_x, const std::string& positive_y,
              const std::string& negative_y, const std::string& positive_z, const std::string& negative_z);
    void setTexParameters(const TexParams& texParams);
    const std::vector<std::string>& getImagePaths() const { return _imgPath; }

protected:
    std::vector<std::string> _imgPath;
};

} // namespace ember
