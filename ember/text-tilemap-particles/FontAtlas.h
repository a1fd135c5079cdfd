#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>

#include "ember/core/Ref.h"

namespace ember {

class Font;
class FontFreeType;
class Texture2D;

// Where one character's image lies in the atlas and how it is placed.
struct FontLetterDefinition {
    float U = 0.0f; // left edge in its page, points
    float V = 0.0f; // top edge in its page, points
    float width = 0.0f;
    float height = 0.0f;
    float offsetX = 0.0f; // from the pen position, atlas pixels
    float offsetY = 0.0f; // image top below the line top, atlas pixels
    int textureID = 0;    // page slot
    bool validDefinition = false;
    int xAdvance = 0; // atlas pixels
};

// The glyph pages and letter definitions of one font at one size and style. Bitmap-font and
// character-map atlases are filled by their font; TrueType atlases render glyphs on demand
// into 512x512 pages. Main thread only.
class FontAtlas : public Ref {
public:
    static constexpr int CacheTextureWidth = 512;
    static constexpr int CacheTextureHeight = 512;
    static const char* CMD_PURGE_FONTATLAS;
    static const char* CMD_RESET_FONTATLAS;

    using LetterDefinitions = std::unordered_map<char32_t, FontLetterDefinition>;

    explicit FontAtlas(Font* font);
    ~FontAtlas() override;

    void addLetterDefinition(char32_t letter, const FontLetterDefinition& definition);
    // Copies the definition out and returns whether it can be drawn.
    bool findLetterDefinition(char32_t letter, FontLetterDefinition& outDefinition) const;
    const LetterDefinitions& getLetterDefinitions() const { return _letterDefinitions; }
    // Shrinking labels restore a saved copy before scaling again.
    void setLetterDefinitions(const LetterDefinitions& definitions) { _letterDefinitions = definitions; }
    void scaleLetterDefinitions(float scaleFactor);

    // Renders the characters of the text that have no definition yet (TrueType only);
    // true when any were added.
    bool renderNewLetters(const std::u32string& text);

    // Retains the texture; what was at the slot is released.
    void addTexture(Texture2D* texture, int slot);
    Texture2D* getTexture(int slot) const;
    const std::unordered_map<int, Texture2D*>& getTextures() const { return _atlasTextures; }
    size_t getTextureCount() const { return _atlasTextures.size(); }

    void setLineHeight(float newHeight) { _lineHeight = newHeight; }
    float getLineHeight() const { return _lineHeight; }

    Font* getFont() const { return _font; }
    int getFontAscender() const { return _fontAscender; }
    int getCurrentPage() const { return _currentPage; }

    // TrueType atlases start again from one empty page and tell their labels to rebuild.
    void purgeTextures();
    void reset();

private:
    void releaseTextures();
    void createFirstPage();
    bool startNewPage();
    void uploadRows(int fromY, int toY);
    void collectNewCharacters(const std::u32string& text, std::unordered_map<char32_t, unsigned int>& charCodeMap);
    void mapCharsThroughGB2312(const std::u32string& newChars, std::unordered_map<char32_t, unsigned int>& charCodeMap);

    std::unordered_map<int, Texture2D*> _atlasTextures;
    LetterDefinitions _letterDefinitions;
    float _lineHeight = 0.0f;
    Font* _font = nullptr;
    FontFreeType* _fontFreeType = nullptr;
    void* _iconv = nullptr;
    bool _iconvOpened = false;
    int _currentPage = 0;
    unsigned char* _currentPageData = nullptr;
    int _currentPageDataSize = 0;
    float _currentPageOrigX = 0.0f;
    float _currentPageOrigY = 0.0f;
    int _letterPadding = 0;
    int _letterEdgeExtend = 2;
    int _fontAscender = 0;
    int _currLineHeight = 0;
};

} // namespace ember
