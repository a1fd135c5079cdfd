// The layout half of Label: letter records, wrapping, alignment, shrinking
// and the quads written into the batch nodes.
#include <algorithm>
#include <cmath>

#include "ember/core/EngineBootstrap.h"
#include "ember/core/Log.h"
#include "ember/core/LineBreak.h"
#include "ember/core/StringUtils.h"
#include "ember/renderer/Texture2D.h"
#include "ember/renderer/TextureAtlas.h"
#include "ember/scene/Sprite.h"
#include "ember/scene/SpriteBatchNode.h"
#include "ember/text-tilemap-particles/Font.h"
#include "ember/text-tilemap-particles/FontAtlas.h"
#include "ember/text-tilemap-particles/FontFNT.h"
#include "ember/text-tilemap-particles/Label.h"

namespace ember {

namespace {

constexpr char32_t kLineFeed = 0x000A;
constexpr char32_t kCarriageReturn = 0x000D;
// A backspace takes no glyph. In wrapText it makes the next letter stand at the pen without moving
// it, so the letter after that one is set from the same pen position.
constexpr char32_t kBackspace = 0x0008;
constexpr char32_t kSpace = 0x0020;
constexpr char32_t kNoBreakSpace = 0x00A0;

// A no-break space is laid out with the space glyph.
char32_t layoutGlyphFor(char32_t c) { return c == kNoBreakSpace ? kSpace : c; }

// Korean sets spaces between its words and wraps there, as Latin does; Chinese and Japanese
// break between any two characters.
bool breaksBetweenCharacters(char32_t c) {
    // The three ranges are the Hangul syllables, the Hangul Jamo and the compatibility Jamo. They
    // are taken out here so that a Korean word stays one token and wraps at its spaces.
    const bool hangul = (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0x1100 && c <= 0x11FF) || (c >= 0x3130 && c <= 0x318F);
    return StringUtils::isCJKUnicode(c) && !hangul;
}

// Closing punctuation goes with the word or character before it, never alone to a new line.
int withClosingPunctuation(const std::u32string& text, int end, int textLen) {
    while (end < textLen && LineBreak::isNoBreakBefore(text[end])) ++end;
    return end;
}

} // namespace

// Runs the whole layout: glyphs, one batch node per atlas page, wrapping, line offsets, then
// quads. False means that buildQuads stopped part way in a shrinking label: the quads are
// incomplete, and refreshLetterSprites and updateColor have not run.
bool Label::alignText() {
    if (!_fontAtlas || _utf32Text.empty()) {
        setContentSize(Size::ZERO);
        // Nothing is laid out: no stale lines for the underline, no stale letters.
        _lengthOfString = 0;
        _numberOfLines = 0;
        _linesWidth.clear();
        _linesOffsetX.clear();
        return true;
    }

    _fontAtlas->renderNewLetters(_utf32Text);

    const int textureCount = static_cast<int>(_fontAtlas->getTextureCount());
    // The position of a node in _batchNodes is the textureID that buildQuads looks up, so nodes
    // are appended in page order. A page that gives no texture or node ends the loop, since
    // skipping it would shift the later pages by one.
    for (int slot = static_cast<int>(_batchNodes.size()); slot < textureCount; ++slot) {
        Texture2D* texture = _fontAtlas->getTexture(slot);
        if (!texture) break;
        SpriteBatchNode* batchNode = SpriteBatchNode::createWithTexture(texture);
        if (!batchNode) break;
        _isOpacityModifyRGB = texture->hasPremultipliedAlpha();
        _blendFunc = batchNode->getBlendFunc();
        batchNode->setAnchorPoint(Vec2(0.0f, 1.0f));
        batchNode->setPosition(Vec2::ZERO);
        // The list keeps using the node across later layouts, so it takes a reference of its own.
        batchNode->retain();
        _batchNodes.push_back(batchNode);
    }
    if (_batchNodes.empty()) return true;
    // With a single page each drawn letter lands in that atlas, so the text length is an upper
    // bound for its quads. The minimum is taken in 64 bits and caps a very long text at kMaxQuads.
    if (_batchNodes.size() == 1)
        _batchNodes.front()->reserveCapacity(
            std::min(static_cast<int64_t>(_utf32Text.size()), static_cast<int64_t>(TextureAtlas::kMaxQuads)));

    // _reusedLetter is one scratch sprite from which buildQuads makes each quad in turn. It needs
    // a batch node before it is given a texture rectangle.
    _reusedLetter->setBatchNode(_batchNodes.front());

    _lengthOfString = 0;
    _textDesiredHeight = 0.0f;
    _linesWidth.clear();
    if (_maxLineWidth > 0.0f && !_lineBreakWithoutSpaces)
        wrapTextByWord();
    else
        wrapTextByChar();
    // Must follow the wrapping, which sets the line widths, the text height and the content size
    // that the offsets are computed from.
    computeLineOffsets();

    // Height can be judged from the line count alone, so it is settled before quads are built. The
    // size must be above 0 because shrinkFontToFit divides by it.
    if (_overflow == Overflow::SHRINK && getRenderingFontSize() > 0.0f && isTextTooTall())
        shrinkFontToFit(&Label::isTextTooTall);

    if (!buildQuads()) {
        if (_overflow == Overflow::SHRINK) shrinkFontToFit(&Label::isTextTooWide);
        return false;
    }
    refreshLetterSprites();
    updateColor();
    return true;
}

// Replaces the owned kerning array for the current text and tells whether there is one. The
// pointer is cleared right after the delete, so an early return leaves null, which wrapText takes
// as no kerning.
bool Label::computeKernings() {
    delete[] _horizontalKernings;
    _horizontalKernings = nullptr;
    if (!_fontAtlas || !_fontAtlas->getFont()) return false;
    int letterCount = 0;
    _horizontalKernings = _fontAtlas->getFont()->getHorizontalKerningForText(_utf32Text, letterCount);
    // The array is read for every character; a shorter one would be read past its end.
    if (_horizontalKernings && letterCount < static_cast<int>(_utf32Text.size())) {
        delete[] _horizontalKernings;
        _horizontalKernings = nullptr;
    }
    return _horizontalKernings != nullptr;
}

// Counts UTF-32 units, line feeds and other undrawn characters included, so that an index into
// _lettersInfo is also an index into _utf32Text. The stored count is the limit for the later loops
// over the letters.
int Label::countLetters() {
    _lengthOfString = static_cast<int>(_utf32Text.length());
    return _lengthOfString;
}

// Marks the content for a new layout only when the value differs. The trial heights set by
// shrinkFontToFit pass through here too and mark it as well.
void Label::setLineHeight(float height) {
    if (_lineHeight == height) return;
    _lineHeight = height;
    _contentDirty = true;
}

float Label::updateBitmapFontScale() {
    float scale = 1.0f;
    if (_currentLabelType == LabelType::BMFONT && _fontAtlas) {
        auto* font = dynamic_cast<FontFNT*>(_fontAtlas->getFont());
        // A font file without a size would give an infinite scale.
        if (font && font->getOriginalFontSize() > 0) {
            // With a content scale factor of 1, a wanted size of 48 and a font file made at 32
            // give 48 / 32 = 1.5. Other label types, and fonts that are no FontFNT, keep 1.
            scale = _bmFontSize * kContentScaleFactor / static_cast<float>(font->getOriginalFontSize());
        }
    }
    _bmfontScale = scale;
    return scale;
}

bool Label::wrapTextByWord() { return wrapText(&Label::nextWordTokenLength); }

bool Label::wrapTextByChar() { return wrapText(&Label::nextCharTokenLength); }

// Lays the text out token by token, with nextTokenLength deciding what may not be split. The pen
// runs in pixels and the recorded positions are divided by the content scale factor. The first
// line starts at y = 0 and later lines go negative; computeLineOffsets provides the shift into the
// label's area.
bool Label::wrapText(int (Label::*nextTokenLength)(const std::u32string&, int, int) const) {
    const int textLen = countLetters();
    const float csf = kContentScaleFactor;
    // Must run before the first token is measured, because nextWordTokenLength reads the stored
    // _bmfontScale.
    const float scale = updateBitmapFontScale();
    const float lineStep = _lineHeight * scale;

    float longestLine = 0.0f;
    float highestY = 0.0f;
    float lowestY = 0.0f;
    float penY = 0.0f;
    float penX = 0.0f;
    float lineWidth = 0.0f;
    int lineIndex = 0;
    // Declared outside the token loop, so a backspace that ends one token still acts on the first
    // letter of the next.
    bool advance = true;
    FontLetterDefinition definition;

    if (textLen < 1) {
        _linesWidth.push_back(0.0f);
        _numberOfLines = 1;
        _textDesiredHeight = _lineHeight * scale / csf;
    } else {
        for (int index = 0; index < textLen;) {
            const char32_t character = _utf32Text[index];
            if (character == kLineFeed) {
                _linesWidth.push_back(lineWidth);
                recordEmptyLetter(index, character);
                penY -= lineStep;
                ++index;
                penX = 0.0f;
                lineWidth = 0.0f;
                ++lineIndex;
                continue;
            }

            // Both token functions return at least 1, which is what moves this loop forward.
            const int tokenLen = (this->*nextTokenLength)(_utf32Text, index, textLen);
            // The token is laid out on copies of the pen and the extremes. If it has to move to
            // the next line, the copies are dropped and the line's own values still describe the
            // text before it.
            float tokenPenX = penX;
            float tokenHighestY = highestY;
            float tokenLowestY = lowestY;
            float lineWidthBeforeToken = lineWidth;

            for (int k = index; k < index + tokenLen; ++k) {
                const char32_t letter = _utf32Text[k];
                if (letter == kBackspace) {
                    recordEmptyLetter(k, letter);
                    advance = false;
                    continue;
                }
                // A carriage return takes no width and starts no line, so a CR LF pair gives one
                // line break, made by the line feed.
                if (letter == kCarriageReturn) {
                    recordEmptyLetter(k, letter);
                    continue;
                }
                if (!_fontAtlas->findLetterDefinition(layoutGlyphFor(letter), definition)) {
                    recordEmptyLetter(k, letter);
                    continue;
                }

                const float letterX = (definition.offsetX * scale + tokenPenX) / csf;
                // A token that starts its line (penX is 0) is not moved, or one wider than the
                // line would restart forever. Spaces may hang over the edge. With a limit of 100,
                // a word ending at 84 and a space of 6, the next word starts at 90; if one of its
                // letters would reach 106, the whole word moves down and the finished line is
                // recorded as 84 wide, without the space.
                if (_enableWrap && _maxLineWidth > 0.0f && penX > 0.0f &&
                    letterX + definition.width * scale > _maxLineWidth && !StringUtils::isUnicodeSpace(letter) &&
                    advance) {
                    // The token moves to a new line and is laid out again from its start.
                    _linesWidth.push_back(lineWidthBeforeToken);
                    penY -= lineStep;
                    penX = 0.0f;
                    lineWidth = 0.0f;
                    lineWidthBeforeToken = 0.0f;
                    ++lineIndex;
                    tokenPenX = 0.0f;
                    tokenHighestY = highestY;
                    tokenLowestY = lowestY;
                    // The loop's own ++k brings k back to index. Letters already recorded for this
                    // token are overwritten on the second pass.
                    k = index - 1;
                    continue;
                }

                // The position is the glyph's left and top edge. A negative offsetY lifts the
                // glyph above the line's top, which highestY picks up for the cut limits below.
                const Vec2 position(letterX, (penY - definition.offsetY * scale) / csf);
                recordLetter(position, letter, k, lineIndex);

                if (advance) {
                    // Entry k + 1 holds the kerning between letter k and the one after it, so the
                    // last letter has none to read.
                    if (_horizontalKernings && k < textLen - 1)
                        tokenPenX += static_cast<float>(_horizontalKernings[k + 1]);
                    tokenPenX += static_cast<float>(definition.xAdvance) * scale + _additionalKerning;
                    // A space on its own does not widen its line.
                    if (!(tokenLen == 1 && StringUtils::isUnicodeSpace(letter))) lineWidth = tokenPenX / csf;
                }
                advance = true;
                tokenHighestY = std::max(tokenHighestY, position.y);
                tokenLowestY = std::min(tokenLowestY, position.y - definition.height * scale);
            }

            // The token has found its place, so its copies become the state of the line.
            penX = tokenPenX;
            highestY = std::max(highestY, tokenHighestY);
            lowestY = std::min(lowestY, tokenLowestY);
            longestLine = std::max(longestLine, lineWidth);
            index += tokenLen;
        }
        // The last line has no line feed or wrap to close it, so its width is added here. The pass
        // thus adds one width for each line it counted.
        _linesWidth.push_back(lineWidth);
        _numberOfLines = lineIndex + 1;
        _textDesiredHeight = _lineHeight * static_cast<float>(_numberOfLines) * scale / csf;
    }

    // A side the caller fixed is kept and an open one follows the text: with no fixed width, lines
    // of 80 and 120 give a content width of 120.
    Size contentSize(_labelWidth, _labelHeight);
    if (_labelWidth <= 0.0f) contentSize.width = longestLine;
    if (_labelHeight <= 0.0f) contentSize.height = _textDesiredHeight;
    setContentSize(contentSize);

    // These two limits are where buildQuads cuts glyphs vertically. They are widened so that a
    // glyph reaching out of the first or last line stays whole: with a height of 60, a highestY of
    // 4 puts the top limit at 64, and a lowestY of -66 puts the bottom limit at -6.
    _tailoredTopY = contentSize.height;
    if (highestY > 0.0f) _tailoredTopY += highestY;
    _tailoredBottomY = 0.0f;
    if (lowestY < -_textDesiredHeight) _tailoredBottomY = lowestY + _textDesiredHeight;
    return true;
}

// One character plus the closing punctuation after it, so the result is at least 1.
int Label::nextCharTokenLength(const std::u32string& text, int startIndex, int textLen) const {
    return withClosingPunctuation(text, startIndex + 1, textLen) - startIndex;
}

// Measures the word at startIndex. It ends before a line feed, a breaking space, a character that
// breaks on its own, a character without a glyph, or the letter that passes the line width.
int Label::nextWordTokenLength(const std::u32string& text, int startIndex, int textLen) const {
    const float csf = kContentScaleFactor;
    const float scale = _bmfontScale;
    // Being an int, this pen drops the fraction after each letter: two advances of 7.5 give 7 and
    // then 14, while wrapText's float pen stands at 15.
    int penX = 0;
    int length = 0;
    FontLetterDefinition definition;
    for (int index = startIndex; index < textLen; ++index) {
        const char32_t character = text[index];
        if (character == kLineFeed) break;
        if ((StringUtils::isUnicodeSpace(character) || breaksBetweenCharacters(character)) &&
            !StringUtils::isUnicodeNonBreaking(character))
            break;
        if (!_fontAtlas->findLetterDefinition(layoutGlyphFor(character), definition)) break;
        // A word wider than the line is cut where it passes the width; a shrinking label keeps
        // it whole and shrinks until it fits instead.
        if (_maxLineWidth > 0.0f && _overflow != Overflow::SHRINK &&
            definition.width * scale + (definition.offsetX * scale + static_cast<float>(penX)) / csf > _maxLineWidth)
            break;
        penX = static_cast<int>(static_cast<float>(penX) + static_cast<float>(definition.xAdvance) * scale +
                                _additionalKerning);
        ++length;
    }
    // A break at the very first character leaves 0. Raising it to 1 makes a space, a Chinese
    // character or an overwide letter a token of its own and keeps wrapText moving.
    if (length == 0 && textLen != 0) length = 1;
    return withClosingPunctuation(text, startIndex + length, textLen) - startIndex;
}

// Stores a placed letter. The list grows but is not cut for a shorter text, so readers stop at
// _lengthOfString as well as at its size. atlasIndex stays -1 until buildQuads gives the letter a
// quad.
void Label::recordLetter(const Vec2& point, char32_t utf32Char, int letterIndex, int lineIndex) {
    if (letterIndex >= static_cast<int>(_lettersInfo.size())) _lettersInfo.resize(letterIndex + 1);
    LetterInfo& info = _lettersInfo[letterIndex];
    info.lineIndex = lineIndex;
    info.utf32Char = utf32Char;
    FontLetterDefinition definition;
    info.valid = _fontAtlas->findLetterDefinition(utf32Char, definition);
    // The character is remembered as glyphless so the atlas does not try it again.
    if (!info.valid && _fontAtlas->getLetterDefinitions().count(utf32Char) == 0)
        _fontAtlas->addLetterDefinition(utf32Char, FontLetterDefinition());
    info.positionX = point.x;
    info.positionY = point.y;
    info.atlasIndex = -1;
}

// Sets only the character and the invalid mark. The line, position and atlas index keep whatever
// an earlier layout left, so readers have to check valid first.
void Label::recordEmptyLetter(int letterIndex, char32_t utf32Char) {
    if (letterIndex >= static_cast<int>(_lettersInfo.size())) _lettersInfo.resize(letterIndex + 1);
    LetterInfo& info = _lettersInfo[letterIndex];
    info.utf32Char = utf32Char;
    info.valid = false;
}

void Label::computeLineOffsets() {
    _linesOffsetX.clear();
    const float contentWidth = nodeState().contentSize.width;
    // In a content width of 200, a line of 120 is shifted by 40 when centred and by 80 when set
    // right. A line wider than the content gets a negative shift.
    switch (_hAlignment) {
        case TextHAlignment::LEFT:
            _linesOffsetX.assign(static_cast<size_t>(std::max(_numberOfLines, 0)), 0.0f);
            break;
        case TextHAlignment::CENTER:
            for (float lineWidth : _linesWidth) _linesOffsetX.push_back((contentWidth - lineWidth) / 2.0f);
            break;
        case TextHAlignment::RIGHT:
            for (float lineWidth : _linesWidth) _linesOffsetX.push_back(contentWidth - lineWidth);
            break;
    }
    _linesOffsetX.resize(std::max(_linesWidth.size(), _linesOffsetX.size()), 0.0f);

    // This is the height of the first line's top, measured from the label's bottom edge. For a
    // content height of 100 and a text height of 60 it is 100 at the top, 80 in the centre and 60
    // at the bottom.
    switch (_vAlignment) {
        case TextVAlignment::TOP:
            _letterOffsetY = nodeState().contentSize.height;
            break;
        case TextVAlignment::CENTER:
            _letterOffsetY = (nodeState().contentSize.height + _textDesiredHeight) / 2.0f;
            break;
        case TextVAlignment::BOTTOM:
            _letterOffsetY = _textDesiredHeight;
            break;
    }
}

bool Label::isTextTooTall() const { return _textDesiredHeight > nodeState().contentSize.height; }

// Judges by letter centres, before any alignment shift. In a width of 100, a glyph 10 wide at
// scale 1 is too wide at x = 96 (centre 101) but passes at 94 (centre 99).
bool Label::isTextTooWide() const {
    if (_labelDimensions.width <= 0.0f) return false;
    FontLetterDefinition definition;
    for (int i = 0; i < _lengthOfString && i < static_cast<int>(_lettersInfo.size()); ++i) {
        const LetterInfo& info = _lettersInfo[i];
        if (!info.valid) continue;
        _fontAtlas->findLetterDefinition(info.utf32Char, definition);
        const float centreX = info.positionX + definition.width / 2.0f * _bmfontScale;
        if (!_enableWrap) {
            // When wrapping is on, a letter past the edge counts only if its line is itself wider
            // than the content.
            if (nodeState().contentSize.width < centreX) return true;
        } else if (info.lineIndex < static_cast<int>(_linesWidth.size()) &&
                   _linesWidth[info.lineIndex] > nodeState().contentSize.width &&
                   centreX > nodeState().contentSize.width) {
            return true;
        }
    }
    return false;
}

// Tries sizes one unit smaller at a time by scaling the atlas's glyph metrics and laying the text
// out again, until the predicate no longer holds. From 24, a text that first fits at 21 is tried
// at 23, 22 and 21. A text that fits at once changes nothing.
void Label::shrinkFontToFit(ShrinkPredicate predicate) {
    const float fontSize = getRenderingFontSize();
    const auto savedDefinitions = _fontAtlas->getLetterDefinitions();
    const float savedLineHeight = _lineHeight;

    int steps = 0;
    bool fits = !(this->*predicate)();
    for (int k = 1; !fits; ++k) {
        const float candidate = fontSize - static_cast<float>(k);
        if (candidate <= 0.0f) break;
        const float factor = candidate / fontSize;
        // Each try starts from the saved metrics, so the factors do not multiply: the third try
        // from 24 scales by 21 / 24.
        _fontAtlas->setLetterDefinitions(savedDefinitions);
        _fontAtlas->scaleLetterDefinitions(factor);
        setLineHeight(savedLineHeight * factor);
        if (_maxLineWidth > 0.0f && !_lineBreakWithoutSpaces)
            wrapTextByWord();
        else
            wrapTextByChar();
        computeLineOffsets();
        steps = k;
        fits = !(this->*predicate)();
    }

    // The scaled metrics served only for measuring. They and the line height go back before the
    // chosen size is handed to setRenderingFontSize.
    _fontAtlas->setLetterDefinitions(savedDefinitions);
    setLineHeight(savedLineHeight);

    // When nothing fits the smallest size tried is kept: a size of 0 would
    // make the font unloadable and the label blank.
    if (steps > 0 && fontSize - static_cast<float>(steps) > 0.0f)
        setRenderingFontSize(fontSize - static_cast<float>(steps));
}

// Gives the text of each laid-out line as UTF-8, leaving out letters that are cut away. Blank and
// glyphless characters are kept. Line feeds are not copied, and a line with nothing on it stays as
// an empty string, so a position in the result is a line number.
std::vector<std::string> Label::atlasLines() const {
    if (!_fontAtlas || _lengthOfString <= 0) return {};
    const float scale = _bmfontScale;
    std::vector<std::u32string> lines(static_cast<size_t>(std::max(_numberOfLines, 1)));
    FontLetterDefinition definition;
    int line = 0;
    for (int i = 0; i < _lengthOfString && i < static_cast<int>(_lettersInfo.size()); ++i) {
        const LetterInfo& info = _lettersInfo[i];
        const char32_t c = _utf32Text[i];
        if (c == kLineFeed) {
            ++line;
            continue;
        }
        // A blank or glyphless letter has no place of its own: it stands on the line it follows.
        if (!info.valid || !_fontAtlas->findLetterDefinition(info.utf32Char, definition) || definition.width <= 0.0f ||
            definition.height <= 0.0f) {
            if (line < static_cast<int>(lines.size())) lines[static_cast<size_t>(line)] += c;
            continue;
        }
        // Wrapping starts lines without a line feed, so the line is taken from the letter's
        // record.
        line = info.lineIndex;
        // Cut away as buildQuads cuts it: above or below the area, or past its side when clamped.
        float top = info.positionY + _letterOffsetY;
        float height = definition.height;
        if (_labelHeight > 0.0f) {
            if (top > _tailoredTopY) {
                height -= top - _tailoredTopY;
                top = _tailoredTopY;
            }
            if (top - scale * definition.height < _tailoredBottomY)
                height = top < _tailoredBottomY ? 0.0f : top - _tailoredBottomY;
        }
        bool outside = false;
        if (_labelWidth > 0.0f && _overflow == Overflow::CLAMP) {
            const float lineOffsetX =
                info.lineIndex < static_cast<int>(_linesOffsetX.size()) ? _linesOffsetX[info.lineIndex] : 0.0f;
            const float centreX = info.positionX + scale * definition.width * 0.5f + lineOffsetX;
            outside = centreX < 0.0f || centreX > nodeState().contentSize.width;
            if (outside && _enableWrap)
                outside = info.lineIndex < static_cast<int>(_linesWidth.size()) &&
                          _linesWidth[info.lineIndex] > nodeState().contentSize.width;
        }
        if (height <= 0.0f || outside || line < 0 || line >= static_cast<int>(lines.size())) continue;
        lines[static_cast<size_t>(line)] += c;
    }
    std::vector<std::string> drawn;
    for (const std::u32string& text : lines) {
        std::string utf8;
        StringUtils::utf32ToUtf8(text, utf8);
        drawn.push_back(utf8);
    }
    return drawn;
}

// Turns the letter records into quads, one page atlas per texture. On false the atlases hold only
// the letters before the one that did not fit.
bool Label::buildQuads() {
    for (SpriteBatchNode* batchNode : _batchNodes) batchNode->getTextureAtlas()->removeAllQuads();

    const float scale = _bmfontScale;
    FontLetterDefinition definition;
    // A page's atlas holds so many quads; the letters past them are not drawn, and said once.
    int unplaced = 0;
    for (int i = 0; i < _lengthOfString && i < static_cast<int>(_lettersInfo.size()); ++i) {
        LetterInfo& info = _lettersInfo[i];
        if (!info.valid) continue;
        if (!_fontAtlas->findLetterDefinition(info.utf32Char, definition)) continue;
        if (definition.textureID < 0 || definition.textureID >= static_cast<int>(_batchNodes.size())) continue;

        Rect rect(definition.U, definition.V, definition.width, definition.height);
        float py = info.positionY + _letterOffsetY;

        // Cutting the top also moves the texture origin, so the rest of the glyph stays in place.
        // With a limit of 100, a glyph 20 high at py = 104 loses 4: its origin moves by 4, its
        // height becomes 16 and py becomes 100.
        if (_labelHeight > 0.0f) {
            if (py > _tailoredTopY) {
                const float cut = py - _tailoredTopY;
                rect.origin.y += cut;
                rect.size.height -= cut;
                py -= cut;
            }
            // The bottom cut keeps the texture origin and shortens the height: at scale 1, a glyph
            // 20 high at py = 10 with a limit of 0 keeps 10. One wholly below gets 0 and is
            // dropped by the size test further down.
            if (py - scale * definition.height < _tailoredBottomY)
                rect.size.height = py < _tailoredBottomY ? 0.0f : py - _tailoredBottomY;
        }

        const float lineOffsetX =
            info.lineIndex < static_cast<int>(_linesOffsetX.size()) ? _linesOffsetX[info.lineIndex] : 0.0f;
        if (_labelWidth > 0.0f) {
            // The centre decides, so a letter that sticks out by less than half its width is still
            // drawn whole.
            const float centreX = info.positionX + scale * definition.width * 0.5f + lineOffsetX;
            bool outside = centreX < 0.0f || centreX > nodeState().contentSize.width;
            if (outside && _enableWrap)
                outside = info.lineIndex < static_cast<int>(_linesWidth.size()) &&
                          _linesWidth[info.lineIndex] > nodeState().contentSize.width;
            if (outside) {
                if (_overflow == Overflow::CLAMP) {
                    rect.size.width = 0.0f;
                } else if (_overflow == Overflow::SHRINK) {
                    // A letter narrower than the content can still fit at a smaller size, so the
                    // pass stops and alignText shrinks the font. A letter at least as wide as the
                    // content is left out instead.
                    if (definition.width < nodeState().contentSize.width) return false;
                    rect.size.width = 0.0f;
                }
            }
        }

        if (rect.size.height > 0.0f && rect.size.width > 0.0f) {
            SpriteBatchNode* batchNode = _batchNodes[definition.textureID];
            // Texture coordinates are taken relative to the page this letter lives on.
            if (_reusedLetter->getBatchNode() != batchNode) _reusedLetter->setBatchNode(batchNode);
            _reusedLetter->setTextureRect(rect, false, rect.size);
            _reusedLetter->setPosition(Vec2(info.positionX + lineOffsetX, py));
            // The next free slot in this page. The same number goes into the record and into the
            // insert, so the letter can find its quad again.
            const int64_t index = batchNode->getTextureAtlas()->getTotalQuads();
            // The limit holds for each page, so the loop goes on: letters on other pages may still
            // have room.
            if (index >= TextureAtlas::kMaxQuads) {
                ++unplaced;
                continue;
            }
            info.atlasIndex = static_cast<int>(index);
            applyLetterScale(_reusedLetter);
            batchNode->insertQuadFromSprite(_reusedLetter, index);
        }
    }
    if (unplaced > 0)
        log("Label: %d letters past the %lld a label can place are not drawn", unplaced,
            static_cast<long long>(TextureAtlas::kMaxQuads));
    return true;
}

} // namespace ember
