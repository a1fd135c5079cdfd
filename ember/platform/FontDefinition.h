#pragma once

#include <cstdint>
#include <string>

#include "ember/core/Geometry.h"
#include "ember/core/Types.h"
#include "ember/core/math/Vec2.h"

namespace ember {

enum class TextHAlignment : int { LEFT = 0, CENTER = 1, RIGHT = 2 };

enum class TextVAlignment : int { TOP = 0, CENTER = 1, BOTTOM = 2 };

// Which glyphs a TrueType atlas renders up front.
enum class GlyphCollection : int { DYNAMIC = 0, BASIC_LATIN = 1, LATIN1 = 2, CUSTOM = 3 };

enum class LabelEffect : int {
    NORMAL = 0,
    OUTLINE = 1,
    SHADOW = 2,
    GLOW = 3,
    ITALICS = 4,
    BOLD = 5,
    UNDERLINE = 6,
    STRIKETHROUGH = 7,
    ALL = 8,
};

// What a TrueType label is rendered with; copied in and out of labels.
struct TTFConfig {
    std::string fontFilePath;
    float fontSize;
    GlyphCollection glyphs;
    // Not owned: the caller keeps the string alive while atlases are made from it.
    const char* customGlyphs;
    bool distanceFieldEnabled;
    int outlineSize;
    bool italics;
    bool bold;
    bool underline;
    bool strikethrough;

    TTFConfig(const std::string& filePath = "", float size = 12.0f,
              GlyphCollection glyphCollection = GlyphCollection::DYNAMIC, const char* customGlyphCollection = nullptr,
              bool useDistanceField = false, int outline = 0, bool useItalics = false, bool useBold = false,
              bool useUnderline = false, bool useStrikethrough = false)
        : fontFilePath(filePath),
          fontSize(size),
          glyphs(glyphCollection),
          customGlyphs(customGlyphCollection),
          distanceFieldEnabled(useDistanceField),
          outlineSize(outline),
          italics(useItalics),
          bold(useBold),
          underline(useUnderline),
          strikethrough(useStrikethrough) {}
};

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
// texture and on to the device's text renderer. The enumerations are kept as
// their int values so the platform side needs no label types.
struct FontDefinition {
    std::string _fontName;
    int32_t _fontSize = 0;
    // TextHAlignment: 0 left, 1 centre, 2 right.
    int32_t _alignment = static_cast<int32_t>(TextHAlignment::CENTER);
    // TextVAlignment: 0 top, 1 centre, 2 bottom.
    int32_t _vertAlignment = static_cast<int32_t>(TextVAlignment::TOP);
    // Zero means not given.
    Size _dimensions;
    Color3B _fontFillColor = Color3B(255, 255, 255);
    uint8_t _fontAlpha = 255;
    FontShadow _shadow;
    FontStroke _stroke;
    bool _enableWrap = true;
    // Label::Overflow: 1 limits measuring, 2 shrinks the font to fit the dimensions.
    int32_t _overflow = 0;
};

} // namespace ember
