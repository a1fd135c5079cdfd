#pragma once

#include <string>

#include "ember/core/Types.h"
#include "ember/core/Vector.h"
#include "ember/scene/Node.h"
#include "ember/scene/Sprite.h"

namespace ember {
class Label;
class SpriteBatchNode;
class SpriteFrame;
} // namespace ember

// Short game texts in the pixel-art letters of "SkirmoraNumber.plist": one sprite per
// character in one batch, with colour, a bold set, a drop shadow, alignment and wrapping.
// Other languages, and texts with an at sign, show in an ordinary font label instead
// unless the label uses the glyphs in every language.
class PPLabel : public ember::Node {
public:
    static PPLabel* create();
    static PPLabel* createWithText(const std::string& text, int fontSize, const ember::Color3B& colour,
                                   bool allowFontLabel);
    static PPLabel* createWithStyle(const std::string& text, int fontSize, const ember::Color3B& colour,
                                    bool allowFontLabel, bool bold, int alignment, bool shadow);
    ~PPLabel() override;

    bool init() override;
    void setString(const std::string& text);
    void setTextColor(const ember::Color3B& colour, bool relayout);
    void setHorizontalAlignment(int alignment, bool relayout);
    void setShadow(bool shadow, bool relayout);
    void setMaxLineWidth(float width, bool relayout);
    void setAnchorPoint(const ember::Vec2& anchor) override;
    ember::Size getLabelSize() const;
    void setSubstringColor(const std::string& part, const ember::Color3B& colour);

    // The frame name of a glyph byte (after upper case is lowered), bold or not.
    static std::string frameNameFor(unsigned char byte, bool bold);

    const std::string& getString() const { return _text; }
    const ember::Vector<ember::Sprite*>& getGlyphs() const { return _glyphs; }
    ember::SpriteBatchNode* getGlyphBatch() const { return _batch; }
    ember::Label* getFontLabel() const { return _fontLabel; }
    void setFontSize(int size) { _fontSize = size; }

private:
    PPLabel() = default;
    void layOutGlyphs();
    ember::SpriteFrame* glyphFrame(unsigned char byte, bool bold) const;
    void showInFontLabel();
    bool hasEveryLetter(const std::string& text) const;

    ember::SpriteBatchNode* _batch = nullptr;
    ember::Label* _fontLabel = nullptr;
    ember::Vector<ember::Sprite*> _glyphs;
    bool _glyphsInEveryLanguage = false;
    float _maxLineWidth = -1.0f;
    int _hAlignment = 0;
    int _fontSize = 50;
    std::string _text;
    bool _shadow = false;
    float _shadowOffset = 8.0f;
    bool _bold = false;
    ember::Color3B _colour = ember::Color3B(0, 0, 0);
    float _layoutWidth = 0.0f;
    float _layoutHeight = 0.0f;
};
