/*
 * Opens font files through FreeType and turns characters into pixels for atlas pages.
 * createFontObject takes the file bytes from a reference-counted cache shared by name, opens a
 * face on them and fixes its character map and size. getGlyphBitmap then yields one glyph, blended
 * with a stroked outline if there is one, and renderCharAt copies it into a page, first converting
 * it to a distance field when that mode is on. The library handle is process-wide and starts on
 * demand; shutdownFreeType walks the registry of live fonts so that none keeps a handle that dies
 * with the library.
 */
#include "ember/text-tilemap-particles/FontFreeType.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_OUTLINE_H
#include FT_STROKER_H

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <unordered_set>

#include "ember/core/EngineBootstrap.h"
#include "ember/core/StringUtils.h"
#include "ember/core/Log.h"
#include "ember/platform/FileUtils.h"
#include "ember/platform/FontFileCheck.h"
#include "ember/text-tilemap-particles/FontAtlas.h"

namespace ember {

void* FontFreeType::_FTLibrary = nullptr;
bool FontFreeType::_FTInitialized = false;
// A face opened from memory reads these bytes for as long as it lives, without copying them, so an
// entry must outlast the faces made from it. Keys are font names exactly as passed to
// createFontObject.
std::unordered_map<std::string, FontFreeType::FontDataRef> FontFreeType::s_cacheFontData;

const unsigned int FontFreeType::EncodingUnicode = FT_ENCODING_UNICODE;
const unsigned int FontFreeType::EncodingGB2312 = FT_ENCODING_GB2312;

namespace {

// Raw pointers that own nothing: the constructor adds a font and the destructor removes it, which
// lets shutdownFreeType reach fonts still alive.
std::unordered_set<FontFreeType*>& liveFonts() {
    static std::unordered_set<FontFreeType*> fonts;
    return fonts;
}

// Starts FreeType if it is not running, so callers must check for null.
FT_Library library() { return static_cast<FT_Library>(FontFreeType::getFTLibrary()); }

void appendUtf8(std::string& out, char32_t c) {
    std::string utf8;
    StringUtils::utf32ToUtf8(std::u32string(1, c), utf8);
    out += utf8;
}

// Built once, on first use: the 94 characters from 0x21 to 0x7E plus a space, 95 in all.
const std::string& basicLatinGlyphs() {
    static const std::string glyphs = [] {
        std::string text;
        for (char32_t c = 0x21; c <= 0x7E; ++c) appendUtf8(text, c);
        text += ' ';
        return text;
    }();
    return glyphs;
}

// Holds 189 characters: the quote and exclamation mark, 92 from 0x23 to 0x7E, 94 from 0xA1 to
// 0xFE, and a space. Those from 0xA1 up take two bytes each in UTF-8, so the byte length is larger
// than the character count.
const std::string& latin1Glyphs() {
    static const std::string glyphs = [] {
        std::string text = "\"!";
        for (char32_t c = 0x23; c <= 0x7E; ++c) appendUtf8(text, c);
        for (char32_t c = 0xA1; c <= 0xFE; ++c) appendUtf8(text, c);
        text += ' ';
        return text;
    }();
    return glyphs;
}

} // namespace

// The flag is set only after success, so a failed start is tried again on the next call.
bool FontFreeType::initFreeType() {
    if (_FTInitialized) return true;
    FT_Library lib = nullptr;
    if (FT_Init_FreeType(&lib) != 0) return false;
    _FTLibrary = lib;
    _FTInitialized = true;
    return true;
}

void* FontFreeType::getFTLibrary() { return initFreeType() ? _FTLibrary : nullptr; }

void FontFreeType::shutdownFreeType() {
    if (!_FTInitialized) return;
    // This has to come before FT_Done_FreeType, because a stroker is freed through the library's
    // memory manager.
    for (FontFreeType* font : liveFonts()) font->dropLibraryHandles();
    FT_Done_FreeType(static_cast<FT_Library>(_FTLibrary));
    _FTLibrary = nullptr;
    // Cleared only now, since the faces that FT_Done_FreeType has just closed were reading from
    // these buffers.
    s_cacheFontData.clear();
    _FTInitialized = false;
}

// Returns an autoreleased font, or null if the file cannot be used. On failure release() leads to
// the destructor, which closes whatever was opened and gives back the cache reference.
FontFreeType* FontFreeType::create(const std::string& fontName, float fontSize, GlyphCollection glyphs,
                                   const char* customGlyphs, bool distanceFieldEnabled, int outline) {
    auto* font = new (std::nothrow) FontFreeType(distanceFieldEnabled, outline);
    if (!font) return nullptr;
    font->setGlyphCollection(glyphs, customGlyphs);
    if (!font->createFontObject(fontName, fontSize)) {
        font->release();
        return nullptr;
    }
    font->autorelease();
    return font;
}

FontFreeType::FontFreeType(bool distanceFieldEnabled, int outline)
    : _encoding(FT_ENCODING_UNICODE), _distanceFieldEnabled(distanceFieldEnabled && outline <= 0) {
    liveFonts().insert(this);
    if (outline <= 0) return;
    // The outline is scaled like the font size, so both are in the same pixels.
    _outlineSize = outline * kContentScaleFactor;
    FT_Library lib = library();
    if (!lib) return;
    FT_Stroker stroker = nullptr;
    if (FT_Stroker_New(lib, &stroker) != 0) return;
    // The stroker takes its radius in 1/64 pixel: an outline of 2 pixels is passed as 128. If no
    // stroker could be made, _outlineSize stays set and getGlyphBitmap fails for glyphs that have
    // an image.
    FT_Stroker_Set(stroker, static_cast<FT_Fixed>(_outlineSize * 64), FT_STROKER_LINECAP_ROUND,
                   FT_STROKER_LINEJOIN_ROUND, 0);
    _stroker = stroker;
}

// The face is closed before the cache reference is dropped, because dropping the last reference
// frees the bytes the face reads.
FontFreeType::~FontFreeType() {
    liveFonts().erase(this);
    if (_stroker) FT_Stroker_Done(static_cast<FT_Stroker>(_stroker));
    if (_fontRef) FT_Done_Face(static_cast<FT_Face>(_fontRef));
    if (_holdsFontData) {
        auto it = s_cacheFontData.find(_fontName);
        if (it != s_cacheFontData.end() && --it->second.referenceCount <= 0) s_cacheFontData.erase(it);
    }
}

void FontFreeType::dropLibraryHandles() {
    // The stroker is not the library's to free; the face is.
    if (_stroker) FT_Stroker_Done(static_cast<FT_Stroker>(_stroker));
    _stroker = nullptr;
    _fontRef = nullptr;
    // The cache is about to be emptied. Were this still true, the destructor could later take a
    // reference from a new entry that another font had made under the same name.
    _holdsFontData = false;
}

void FontFreeType::setGlyphCollection(GlyphCollection glyphs, const char* customGlyphs) {
    _usedGlyphs = glyphs;
    // A null pointer becomes an empty string, as std::string cannot be assigned from null.
    if (glyphs == GlyphCollection::CUSTOM) _customGlyphs = customGlyphs ? customGlyphs : "";
}

// UTF-8 text of the characters to render in advance, or null for DYNAMIC. For CUSTOM the pointer
// refers to _customGlyphs and lasts only until that string changes or the font is destroyed.
const char* FontFreeType::getGlyphCollectionText() const {
    switch (_usedGlyphs) {
        case GlyphCollection::BASIC_LATIN:
            return basicLatinGlyphs().c_str();
        case GlyphCollection::LATIN1:
            return latin1Glyphs().c_str();
        case GlyphCollection::CUSTOM:
            return _customGlyphs.c_str();
        case GlyphCollection::DYNAMIC:
            break;
    }
    return nullptr;
}

// Opens the face, then picks a character map, then sets the size, and returns false at the first
// step that fails. It leaves partial state behind for the destructor to clear up.
bool FontFreeType::createFontObject(const std::string& fontName, float fontSize) {
    _fontName = fontName;
    auto it = s_cacheFontData.find(fontName);
    if (it != s_cacheFontData.end()) {
        it->second.referenceCount += 1;
    } else {
        it = s_cacheFontData.emplace(fontName, FontDataRef()).first;
        it->second.referenceCount = 1;
        it->second.data = FileUtils::getInstance()->getDataFromFile(fontName);
    }
    // Set before the first failure return, so that the destructor gives the reference back even
    // when the font turns out to be unusable.
    _holdsFontData = true;
    const Data& data = it->second.data;
    FT_Library lib = library();
    if (!lib) return false;

    // A missing or damaged font file is named once; the label that wanted it is not made.
    const std::string path = FileUtils::getInstance()->fullPathForFilename(fontName);
    // The first cause that applies wins: a missing path, then no data, then whatever fontDataFault
    // reports. Only an empty fault lets FreeType see the bytes.
    std::string fault = path.empty() ? "no such file"
                        : data.isNull() ? "it is empty or unreadable"
                                        : fontDataFault(data.getBytes(), static_cast<size_t>(data.getSize()));
    FT_Face face = nullptr;
    if (fault.empty() && FT_New_Memory_Face(lib, data.getBytes(), static_cast<FT_Long>(data.getSize()), 0, &face) != 0)
        fault = "FreeType cannot open it";
    if (!fault.empty()) {
        // An empty name fails without a log entry.
        if (fontName.empty()) return false;
        logFileFault(path.empty() ? fontName : path, "FontFreeType: the font %s cannot be used: %s",
                     (path.empty() ? fontName : path).c_str(), fault.c_str());
        return false;
    }
    _fontRef = face;

    // Unicode is preferred. A font without such a map, as some symbol fonts are, falls back to its
    // first map with a known encoding, and _encoding records that choice for whoever turns
    // characters into codes.
    if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) != 0) {
        if (face->num_charmaps < 1) return false;
        FT_Encoding found = FT_ENCODING_NONE;
        for (int i = 0; i < face->num_charmaps; ++i) {
            if (face->charmaps[i]->encoding != FT_ENCODING_NONE) {
                found = face->charmaps[i]->encoding;
                break;
            }
        }
        if (found == FT_ENCODING_NONE) return false;
        _encoding = found;
        if (FT_Select_Charmap(face, found) != 0) return false;
    }

    // FreeType sizes are in 1/64 point, and at 72 dpi a point is a pixel. With a scale factor of
    // 1, size 24 becomes 1536 and gives a 24 pixel em.
    const FT_F26Dot6 size = static_cast<FT_F26Dot6>(fontSize * 64.0f * kContentScaleFactor);
    if (FT_Set_Char_Size(face, size, size, 72, 72) != 0) return false;

    // The descender is negative below the baseline, so subtracting it adds its depth: 1216 and
    // -320 give 1536, which is 24 pixels after the shift.
    _lineHeight = static_cast<int>((face->size->metrics.ascender - face->size->metrics.descender) >> 6);
    return true;
}

// The atlas is made once and later calls return the same one. For a DYNAMIC collection it starts
// with no glyphs rendered here.
FontAtlas* FontFreeType::createFontAtlas() {
    if (!_fontAtlas) {
        _fontAtlas = new (std::nothrow) FontAtlas(this);
        if (_fontAtlas && _usedGlyphs != GlyphCollection::DYNAMIC) {
            std::u32string glyphs;
            const char* text = getGlyphCollectionText();
            if (text && StringUtils::utf8ToUtf32(text, glyphs)) _fontAtlas->renderNewLetters(glyphs);
        }
    }
    return _fontAtlas;
}

int FontFreeType::getFontAscender() const {
    if (!_fontRef) return 0;
    return static_cast<int>(static_cast<FT_Face>(_fontRef)->size->metrics.ascender >> 6);
}

const char* FontFreeType::getFontFamily() const {
    return _fontRef ? static_cast<FT_Face>(_fontRef)->family_name : nullptr;
}

// Returns a new[] array with one entry per character, or null for empty text or a missing face.
// Entry i + 1 is the adjustment between characters i and i + 1, so entry 0 stays 0; the array is
// zeroed because a face without kerning writes nothing into it.
int* FontFreeType::getHorizontalKerningForText(const std::u32string& text, int& outNumLetters) const {
    if (!_fontRef) return nullptr;
    outNumLetters = static_cast<int>(text.length());
    if (outNumLetters == 0) return nullptr;
    int* sizes = new (std::nothrow) int[outNumLetters]();
    if (!sizes) return nullptr;
    if (FT_HAS_KERNING(static_cast<FT_Face>(_fontRef)) && outNumLetters > 1) {
        for (int i = 0; i < outNumLetters - 1; ++i) sizes[i + 1] = getHorizontalKerningForChars(text[i], text[i + 1]);
    }
    return sizes;
}

int FontFreeType::getHorizontalKerningForChars(char32_t firstChar, char32_t secondChar) const {
    if (!_fontRef) return 0;
    auto face = static_cast<FT_Face>(_fontRef);
    const FT_UInt first = FT_Get_Char_Index(face, firstChar);
    // Index 0 is the missing-glyph box, which has no meaningful kerning with anything.
    if (!first) return 0;
    const FT_UInt second = FT_Get_Char_Index(face, secondChar);
    if (!second) return 0;
    FT_Vector kerning;
    if (FT_Get_Kerning(face, first, second, FT_KERNING_DEFAULT, &kerning) != 0) return 0;
    return static_cast<int>(kerning.x >> 6);
}

bool FontFreeType::hasGlyph(char32_t charCode) const {
    return _fontRef && FT_Get_Char_Index(static_cast<FT_Face>(_fontRef), charCode) != 0;
}

unsigned char* FontFreeType::getGlyphBitmap(unsigned int charCode, long& outWidth, long& outHeight, Rect& outRect,
                                            int& xAdvance) {
    auto fail = [&]() -> unsigned char* {
        outRect.size.width = 0;
        outRect.size.height = 0;
        xAdvance = 0;
        return nullptr;
    };
    if (!_fontRef) return fail();
    auto face = static_cast<FT_Face>(_fontRef);
    FT_Int32 flags = FT_LOAD_RENDER | FT_LOAD_NO_AUTOHINT;
    // Hinting would bend the shape to the pixel grid of this one size, while a distance field is
    // meant to be drawn at other sizes too.
    if (_distanceFieldEnabled) flags |= FT_LOAD_NO_HINTING;
    if (FT_Load_Char(face, charCode, flags) != 0) return fail();

    const FT_Glyph_Metrics& metrics = face->glyph->metrics;
    outRect.origin.x = static_cast<float>(metrics.horiBearingX >> 6);
    // FreeType measures the bearing upwards from the baseline and the rectangle counts downwards,
    // hence the sign: a top 10 pixels above the baseline gives y = -10.
    outRect.origin.y = static_cast<float>(-(metrics.horiBearingY >> 6));
    outRect.size.width = static_cast<float>(metrics.width >> 6);
    outRect.size.height = static_cast<float>(metrics.height >> 6);
    xAdvance = static_cast<int>(metrics.horiAdvance >> 6);

    const FT_Bitmap& bitmap = face->glyph->bitmap;
    outWidth = bitmap.width;
    outHeight = bitmap.rows;
    unsigned char* ret = bitmap.buffer;
    if (ret && bitmap.pixel_mode == FT_PIXEL_MODE_MONO) {
        // A font's embedded bitmap strikes come one bit a pixel; pages take a byte a pixel.
        _packedBitmap.resize(static_cast<size_t>(outWidth * outHeight));
        for (long row = 0; row < outHeight; ++row) {
            // A positive pitch stores the top row first and a negative one the bottom row first,
            // so in the second case rows are read from the end to come out top down.
            const long source = bitmap.pitch > 0 ? row : outHeight - 1 - row;
            const unsigned char* bits = bitmap.buffer + source * std::abs(bitmap.pitch);
            // The leftmost pixel is the highest bit. For x = 10 the byte is 10 >> 3 = 1 and the
            // mask is 0x80 >> 2 = 0x20.
            for (long x = 0; x < outWidth; ++x)
                _packedBitmap[static_cast<size_t>(row * outWidth + x)] = (bits[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
        }
        ret = _packedBitmap.data();
    } else if (ret && bitmap.pitch != static_cast<int>(bitmap.width)) {
        // Pages take packed rows.
        _packedBitmap.resize(static_cast<size_t>(outWidth * outHeight));
        for (long row = 0; row < outHeight; ++row) {
            const long source = bitmap.pitch > 0 ? row : outHeight - 1 - row;
            std::memcpy(_packedBitmap.data() + row * outWidth, bitmap.buffer + source * std::abs(bitmap.pitch),
                        static_cast<size_t>(outWidth));
        }
        ret = _packedBitmap.data();
    }
    // Plain and distance-field glyphs leave here with memory the font or FreeType owns. So do
    // empty ones such as a space, which keep their advance, whereas fail() sets it to 0.
    if (_outlineSize <= 0.0f || !ret || outWidth < 1 || outHeight < 1) return ret;

    const long glyphWidth = outWidth;
    const long glyphHeight = outHeight;
    // getGlyphBitmapWithOutline loads the character again, which overwrites the glyph slot that
    // ret may point into.
    auto* copyBitmap = new (std::nothrow) unsigned char[glyphWidth * glyphHeight];
    if (!copyBitmap) return fail();
    std::memcpy(copyBitmap, ret, static_cast<size_t>(glyphWidth * glyphHeight));

    long bbox[4];
    unsigned char* outlineBitmap = getGlyphBitmapWithOutline(charCode, bbox);
    if (!outlineBitmap) {
        delete[] copyBitmap;
        return fail();
    }

    // From here both boxes are in whole pixels with y pointing up from the baseline. An origin of
    // (1, -10) and a size of 8 x 12 give x from 1 to 9 and y from -2 to 10.
    const long glyphMinX = static_cast<long>(outRect.origin.x);
    const long glyphMaxX = glyphMinX + glyphWidth;
    const long glyphMaxY = static_cast<long>(-outRect.origin.y);
    const long glyphMinY = -glyphHeight - static_cast<long>(outRect.origin.y);

    const long outlineMinX = bbox[0] >> 6;
    const long outlineMaxX = bbox[2] >> 6;
    const long outlineMinY = bbox[1] >> 6;
    const long outlineMaxY = bbox[3] >> 6;
    const long outlineWidth = outlineMaxX - outlineMinX;
    const long outlineHeight = outlineMaxY - outlineMinY;

    // The blend covers the union of both boxes. If the outline spans x -1 to 11 and y -4 to 12
    // around that glyph, the result is 12 wide and 16 high, with its left at -1 and its top at 12.
    const long blendMinX = std::min(outlineMinX, glyphMinX);
    const long blendMaxY = std::max(outlineMaxY, glyphMaxY);
    const long blendWidth = std::max(outlineMaxX, glyphMaxX) - blendMinX;
    const long blendHeight = blendMaxY - std::min(outlineMinY, glyphMinY);

    outRect.origin.x = static_cast<float>(blendMinX);
    // Adding the outline size offsets the extra height above the glyph: with an outline of 2 and a
    // top of 12 this gives -10, the same y as the glyph without its outline.
    outRect.origin.y = static_cast<float>(_outlineSize - blendMaxY);

    unsigned char* blendImage = nullptr;
    if (blendWidth > 0 && blendHeight > 0) {
        // Two bytes per pixel, outline coverage first and glyph coverage second. The zero fill
        // matters, as pixels outside either image are not written for that channel.
        blendImage = new (std::nothrow) unsigned char[blendWidth * blendHeight * 2]();
        if (blendImage) {
            auto put = [&](long x, long y, int channel, unsigned char value) {
                if (x < 0 || y < 0 || x >= blendWidth || y >= blendHeight) return;
                blendImage[(y * blendWidth + x) * 2 + channel] = value;
            };
            const long px = outlineMinX - blendMinX;
            const long py = blendMaxY - outlineMaxY;
            for (long y = 0; y < outlineHeight; ++y)
                for (long x = 0; x < outlineWidth; ++x) put(px + x, py + y, 0, outlineBitmap[y * outlineWidth + x]);
            // Offset of the glyph inside the blend, with y turned to count down from the top. In
            // the example it is 1 - (-1) = 2 across and 12 - 10 = 2 down.
            const long gx = glyphMinX - blendMinX;
            const long gy = blendMaxY - glyphMaxY;
            for (long y = 0; y < glyphHeight; ++y)
                for (long x = 0; x < glyphWidth; ++x) put(gx + x, gy + y, 1, copyBitmap[y * glyphWidth + x]);
        }
    }
    outRect.size.width = static_cast<float>(blendWidth);
    outRect.size.height = static_cast<float>(blendHeight);
    outWidth = blendWidth;
    outHeight = blendHeight;
    delete[] outlineBitmap;
    delete[] copyBitmap;
    return blendImage;
}

// Renders the stroked contour as 8-bit coverage into a new[] buffer the caller must delete. The
// box is returned in 1/64 pixel as min x, min y, max x, max y, and is written only on success.
unsigned char* FontFreeType::getGlyphBitmapWithOutline(unsigned int charCode, long bbox[4]) {
    auto face = static_cast<FT_Face>(_fontRef);
    if (!face || !_stroker) return nullptr;
    // Embedded bitmaps are refused because the stroker needs a vector outline.
    if (FT_Load_Char(face, charCode, FT_LOAD_NO_BITMAP) != 0) return nullptr;
    if (face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) return nullptr;
    FT_Glyph glyph = nullptr;
    if (FT_Get_Glyph(face->glyph, &glyph) != 0) return nullptr;
    // The last argument makes a successful stroke replace and free the original glyph, so one
    // FT_Done_Glyph is enough afterwards.
    FT_Glyph_Stroke(&glyph, static_cast<FT_Stroker>(_stroker), 1);
    if (glyph->format != FT_GLYPH_FORMAT_OUTLINE) {
        FT_Done_Glyph(glyph);
        return nullptr;
    }
    FT_Outline* outline = &reinterpret_cast<FT_OutlineGlyph>(glyph)->outline;
    FT_BBox box;
    // Grid fitting rounds the box outwards to whole pixels, so the shifts below lose nothing.
    FT_Glyph_Get_CBox(glyph, FT_GLYPH_BBOX_GRIDFIT, &box);
    const long width = (box.xMax - box.xMin) >> 6;
    const long rows = (box.yMax - box.yMin) >> 6;
    unsigned char* buffer = nullptr;
    if (width > 0 && rows > 0) buffer = new (std::nothrow) unsigned char[width * rows]();
    if (!buffer) {
        FT_Done_Glyph(glyph);
        return nullptr;
    }
    FT_Bitmap bitmap;
    std::memset(&bitmap, 0, sizeof(bitmap));
    bitmap.buffer = buffer;
    bitmap.width = static_cast<unsigned int>(width);
    bitmap.rows = static_cast<unsigned int>(rows);
    bitmap.pitch = static_cast<int>(width);
    bitmap.pixel_mode = FT_PIXEL_MODE_GRAY;
    bitmap.num_grays = 256;
    FT_Raster_Params params;
    std::memset(&params, 0, sizeof(params));
    params.source = outline;
    params.target = &bitmap;
    params.flags = FT_RASTER_FLAG_AA;
    // The rasterizer draws from the bitmap's own origin, so the lower left corner of the box is
    // moved to (0, 0). The outline lives inside the glyph, which therefore cannot be freed until
    // rendering is done.
    FT_Outline_Translate(outline, -box.xMin, -box.yMin);
    const bool rendered = FT_Outline_Render(library(), outline, &params) == 0;
    FT_Done_Glyph(glyph);
    if (!rendered) {
        delete[] buffer;
        return nullptr;
    }
    bbox[0] = box.xMin;
    bbox[1] = box.yMin;
    bbox[2] = box.xMax;
    bbox[3] = box.yMax;
    return buffer;
}

void FontFreeType::renderCharAt(unsigned char* dest, int posX, int posY, unsigned char* bitmap, long bitmapWidth,
                                long bitmapHeight, int pageHeight) {
    const int pageWidth = FontAtlas::CacheTextureWidth;
    // Rows and columns that fall outside the page are dropped, never written.
    auto copyRows = [&](const unsigned char* source, long width, long height, int bytesPerPixel) {
        if (posX < 0 || posY < 0 || posX >= pageWidth) return;
        // At posX 508 on a 512-wide page, a glyph 10 wide keeps 4 columns. Source rows are still
        // stepped by the full width, so clipping does not skew the image.
        const long columns = std::min<long>(width, pageWidth - posX);
        const long rows = std::min<long>(height, pageHeight - posY);
        for (long r = 0; r < rows; ++r)
            std::memcpy(dest + ((posY + r) * pageWidth + posX) * bytesPerPixel, source + r * width * bytesPerPixel,
                        static_cast<size_t>(columns * bytesPerPixel));
    };
    // The three modes differ in who owns the bitmap. A distance field is a temporary made here and
    // only that is freed, an outlined bitmap was allocated for this call and is freed, and a plain
    // one belongs to the font and must not be.
    if (_distanceFieldEnabled) {
        unsigned char* field = makeDistanceMap(bitmap, bitmapWidth, bitmapHeight);
        if (field) copyRows(field, bitmapWidth + 2 * DistanceMapSpread, bitmapHeight + 2 * DistanceMapSpread, 1);
        delete[] field;
    } else if (_outlineSize > 0.0f) {
        copyRows(bitmap, bitmapWidth, bitmapHeight, 2);
        delete[] bitmap;
    } else {
        copyRows(bitmap, bitmapWidth, bitmapHeight, 1);
    }
}

namespace {

const double kSqrt2 = 1.4142136;
const double kFar = 1000000.0;

// Finds the unit direction of rising coverage at partly covered pixels, from the eight neighbours
// with the straight ones weighted by the square root of 2. Other pixels and the outermost frame
// are left untouched, so gx and gy must come in zeroed.
void computeGradient(const std::vector<double>& img, int w, int h, std::vector<double>& gx, std::vector<double>& gy) {
    for (int i = 1; i < h - 1; ++i) {
        for (int j = 1; j < w - 1; ++j) {
            const int k = i * w + j;
            if (img[k] <= 0.0 || img[k] >= 1.0) continue;
            double x = -img[k - w - 1] - kSqrt2 * img[k - 1] - img[k + w - 1] + img[k - w + 1] + kSqrt2 * img[k + 1] +
                       img[k + w + 1];
            double y = -img[k - w - 1] - kSqrt2 * img[k - w] - img[k - w + 1] + img[k + w - 1] + kSqrt2 * img[k + w] +
                       img[k + w + 1];
            const double length = x * x + y * y;
            if (length > 0.0) {
                const double root = std::sqrt(length);
                x /= root;
                y /= root;
            }
            gx[k] = x;
            gy[k] = y;
        }
    }
}

// Distance from a pixel centre to the edge through it, from the edge direction and the coverage.
double edgeDistance(double gx, double gy, double a) {
    // For an edge along the pixel grid the distance is linear in coverage: 0.25 gives 0.25 outside
    // and 0.75 gives -0.25. This also catches a zero gradient, which would divide by zero below.
    if (gx == 0.0 || gy == 0.0) return 0.5 - a;
    const double length = std::sqrt(gx * gx + gy * gy);
    if (length > 0.0) {
        gx /= length;
        gy /= length;
    }
    gx = std::fabs(gx);
    gy = std::fabs(gy);
    // By symmetry every direction can be folded into one octant with gx >= gy, leaving three cases
    // to solve.
    if (gx < gy) std::swap(gx, gy);
    // Below a1 the edge cuts off only a corner triangle, and above 1 - a1 it leaves only one
    // uncovered. At 45 degrees a1 is 0.5, and a coverage of 0.125 gives 0.7071 - 0.3536 = 0.3536.
    const double a1 = 0.5 * gy / gx;
    if (a < a1) return 0.5 * (gx + gy) - std::sqrt(2.0 * gx * gy * a);
    if (a < 1.0 - a1) return (0.5 - a) * gx;
    return -0.5 * (gx + gy) + std::sqrt(2.0 * gx * gy * (1.0 - a));
}

// Spreads distances outwards from the shape by passing nearest-edge offsets between neighbours. dx
// and dy lead from the nearest edge pixel found so far to this one. The image and gradients are
// held by reference and must stay alive and unchanged during run().
struct DistanceField {
    const std::vector<double>& img;
    const std::vector<double>& gx;
    const std::vector<double>& gy;
    int w;
    int h;
    std::vector<int> dx;
    std::vector<int> dy;
    std::vector<double> dist;

    double candidate(int index, int offX, int offY) const {
        const int closest = index - offX - offY * w;
        double a = std::min(1.0, std::max(0.0, img[closest]));
        // No coverage means no edge there, so a neighbour that has not found the shape yet offers
        // nothing useful.
        if (a == 0.0) return kFar;
        const double di = std::sqrt(static_cast<double>(offX) * offX + static_cast<double>(offY) * offY);
        // Away from the edge pixel, the line to it serves as the edge direction. An offset of (3,
        // 0) to a pixel with coverage 0.25 gives 3 + 0.25 = 3.25.
        const double df = di == 0.0 ? edgeDistance(gx[closest], gy[closest], a) : edgeDistance(offX, offY, a);
        return di + df;
    }

    // Takes the neighbour's nearest edge pixel when it is nearer to this pixel.
    bool tryNeighbour(int x, int y, int nx, int ny) {
        if (nx < 0 || ny < 0 || nx >= w || ny >= h) return false;
        const int index = y * w + x;
        if (dist[index] <= 0.0) return false;
        const int n = ny * w + nx;
        // The neighbour's offset is extended by the step from it to here: with dx[n] = 2 at nx =
        // 4, the pixel at x = 5 gets 3.
        const int offX = dx[n] + (x - nx);
        const int offY = dy[n] + (y - ny);
        const double d = candidate(index, offX, offY);
        // The small margin keeps rounding noise from counting as progress, which could otherwise
        // keep the loop in run() going.
        if (d < dist[index] - 0.001) {
            dx[index] = offX;
            dy[index] = offY;
            dist[index] = d;
            return true;
        }
        return false;
    }

    // Empty pixels start far away, partly covered ones at their own edge distance, and full ones
    // at 0. Downward and upward sweeps, each with a pass back along the row, then repeat until
    // nothing improves.
    void run() {
        const int size = w * h;
        dx.assign(size, 0);
        dy.assign(size, 0);
        dist.assign(size, 0.0);
        for (int i = 0; i < size; ++i) {
            if (img[i] <= 0.0)
                dist[i] = kFar;
            else if (img[i] < 1.0)
                dist[i] = edgeDistance(gx[i], gy[i], img[i]);
        }
        bool changed = true;
        while (changed) {
            changed = false;
            for (int y = 0; y < h; ++y) {
                for (int x = 0; x < w; ++x) {
                    changed |= tryNeighbour(x, y, x - 1, y);
                    changed |= tryNeighbour(x, y, x - 1, y - 1);
                    changed |= tryNeighbour(x, y, x, y - 1);
                    changed |= tryNeighbour(x, y, x + 1, y - 1);
                }
                for (int x = w - 1; x >= 0; --x) changed |= tryNeighbour(x, y, x + 1, y);
            }
            for (int y = h - 1; y >= 0; --y) {
                for (int x = w - 1; x >= 0; --x) {
                    changed |= tryNeighbour(x, y, x + 1, y);
                    changed |= tryNeighbour(x, y, x + 1, y + 1);
                    changed |= tryNeighbour(x, y, x, y + 1);
                    changed |= tryNeighbour(x, y, x - 1, y + 1);
                }
                for (int x = 0; x < w; ++x) changed |= tryNeighbour(x, y, x - 1, y);
            }
        }
        // Pixels more than half covered have negative edge distances. They count as 0 here because
        // the run on the inverted image measures that side.
        for (double& d : dist) d = std::max(d, 0.0);
    }
};

} // namespace

unsigned char* FontFreeType::makeDistanceMap(const unsigned char* img, long width, long height) {
    if (!img || width < 0 || height < 0) return nullptr;
    // The margin leaves room for the field outside the shape: a 10 x 12 glyph becomes 16 x 18. It
    // also keeps glyph pixels off the outer frame that computeGradient skips.
    const int w = static_cast<int>(width) + 2 * DistanceMapSpread;
    const int h = static_cast<int>(height) + 2 * DistanceMapSpread;
    const int size = w * h;
    std::vector<double> coverage(size, 0.0);
    for (long y = 0; y < height; ++y)
        for (long x = 0; x < width; ++x)
            coverage[(y + DistanceMapSpread) * w + x + DistanceMapSpread] = img[y * width + x] / 255.0;

    std::vector<double> gx(size, 0.0);
    std::vector<double> gy(size, 0.0);
    computeGradient(coverage, w, h, gx, gy);
    DistanceField outside{coverage, gx, gy, w, h, {}, {}, {}};
    outside.run();

    // Inverting the coverage turns the inside into the outside, so the same algorithm measures
    // depth within the shape.
    std::vector<double> inverse(size);
    for (int i = 0; i < size; ++i) inverse[i] = 1.0 - coverage[i];
    // The first run has finished reading these vectors and keeps its distances in its own dist, so
    // they can be reused.
    std::fill(gx.begin(), gx.end(), 0.0);
    std::fill(gy.begin(), gy.end(), 0.0);
    computeGradient(inverse, w, h, gx, gy);
    DistanceField inside{inverse, gx, gy, w, h, {}, {}, {}};
    inside.run();

    auto* out = new (std::nothrow) unsigned char[size];
    if (!out) return nullptr;
    for (int i = 0; i < size; ++i) {
        // The edge lies at 128 and each pixel of distance is worth 16: two pixels outside gives 96
        // and two inside gives 160. The clamp absorbs larger distances, so an image without any
        // coverage comes out as all 0.
        const double value = 128.0 - 16.0 * (outside.dist[i] - inside.dist[i]);
        out[i] = static_cast<unsigned char>(std::min(255.0, std::max(0.0, value)));
    }
    return out;
}

} // namespace ember
