/*
 * Shows a text either as sprites from a glyph sheet, drawn through one batch node, or in an
 * ordinary font label; setString() chooses between them each time it runs. The factories store the
 * style first and set the text last, and the setters run setString() again when asked to relayout,
 * so it is the one way to a new picture. In glyph mode _glyphs holds one sprite for each glyph in
 * text order, and wrapping, alignment, shadows and substring colours all work on that list. In
 * font mode the list is empty.
 */
#include "game/shell/PPLabel.h"

#include <cmath>
#include <new>
#include <vector>

#include "ember/renderer/Texture2D.h"
#include "ember/scene/Sprite.h"
#include "ember/scene/SpriteBatchNode.h"
#include "ember/scene/SpriteFrame.h"
#include "ember/scene/SpriteFrameCache.h"
#include "ember/text-tilemap-particles/Label.h"
#include "game/shell/LanguageManager.h"

namespace {

// Marks the sprites of spaces, so that the line breaking can find them without going back to the
// text's bytes.
constexpr int kSpaceTag = 7;
// The font label's shadow in showInFontLabel() repeats these numbers; change both together.
const ember::Color3B kShadowColour(48, 53, 45);

// Gives the base of a frame's name. The four bytes grouped below are those that UTF-8 builds the
// single quotation marks from (E2 80 98 and E2 80 99), and they share the apostrophe's frame.
std::string glyphName(unsigned char byte) {
    switch (byte) {
        case ' ':
            return "space";
        case '.':
            return "dot";
        case '/':
            return "slash";
        case ':':
            return "colon";
        case 0x80:
        case 0x98:
        case 0x99:
        case 0xE2:
            return "'";
        default:
            return std::string(1, static_cast<char>(byte));
    }
}

ember::SpriteFrame* frameNamed(const std::string& name) {
    return ember::SpriteFrameCache::getInstance()->getSpriteFrameByName(name);
}

} // namespace

// Capitals and small letters share one picture, and bold doubles the base name: 'H' gives "h.png"
// or, in bold, "hh.png", and '.' in bold gives "dotdot.png". A space is "space.png" in both.
std::string PPLabel::frameNameFor(unsigned char byte, bool bold) {
    if (byte >= 'A' && byte <= 'Z') byte = static_cast<unsigned char>(byte - 'A' + 'a');
    const std::string name = glyphName(byte);
    return (bold && byte != ' ') ? name + name + ".png" : name + ".png";
}

// Returns an autoreleased label, or null when allocation or init() fails. A label that failed was
// not autoreleased yet, so it is deleted here.
PPLabel* PPLabel::create() {
    auto* label = new (std::nothrow) PPLabel();
    if (label && label->init()) {
        label->autorelease();
        return label;
    }
    delete label;
    return nullptr;
}

PPLabel* PPLabel::createWithText(const std::string& text, int fontSize, const ember::Color3B& colour,
                                 bool allowFontLabel) {
    PPLabel* label = create();
    if (!label) return nullptr;
    label->_colour = colour;
    label->_fontSize = fontSize;
    label->_glyphsInEveryLanguage = !allowFontLabel;
    // Last, because setString() lays the text out at once with the colour, size and language rule
    // set above.
    label->setString(text);
    return label;
}

// The alignment is 0 for left, 1 for centre and 2 for right, as the layout reads it.
PPLabel* PPLabel::createWithStyle(const std::string& text, int fontSize, const ember::Color3B& colour,
                                  bool allowFontLabel, bool bold, int alignment, bool shadow) {
    PPLabel* label = create();
    if (!label) return nullptr;
    label->_colour = colour;
    label->_fontSize = fontSize;
    label->_glyphsInEveryLanguage = !allowFontLabel;
    label->_bold = bold;
    label->_hAlignment = alignment;
    label->_shadow = shadow;
    label->setString(text);
    return label;
}

PPLabel::~PPLabel() = default;

bool PPLabel::init() {
    if (!Node::init()) return false;
    // Without its glyph sheet (a damaged picture, already named in the log) the label shows
    // its text in the font.
    _batch = ember::SpriteBatchNode::create("SkirmoraNumber.png", 29);
    // A missing batch is a valid state, not a failure: setString() then goes to the font, and the
    // glyph functions, which use _batch unchecked, are not reached.
    if (!_batch) return true;
    if (ember::Texture2D* texture = _batch->getTexture()) texture->setAntiAliasTexParameters();
    addChild(_batch);
    return true;
}

// Glyphs need the batch, language 0 or a label that uses them in every language, no '@' in the
// text, and a frame for each letter past ASCII. The batch is tested first because hasEveryLetter()
// reads its texture.
void PPLabel::setString(const std::string& text) {
    _text = text;
    // A letter the sheet lacks would leave a gap in the word ("Men" for "Menü"): such a text
    // shows in the font, whatever the language.
    const bool glyphs = _batch &&
                        (LanguageManager::getInstance()->getSelectedLanguage() == 0 || _glyphsInEveryLanguage) &&
                        text.find('@') == std::string::npos && hasEveryLetter(text);
    if (glyphs) {
        if (_fontLabel) _fontLabel->setVisible(false);
        layOutGlyphs();
    } else {
        // Both the list and the batch are emptied, or the old glyphs would stay on screen beside
        // the font's text.
        _glyphs.clear();
        if (_batch) _batch->removeAllChildren();
        showInFontLabel();
        if (_fontLabel) _fontLabel->setVisible(true);
    }
}

// Steps through the bytes just as layOutGlyphs() does, so both must treat the three-byte quotation
// mark alike. A text of plain ASCII passes without a frame being looked up.
bool PPLabel::hasEveryLetter(const std::string& text) const {
    for (size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // Only letters past ASCII: a byte of ASCII without a frame keeps its blank place.
        if (byte >= 0x80 && !glyphFrame(byte, _bold)) return false;
        // The right single quotation mark is one glyph for its three bytes.
        if (byte == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
            static_cast<unsigned char>(text[i + 2]) == 0x99)
            i += 2;
    }
    return true;
}

ember::SpriteFrame* PPLabel::glyphFrame(unsigned char byte, bool bold) const {
    // Another sheet may use a glyph's name for a picture of its own ("hh.png" is also a hero):
    // only frames of the glyph sheet count, and a bold glyph falls back to its regular one.
    for (bool heavy : {bold, false}) {
        ember::SpriteFrame* frame = frameNamed(frameNameFor(byte, heavy));
        if (frame && frame->getTexture() == _batch->getTexture()) return frame;
        // The regular name is the last one to try: bold 'h' asks for "hh.png" and then "h.png",
        // regular 'h' for "h.png" alone.
        if (!heavy) break;
    }
    return nullptr;
}

// Rebuilds the whole picture: one sprite for each glyph, then scaling and placing from the left
// with line breaks, then the shifts for alignment, then the shadows. The order matters, as a line
// can be aligned only once its width is known, and a shadow copies its glyph's final place.
void PPLabel::layOutGlyphs() {
    _glyphs.clear();
    _batch->removeAllChildren();
    if (_text.empty()) return;

    // Runs parallel to _glyphs: a glyph without a shade adds a null, so that the same index keeps
    // meaning the same glyph.
    std::vector<ember::Sprite*> shadows;
    for (size_t i = 0; i < _text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(_text[i]);
        ember::Sprite* glyph = nullptr;
        if (ember::SpriteFrame* frame = glyphFrame(byte, _bold)) {
            glyph = ember::Sprite::createWithSpriteFrame(frame);
        } else {
            // No frame: the glyph draws nothing but takes a space's width.
            glyph = ember::Sprite::create();
            ember::SpriteFrame* space = frameNamed("space.png");
            if (glyph && space) glyph->setContentSize(space->getOriginalSize());
            if (glyph) glyph->setVisible(false);
        }
        if (!glyph) continue;
        glyph->setColor(_colour);
        if (byte == ' ') glyph->setTag(kSpaceTag);
        _glyphs.pushBack(glyph);
        if (_shadow) {
            // The shade is the regular glyph, even behind a bold one.
            ember::SpriteFrame* frame = glyphFrame(byte, false);
            ember::Sprite* shade = frame ? ember::Sprite::createWithSpriteFrame(frame) : nullptr;
            if (shade) shade->setColor(kShadowColour);
            shadows.push_back(shade);
        }
        // The right single quotation mark is one glyph for its three bytes.
        if (byte == 0xE2 && i + 2 < _text.size() && static_cast<unsigned char>(_text[i + 1]) == 0x80 &&
            static_cast<unsigned char>(_text[i + 2]) == 0x99)
            i += 2;
    }
    if (_glyphs.empty()) return;

    // The first glyph's height stands for all of them. With a height of 50 and a font size of 25
    // the scale is 0.5 and the line height 27, cut down from 27.5.
    const float h = _glyphs.at(0)->getContentSize().height;
    const float s = h > 0 ? static_cast<float>(_fontSize) / h : 1.0f;
    const float lineHeight = static_cast<float>(static_cast<int>(h * 1.1f * s));
    const float maxWidth = _maxLineWidth;
    // One point of gap follows each glyph. The running x is a whole number, cut at each step: two
    // glyphs 21 wide at scale 0.5 end at 11 and then at 22.
    auto advance = [s](ember::Sprite* glyph) { return glyph->getContentSize().width * s + 1.0f; };
    auto shiftLine = [this](size_t from, size_t to, float dx) {
        for (size_t k = from; k < to; ++k) _glyphs.at(k)->setPositionX(_glyphs.at(k)->getPositionX() + dx);
    };
    // Places a finished line within the maximum width: a line of 140 in 200 moves by 30 when
    // centred and by 60 when right-aligned.
    auto lineShift = [this, maxWidth](float width) {
        if (_hAlignment == 1) return (maxWidth - width) * 0.5f;
        if (_hAlignment == 2) return maxWidth - width;
        return 0.0f;
    };

    int x = 0;
    float y = 0.0f;
    int lines = 1;
    size_t lineStart = 0;
    for (size_t i = 0; i < _glyphs.size(); ++i) {
        ember::Sprite* glyph = _glyphs.at(i);
        glyph->setScale(s);
        glyph->setPosition(ember::Vec2(s * glyph->getContentSize().width * 0.5f + x, y));
        // A blank made without a frame stays out of the batch; it lives in _glyphs for its width
        // alone.
        if (glyph->getTexture() == _batch->getTexture()) _batch->addChild(glyph);
        x = static_cast<int>(advance(glyph) + x);
        // A maximum of 0 or less means no wrapping. A line that just reaches the maximum counts as
        // full.
        if (maxWidth <= 0 || x < maxWidth) continue;

        // The line is full: carry the word after its last space to the next line.
        size_t lastSpace = i;
        // Looks back from the glyph before i and stops short of the line's first glyph. If no
        // space turns up, lastSpace stays at i and the word is cut after this glyph. In "go home",
        // filled at the 'm', the space at 2 is found and glyphs 3 to 5 move down.
        for (size_t k = i; k-- > lineStart + 1;) {
            if (_glyphs.at(k)->getTag() == kSpaceTag) {
                lastSpace = k;
                break;
            }
        }
        y -= lineHeight;
        ++lines;
        // Starts as the full line and loses the width of each glyph carried down. The space at the
        // break stays on the old line and counts in its width.
        int width = x;
        int nextX = 0;
        size_t lineEnd = i + 1;
        if (lastSpace != i) {
            lineEnd = lastSpace + 1;
            for (size_t k = lineEnd; k <= i; ++k) {
                ember::Sprite* moved = _glyphs.at(k);
                width = static_cast<int>(width - advance(moved));
                moved->setPosition(ember::Vec2(s * moved->getContentSize().width * 0.5f + nextX, y));
                nextX = static_cast<int>(advance(moved) + nextX);
            }
        }
        shiftLine(lineStart, lineEnd, lineShift(static_cast<float>(width)));
        // The next glyph continues after the carried word, or at 0 when nothing was carried.
        x = nextX;
        lineStart = lineEnd;
    }

    const float blockWidth = maxWidth > 0 ? maxWidth : static_cast<float>(x);
    _layoutWidth = blockWidth;
    _layoutHeight = lines * lineHeight;
    // The block is first moved so that the label's origin is its middle or right edge. The last
    // line never went through lineShift(), so it is aligned here: 140 wide in 200 and centred, it
    // moves by -100 and then by 30, and runs from -70 to 70.
    if (_hAlignment == 1) {
        shiftLine(0, _glyphs.size(), -blockWidth * 0.5f);
        if (maxWidth > 0) shiftLine(lineStart, _glyphs.size(), (maxWidth - x) * 0.5f);
    } else if (_hAlignment == 2) {
        shiftLine(0, _glyphs.size(), -blockWidth);
        if (maxWidth > 0) shiftLine(lineStart, _glyphs.size(), maxWidth - x);
    }

    // Added behind the glyphs, right of and below them, once no later shift can part a shade from
    // its glyph.
    for (size_t k = 0; k < shadows.size() && k < _glyphs.size(); ++k) {
        if (!shadows[k]) continue;
        shadows[k]->setScale(s);
        shadows[k]->setPosition(_glyphs.at(k)->getPosition() + ember::Vec2(_shadowOffset, -_shadowOffset));
        _batch->addChild(shadows[k], -1);
    }
}

// The font label is made when first needed and then kept. Its font, size and shadow are taken at
// that moment; later calls renew only the text, the colour and the horizontal anchor.
void PPLabel::showInFontLabel() {
    LanguageManager* languages = LanguageManager::getInstance();
    if (!_fontLabel) {
        const std::string font = languages->getFontName();
        if (languages->getSelectedLanguage() == 8)
            _fontLabel = ember::Label::createWithTTF(_text, font, _fontSize * 1.2f, ember::Size(0, 0),
                                                     ember::TextHAlignment::LEFT, ember::TextVAlignment::TOP);
        // Without its font file (named in the log) the text takes the system font.
        if (!_fontLabel)
            _fontLabel =
                ember::Label::createWithSystemFont(_text, font, static_cast<float>(_fontSize), ember::Size(0, 0),
                                                   ember::TextHAlignment::LEFT, ember::TextVAlignment::TOP);
        if (!_fontLabel) return;
        _fontLabel->setTextColor(ember::Color4B(_colour.r, _colour.g, _colour.b, 255));
        if (_shadow || _bold) _fontLabel->enableShadow(ember::Color4B(48, 53, 45, 255), ember::Size(4, -4), 0);
        addChild(_fontLabel);
    }
    _fontLabel->setString(_text);
    _fontLabel->setTextColor(ember::Color4B(_colour.r, _colour.g, _colour.b, 255));
    // The anchor follows the alignment, so the label's origin is the text's left edge, middle or
    // right edge, as in the glyph layout. The vertical anchor is left alone.
    const float anchorX = _hAlignment == 1 ? 0.5f : (_hAlignment == 2 ? 1.0f : 0.0f);
    _fontLabel->setAnchorPoint(ember::Vec2(anchorX, _fontLabel->getAnchorPoint().y));
}

// Without relayout the new colour waits for the next setString(), in glyphs and font alike. The
// colour already set causes no relayout.
void PPLabel::setTextColor(const ember::Color3B& colour, bool relayout) {
    if (colour == _colour) return;
    _colour = colour;
    if (relayout) setString(_text);
}

void PPLabel::setHorizontalAlignment(int alignment, bool relayout) {
    _hAlignment = alignment;
    if (_fontLabel) {
        const auto h = alignment == 1 ? ember::TextHAlignment::CENTER
                                      : (alignment == 2 ? ember::TextHAlignment::RIGHT : ember::TextHAlignment::LEFT);
        _fontLabel->setAlignment(h, _fontLabel->getVerticalAlignment());
    }
    if (relayout) setString(_text);
}

void PPLabel::setShadow(bool shadow, bool relayout) {
    _shadow = shadow;
    if (relayout) setString(_text);
}

void PPLabel::setMaxLineWidth(float width, bool relayout) {
    _maxLineWidth = width;
    if (relayout) setString(_text);
    // After setString(), which may only now have made the font label that needs this width.
    if (_fontLabel) _fontLabel->setDimensions(width, _fontLabel->getDimensions().height);
}

// Glyphs take their place from the alignment, not from this anchor. In the font, the next
// setString() sets the horizontal part from the alignment again.
void PPLabel::setAnchorPoint(const ember::Vec2& anchor) {
    Node::setAnchorPoint(anchor);
    if (_fontLabel) _fontLabel->setAnchorPoint(anchor);
}

ember::Size PPLabel::getLabelSize() const {
    if (_fontLabel) return _fontLabel->getBoundingBox().size;
    return ember::Size(_layoutWidth, _layoutHeight);
}

// Colours the first match only, and only in a label that uses glyphs in every language. The byte
// position found serves as the glyph's index, which relies on one glyph for each byte. Call it
// after setString(), since a new layout gives each glyph the label's own colour again; in font
// mode there are no glyphs to colour.
void PPLabel::setSubstringColor(const std::string& part, const ember::Color3B& colour) {
    if (!_glyphsInEveryLanguage || part.empty()) return;
    const size_t at = _text.find(part);
    if (at == std::string::npos) return;
    for (size_t k = at; k < at + part.size() && k < _glyphs.size(); ++k) _glyphs.at(k)->setColor(colour);
}
