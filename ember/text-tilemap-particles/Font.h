#pragma once

#include "ember/core/Ref.h"

namespace ember {

class FontAtlas;

// A source of glyphs for labels.
class Font : public Ref {
public:
    virtual FontAtlas* createFontAtlas() = 0;
    // TrueType fonts re-render their glyphs after their atlas was purged.
    virtual bool isTrueType() const { return false; }
};

} // namespace ember
