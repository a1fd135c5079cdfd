#pragma once

#include <cstdint>
#include <string>

#include "ember/core/Geometry.h"
#include "ember/core/Types.h"
#include "ember/core/math/Vec2.h"

namespace ember {

struct FontShadow {
    bool _shadowEnabled = false;
    Size _shadowOffset;
    float _shadowBlur = 0.0f;
    float _shadowOpacity = 0.0f;
};

struct FontStroke {
    bool _strokeEnabled = false;
    Color3B _strokeColor = Color3B(0, 0, 0);
    uint8_t _strokeAlpha = 255;
    float _strokeSize = 0.0f;
};

// The description of a text to render, passed by value from labels to the
// texture and on to the device's text renderer.
struct FontDefinition {
    std::string _fontName;
    int32_t _fontSize = 0;
    // 0 left, 1 centre, 2 right.
    int32_t _alignment = 1;
    // 0 top, 1 centre, 2 bottom.
    int32_t _vertAlignment = 0;
    // Zero means not given.
    Size _dimensions;
    Color3B _fontFillColor = Color3B(255, 255, 255);
    uint8_t _fontAlpha = 255;
    FontShadow _shadow;
    FontStroke _stroke;
    bool _enableWrap = true;
    // 1 limits measuring, 2 shrinks the font to fit the dimensions.
    int32_t _overflow = 0;
};

} // namespace ember
