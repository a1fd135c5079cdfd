/*
 * Keeps the glyph pages of a font and the table that tells where each letter sits on them. For a
 * FreeType font, renderNewLetters finds the letters not yet in the table, maps them to the font's
 * character codes, draws them row by row into one CPU page buffer and uploads the changed rows to
 * the current page's texture. The buffer mirrors only the current page, so it must be uploaded
 * before a new page clears it. Other fonts get no buffer here and rely on textures and definitions
 * added from outside.
 */
#include "ember/text-tilemap-particles/FontAtlas.h"

#include <iconv.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "ember/core/EngineBootstrap.h"
#include "ember/core/EventDispatcher.h"
#include "ember/core/Log.h"
#include "ember/renderer/Texture2D.h"
#include "ember/text-tilemap-particles/Font.h"
#include "ember/text-tilemap-particles/FontFreeType.h"

namespace ember {

const char* FontAtlas::CMD_PURGE_FONTATLAS = "__em_PURGE_FONTATLAS";
const char* FontAtlas::CMD_RESET_FONTATLAS = "__em_RESET_FONTATLAS";

namespace {

bool hasOutline(const FontFreeType* font) { return font && font->getOutlineSize() > 0.0f; }

// Has to agree with pageBytesPerPixel: outlined glyphs take two bytes per pixel (AI88), plain ones
// a single alpha byte (A8). A mismatch would give buffers and row offsets of the wrong size.
Texture2D::PixelFormat pageFormat(const FontFreeType* font) {
    return hasOutline(font) ? Texture2D::PixelFormat::AI88 : Texture2D::PixelFormat::A8;
}

int pageBytesPerPixel(const FontFreeType* font) { return hasOutline(font) ? 2 : 1; }

} // namespace

// A font that is not FreeType leaves the constructor early, without a page buffer, which is what
// later makes renderNewLetters refuse to work.
FontAtlas::FontAtlas(Font* font) : _font(font) {
    safeRetain(_font);
    _fontFreeType = dynamic_cast<FontFreeType*>(font);
    if (!_fontFreeType) return;
    // Must be set before createFirstPage, which adds the outline to it.
    _lineHeight = static_cast<float>(_font->getFontMaxHeight());
    _fontAscender = _fontFreeType->getFontAscender();
    if (_fontFreeType->isDistanceFieldEnabled()) _letterPadding = 2 * FontFreeType::DistanceMapSpread;
    createFirstPage();
}

FontAtlas::~FontAtlas() {
    releaseTextures();
    safeRelease(_font);
    delete[] _currentPageData;
    // The converter is opened lazily, so there may be none to close.
    if (_iconvOpened) iconv_close(static_cast<iconv_t>(_iconv));
}

void FontAtlas::releaseTextures() {
    for (auto& entry : _atlasTextures) entry.second->release();
    _atlasTextures.clear();
}

void FontAtlas::addTexture(Texture2D* texture, int slot) {
    if (!texture) return;
    // Retained before the old page is released, so adding the same texture to its own slot again
    // cannot destroy it.
    texture->retain();
    auto it = _atlasTextures.find(slot);
    if (it != _atlasTextures.end()) {
        // A replaced page would otherwise never be freed.
        it->second->release();
        it->second = texture;
    } else {
        _atlasTextures.emplace(slot, texture);
    }
}

Texture2D* FontAtlas::getTexture(int slot) const {
    auto it = _atlasTextures.find(slot);
    return it == _atlasTextures.end() ? nullptr : it->second;
}

void FontAtlas::addLetterDefinition(char32_t letter, const FontLetterDefinition& definition) {
    _letterDefinitions[letter] = definition;
}

// False can also mean a letter that was tried and has nothing to show; outDefinition is then still
// overwritten.
bool FontAtlas::findLetterDefinition(char32_t letter, FontLetterDefinition& outDefinition) const {
    auto it = _letterDefinitions.find(letter);
    if (it == _letterDefinitions.end()) return false;
    outDefinition = it->second;
    return outDefinition.validDefinition;
}

// Scales sizes, offsets and advances but leaves U and V alone, as the glyphs stay where they are
// on the page. The advance is cut to a whole number: 11 scaled by 0.5 becomes 5.
void FontAtlas::scaleLetterDefinitions(float scaleFactor) {
    for (auto& entry : _letterDefinitions) {
        FontLetterDefinition& def = entry.second;
        def.width *= scaleFactor;
        def.height *= scaleFactor;
        def.offsetX *= scaleFactor;
        def.offsetY *= scaleFactor;
        def.xAdvance = static_cast<int>(def.xAdvance * scaleFactor);
    }
}

void FontAtlas::createFirstPage() {
    delete[] _currentPageData;
    _currentPageData = nullptr;
    if (hasOutline(_fontFreeType)) _lineHeight += 2 * _fontFreeType->getOutlineSize();
    _currentPageDataSize = CacheTextureWidth * CacheTextureHeight * pageBytesPerPixel(_fontFreeType);
    // The trailing parentheses zero the buffer, so pixels no glyph covers stay empty.
    _currentPageData = new (std::nothrow) unsigned char[_currentPageDataSize]();
    if (!_currentPageData) {
        log("FontAtlas: out of memory for a glyph page");
        _currentPageDataSize = 0;
        return;
    }
    auto* texture = new (std::nothrow) Texture2D();
    if (!texture) return;
    texture->initWithData(_currentPageData, _currentPageDataSize, pageFormat(_fontFreeType), CacheTextureWidth,
                          CacheTextureHeight, Size(CacheTextureWidth, CacheTextureHeight));
    addTexture(texture, 0);
    // Drops the reference from new; the one taken by addTexture keeps the page alive.
    texture->release();
}

// Clears the shared buffer, so callers must first upload what the old page still has pending. On
// success, writing continues at the top left of the new page.
bool FontAtlas::startNewPage() {
    std::memset(_currentPageData, 0, _currentPageDataSize);
    auto* texture = new (std::nothrow) Texture2D();
    if (!texture) return false;
    _currentPage++;
    texture->setAntiAliasTexParameters();
    texture->initWithData(_currentPageData, _currentPageDataSize, pageFormat(_fontFreeType), CacheTextureWidth,
                          CacheTextureHeight, Size(CacheTextureWidth, CacheTextureHeight));
    addTexture(texture, _currentPage);
    texture->release();
    _currentPageOrigX = 0.0f;
    _currentPageOrigY = 0.0f;
    _currLineHeight = 0;
    return true;
}

void FontAtlas::uploadRows(int fromY, int toY) {
    // Never past the page, whatever the rows written claim.
    fromY = std::max(fromY, 0);
    toY = std::min(toY, CacheTextureHeight);
    if (fromY >= toY) return;
    Texture2D* texture = getTexture(_currentPage);
    if (!texture) return;
    const int rowBytes = CacheTextureWidth * pageBytesPerPixel(_fontFreeType);
    // The source pointer skips whole rows: with two bytes per pixel, row 10 starts at 10 *
    // CacheTextureWidth * 2.
    texture->updateWithData(_currentPageData + fromY * rowBytes, 0, fromY, CacheTextureWidth, toY - fromY);
}

// Fills charCodeMap with the font's code for each letter that has no definition yet. An encoding
// other than the two handled adds nothing, and renderNewLetters then returns false.
void FontAtlas::collectNewCharacters(const std::u32string& text,
                                     std::unordered_map<char32_t, unsigned int>& charCodeMap) {
    std::u32string newChars;
    if (_letterDefinitions.empty()) {
        // Repeated letters may remain in the list; the map keyed by letter folds them together.
        newChars = text;
    } else {
        for (char32_t c : text)
            if (_letterDefinitions.find(c) == _letterDefinitions.end()) newChars.push_back(c);
    }
    if (newChars.empty()) return;

    const unsigned int encoding = _fontFreeType->getEncoding();
    if (encoding == FontFreeType::EncodingUnicode) {
        for (char32_t c : newChars) charCodeMap[c] = c;
    } else if (encoding == FontFreeType::EncodingGB2312) {
        mapCharsThroughGB2312(newChars, charCodeMap);
    }
}

// Converts the whole list in one go, then walks the output in step with the input to cut it into
// codes. For "A" followed by U+4E2D the output is 41 D6 D0: "A" takes one byte and maps to itself,
// the next letter takes two and gets 0xD6D0.
void FontAtlas::mapCharsThroughGB2312(const std::u32string& newChars,
                                      std::unordered_map<char32_t, unsigned int>& charCodeMap) {
    // Two bytes per letter, the longest code GBK has. The zero fill makes letters that got no
    // output read as code 0.
    std::vector<unsigned char> gbText(newChars.size() * 2, 0);
    if (!_iconvOpened) {
        iconv_t cd = iconv_open("GBK//TRANSLIT", "UTF-32LE");
        if (cd == reinterpret_cast<iconv_t>(-1)) {
            log("FontAtlas: no UTF-32LE to GBK converter");
        } else {
            _iconv = cd;
            _iconvOpened = true;
        }
    }
    if (_iconvOpened) {
        std::vector<char> utf32(newChars.size() * 4);
        for (size_t i = 0; i < newChars.size(); ++i) {
            const uint32_t c = newChars[i];
            // Bytes are written lowest first to match UTF-32LE on any host: U+4E2D becomes 2D 4E
            // 00 00.
            for (int b = 0; b < 4; ++b) utf32[i * 4 + b] = static_cast<char>((c >> (8 * b)) & 0xFF);
        }
        char* in = utf32.data();
        size_t inLeft = utf32.size();
        char* out = reinterpret_cast<char*>(gbText.data());
        size_t outLeft = gbText.size();
        // The converter is reused between calls, so this returns it to its initial state before
        // new text goes in.
        iconv(static_cast<iconv_t>(_iconv), nullptr, nullptr, nullptr, nullptr);
        iconv(static_cast<iconv_t>(_iconv), &in, &inLeft, &out, &outLeft);
    }
    size_t pos = 0;
    for (char32_t c : newChars) {
        if (c < 0x100) {
            charCodeMap[c] = c;
            pos += 1;
        } else {
            unsigned int code = 0;
            if (pos + 1 < gbText.size()) code = (gbText[pos] << 8) | gbText[pos + 1];
            charCodeMap[c] = code;
            pos += 2;
        }
    }
}

// Returns true when there were new letters to process, even if a page could not be created
// partway; false means nothing was added.
bool FontAtlas::renderNewLetters(const std::u32string& text) {
    if (!_fontFreeType || !_currentPageData) return false;
    std::unordered_map<char32_t, unsigned int> codeMap;
    collectNewCharacters(text, codeMap);
    if (codeMap.empty()) return false;

    const int halfPadding = _letterPadding / 2;
    const int halfExtend = _letterEdgeExtend / 2;
    const float scaleFactor = kContentScaleFactor;
    const int distanceExtra = _fontFreeType->isDistanceFieldEnabled() ? 2 * FontFreeType::DistanceMapSpread : 0;
    // First row of the current page not yet uploaded. It starts at the open row, which may already
    // hold letters from earlier calls, and returns to 0 on each new page.
    int startY = static_cast<int>(_currentPageOrigY);

    for (const auto& entry : codeMap) {
        FontLetterDefinition def;
        long bitmapWidth = 0;
        long bitmapHeight = 0;
        Rect rect;
        int xAdvance = 0;
        unsigned char* bitmap = _fontFreeType->getGlyphBitmap(entry.second, bitmapWidth, bitmapHeight, rect, xAdvance);

        bool placed = false;
        if (bitmap && bitmapWidth > 0 && bitmapHeight > 0) {
            const float glyphWidth = rect.size.width + _letterPadding + _letterEdgeExtend;
            const float glyphHeight = rect.size.height + _letterPadding + _letterEdgeExtend;
            // What the write actually covers, which may exceed the metrics by a pixel or two.
            const float spanX = std::max(glyphWidth, static_cast<float>(halfExtend + bitmapWidth + distanceExtra));
            const float spanY = std::max(glyphHeight, static_cast<float>(halfExtend + bitmapHeight + distanceExtra));
            if (spanX > CacheTextureWidth || spanY > CacheTextureHeight) {
                log("FontAtlas: glyph %u of %ldx%ld pixels does not fit a %dx%d page, skipped",
                    static_cast<unsigned>(entry.first), bitmapWidth, bitmapHeight, CacheTextureWidth,
                    CacheTextureHeight);
                if (hasOutline(_fontFreeType)) delete[] bitmap;
            } else {
                def.validDefinition = true;
                def.width = glyphWidth;
                def.height = glyphHeight;
                // The stored quad includes the padding and edge around the glyph, so its origin
                // moves back by half of both to keep the visible shape in place.
                def.offsetX = rect.origin.x - halfPadding - halfExtend;
                def.offsetY = _fontAscender + rect.origin.y - halfPadding - halfExtend;

                // Wraps to the next row when the glyph would cross the right edge: on a page 512
                // wide, x 500 with a span of 20 wraps. If a normal line no longer fits below, the
                // page is finished instead.
                if (_currentPageOrigX + spanX > CacheTextureWidth) {
                    _currentPageOrigY += _currLineHeight;
                    _currLineHeight = 0;
                    _currentPageOrigX = 0;
                    if (_currentPageOrigY + _lineHeight + _letterPadding + _letterEdgeExtend >= CacheTextureHeight) {
                        uploadRows(startY, CacheTextureHeight);
                        // Letters already stored keep their definitions; the rest stay unknown and
                        // are tried again by a later call.
                        if (!startNewPage()) return true;
                        startY = 0;
                    }
                }
                // A glyph taller than what is left below the row goes to a new page.
                if (_currentPageOrigY + spanY > CacheTextureHeight) {
                    uploadRows(startY, CacheTextureHeight);
                    if (!startNewPage()) return true;
                    startY = 0;
                }
                // The tallest glyph decides how far down the next row starts, so rows of mixed
                // heights do not overlap.
                _currLineHeight =
                    std::max(_currLineHeight, static_cast<int>(_letterPadding + bitmapHeight + _letterEdgeExtend));
                _fontFreeType->renderCharAt(_currentPageData, static_cast<int>(_currentPageOrigX + halfExtend),
                                            static_cast<int>(_currentPageOrigY + halfExtend), bitmap, bitmapWidth,
                                            bitmapHeight, CacheTextureHeight);
                def.U = _currentPageOrigX;
                def.V = _currentPageOrigY;
                def.textureID = _currentPage;
                // The extra pixel separates neighbours on the row.
                _currentPageOrigX += glyphWidth + 1;
                // Position and size were computed in page pixels and are divided by the content
                // scale only now, after the packing is done.
                def.U /= scaleFactor;
                def.V /= scaleFactor;
                def.width /= scaleFactor;
                def.height /= scaleFactor;
                def.xAdvance = xAdvance;
                placed = true;
            }
        }
        // Covers letters without a bitmap, such as a space, and glyphs too large for a page. They
        // keep their advance and count as valid when it is not zero. The entry is stored either
        // way, so the letter is not rendered again on each call.
        if (!placed) {
            def = FontLetterDefinition();
            def.validDefinition = xAdvance != 0;
            def.xAdvance = xAdvance;
            _currentPageOrigX += 1;
        }
        _letterDefinitions[entry.first] = def;
    }
    // Sends the rows still pending, down to the bottom of the open row.
    uploadRows(startY, static_cast<int>(_currentPageOrigY) + _currLineHeight);
    return true;
}

// Letter definitions must go together with the pages, since their textureID and coordinates point
// into them. A FreeType font gets an empty first page back.
void FontAtlas::reset() {
    releaseTextures();
    _currLineHeight = 0;
    _currentPage = 0;
    _currentPageOrigX = 0.0f;
    _currentPageOrigY = 0.0f;
    _letterDefinitions.clear();
    if (_fontFreeType) createFirstPage();
}

void FontAtlas::purgeTextures() {
    if (!_fontFreeType) return;
    reset();
    EventDispatcher* dispatcher = EventDispatcher::getCurrent();
    if (!dispatcher) return;
    // Both events go out after the reset, so listeners see an atlas without letters and have to
    // request theirs again. The atlas itself is passed along so they can tell which one changed.
    dispatcher->dispatchCustomEvent(CMD_PURGE_FONTATLAS, this);
    dispatcher->dispatchCustomEvent(CMD_RESET_FONTATLAS, this);
}

} // namespace ember
