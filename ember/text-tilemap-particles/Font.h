#pragma once

#include <string>

#include "ember/core/Ref.h"

namespace ember {

class FontAtlas;

// A source of glyphs for labels: TrueType, bitmap font or character map.
class Font : public Ref {
public:
    virtual FontAtlas* createFontAtlas() = 0;
    // One entry per letter: entry i + 1 is the kerning between letters i and i + 1.
    // A new[] array the caller deletes, or null.
    virtual int* getHorizontalKerningForText(const std::u32string& text, int& outNumLetters) const = 0;
    virtual int getFontMaxHeight() const { return 0; }
};

} // namespace ember
