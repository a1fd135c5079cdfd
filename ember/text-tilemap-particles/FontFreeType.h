#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "ember/core/Data.h"
#include "ember/core/Geometry.h"
#include "ember/text-tilemap-particles/Font.h"
#include "ember/platform/FontDefinition.h"

namespace ember {

// A TrueType (or other FreeType-readable) font at one pixel size: glyph bitmaps plain,
// with a stroked outline in a second channel, or as a signed distance field.
class FontFreeType : public Font {
public:
    // Pixels added on each side of a distance-field glyph.
    static constexpr int DistanceMapSpread = 3;

    // FreeType's encoding tags, as the atlas needs them to map characters to glyphs.
    static const unsigned int EncodingUnicode;
    static const unsigned int EncodingGB2312;

    static FontFreeType* create(const std::string& fontName, float fontSize, GlyphCollection glyphs,
                                const char* customGlyphs, bool distanceFieldEnabled = false, int outline = 0);

    // The process-wide FreeType library handle, started when needed; null on failure.
    static void* getFTLibrary();
    static bool isFreeTypeInitialized() { return _FTInitialized; }
    static void shutdownFreeType();

    // Font-file contents shared by every face made from the same file.
    struct FontDataRef {
        Data data;
        int referenceCount = 0;
    };
    static std::unordered_map<std::string, FontDataRef>& fontDataCache() { return s_cacheFontData; }

    FontAtlas* createFontAtlas() override;
    int* getHorizontalKerningForText(const std::u32string& text, int& outNumLetters) const override;
    int getFontMaxHeight() const override { return _lineHeight; }

    int getFontAscender() const;
    const char* getFontFamily() const;
    const std::string& getFontName() const { return _fontName; }
    unsigned int getEncoding() const { return _encoding; }
    bool isDistanceFieldEnabled() const { return _distanceFieldEnabled; }
    float getOutlineSize() const { return _outlineSize; }
    GlyphCollection getGlyphCollection() const { return _usedGlyphs; }

    // The image of the character (a code of the selected character map): width x height
    // bytes, two per pixel with an outline. With an outline the caller owns the result
    // (renderCharAt frees it); otherwise it belongs to the font and is valid until the next
    // glyph loads. Null for empty glyphs and failures.
    unsigned char* getGlyphBitmap(unsigned int charCode, long& outWidth, long& outHeight, Rect& outRect, int& xAdvance);
    // Writes the glyph into a 512-wide page at (x, y), clipped to the page, and frees the
    // bitmap when it was made for the caller.
    void renderCharAt(unsigned char* dest, int posX, int posY, unsigned char* bitmap, long bitmapWidth,
                      long bitmapHeight, int pageHeight = 512);

    // A (width + 6) x (height + 6) signed distance field of 8-bit coverage; new[] result.
    static unsigned char* makeDistanceMap(const unsigned char* img, long width, long height);

    int getHorizontalKerningForChars(char32_t firstChar, char32_t secondChar) const;
    // Whether the face draws this character itself rather than its missing-glyph box.
    bool hasGlyph(char32_t charCode) const;

protected:
    // A distance field is made only without outline: the two glyph layouts exclude each other.
    FontFreeType(bool distanceFieldEnabled = false, int outline = 0);
    ~FontFreeType() override;

    bool createFontObject(const std::string& fontName, float fontSize);

private:
    static bool initFreeType();
    unsigned char* getGlyphBitmapWithOutline(unsigned int charCode, long bbox[4]);
    // A shutdown takes the face, stroker and file data from fonts still alive.
    void dropLibraryHandles();
    void setGlyphCollection(GlyphCollection glyphs, const char* customGlyphs);
    const char* getGlyphCollectionText() const;

    static void* _FTLibrary;
    static bool _FTInitialized;
    static std::unordered_map<std::string, FontDataRef> s_cacheFontData;

    void* _fontRef = nullptr;
    void* _stroker = nullptr;
    unsigned int _encoding;
    std::string _fontName;
    bool _distanceFieldEnabled = false;
    float _outlineSize = 0.0f;
    int _lineHeight = 0;
    FontAtlas* _fontAtlas = nullptr;
    GlyphCollection _usedGlyphs = GlyphCollection::LATIN1;
    std::string _customGlyphs;
    bool _holdsFontData = false;
    std::vector<unsigned char> _packedBitmap;
};

} // namespace ember
