// Text into bitmaps for system-font labels: fontconfig finds the font, FreeType draws
// the glyphs; wrapping, alignment, shrink-to-fit and the stroke are our own.
#include "ember/platform/Device.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_STROKER_H

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "ember/core/Log.h"
#include "ember/core/LineBreak.h"
#include "ember/core/StringUtils.h"
#include "ember/platform/FileUtils.h"
#include "ember/platform/FontDefinition.h"
#include "ember/platform/FontFileCheck.h"

namespace ember {

namespace {

// Stands for no limit when a label sets no width or height. It is still a number the layout
// compares with, so a line past 10000 pixels would wrap.
constexpr float kUnlimited = 10000.0f;
// The largest texture side: a canvas beyond it could never be shown.
constexpr int kMaxCanvasSide = 16384;

// Turns UTF-8 into code points, with U+FFFD for what cannot be decoded. The bytes E3 81 82 start
// as 0x3, become 0xC1 after the second byte and 0x3042 after the third.
std::u32string decodeUtf8(const char* text) {
    std::u32string out;
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    while (*p) {
        char32_t c = *p;
        // The lead byte's high bits tell how many bytes follow. -1 marks a byte that cannot start
        // a character, such as a stray continuation byte; it is skipped alone.
        int extra = c < 0x80 ? 0 : (c >> 5) == 0x6 ? 1 : (c >> 4) == 0xE ? 2 : (c >> 3) == 0x1E ? 3 : -1;
        if (extra < 0) {
            out.push_back(0xFFFD);
            ++p;
            continue;
        }
        c = extra == 0 ? c : extra == 1 ? (c & 0x1F) : extra == 2 ? (c & 0x0F) : (c & 0x07);
        ++p;
        bool bad = false;
        for (int i = 0; i < extra; ++i, ++p) {
            // The byte that breaks the sequence is not consumed, so the outer loop decodes it
            // afresh. The terminating zero fails this test too, which keeps a cut-off sequence
            // from reading past the end.
            if ((*p & 0xC0) != 0x80) {
                bad = true;
                break;
            }
            c = (c << 6) | (*p & 0x3F);
        }
        out.push_back(bad ? 0xFFFD : c);
    }
    return out;
}

// Opens the file for reading, so one that exists but cannot be read counts as absent.
bool fileExists(const std::string& path) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    std::fclose(file);
    return true;
}

std::string lowercase(std::string text) {
    // tolower is undefined for negative values, which a plain char gives for bytes above 0x7F;
    // hence the cast.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// index picks the face inside a collection file; 0 is the first, and the sole one in an ordinary
// font file.
struct FontFile {
    std::string path;
    int index = 0;
};

// A glyph's coverage as FreeType drew it, rows top down, and where it stands from the pen.
struct GlyphBitmap {
    // False when FreeType could not draw the glyph. Such an entry is cached as well, so the
    // failure is not tried again.
    bool drawn = false;
    int left = 0;
    // Pixels from the baseline up to the first row, so drawText subtracts it while left is added.
    int top = 0;
    unsigned width = 0;
    unsigned rows = 0;
    // One byte per pixel, width * rows in all, with no padding between rows.
    std::vector<unsigned char> coverage;

    // Copies the pixels because FreeType reuses its buffer for the next glyph. Rows go one by one
    // since pitch, the distance between rows in the source, can be larger than width.
    void keep(const FT_Bitmap& bitmap, int bitmapLeft, int bitmapTop) {
        drawn = true;
        left = bitmapLeft;
        top = bitmapTop;
        width = bitmap.width;
        rows = bitmap.rows;
        coverage.resize(static_cast<size_t>(width) * rows);
        for (unsigned row = 0; row < rows; ++row)
            if (width) std::memcpy(coverage.data() + row * width, bitmap.buffer + row * bitmap.pitch, width);
    }
};

// The process's FreeType library, opened faces and fontconfig look-ups. Main thread only.
class FontLibrary {
public:
    // Created on first use and not deleted, so the faces that layouts refer to stay valid to the
    // end of the process.
    static FontLibrary& get() {
        static FontLibrary* library = new FontLibrary();
        return *library;
    }

    // Gives the face for a file and index, opening it on the first request. The library keeps
    // ownership, so callers must not close it; null means the font cannot be used.
    FT_Face open(const FontFile& file) {
        if (!_library) return nullptr;
        std::string key = file.path + "#" + std::to_string(file.index);
        auto it = _faces.find(key);
        if (it != _faces.end()) return it->second;
        FT_Face face = nullptr;
        // A damaged font file of the game's is named once; its texts take the system font.
        std::string fault = fontFileFault(file.path);
        if (fault.empty() && FT_New_Face(_library, file.path.c_str(), file.index, &face) != 0) {
            face = nullptr;
            fault = "FreeType cannot open it";
        }
        if (!fault.empty())
            ember::logFileFault(file.path, "Device: the font %s cannot be used: %s; its texts take the system font",
                                file.path.c_str(), fault.c_str());
        // A null face is stored too, so a font that failed is not checked or opened again.
        _faces[key] = face;
        return face;
    }

    // Fontconfig's best match for a family; only a match of that family when `exact`. Each
    // answer is kept: a label asks for its font at every text it draws, and fontconfig's
    // configuration does not change while the program runs.
    bool match(const std::string& family, bool exact, FontFile& out) {
        if (!_fontconfig) return false;
        const auto key = std::make_pair(family, exact);
        auto known = _matches.find(key);
        if (known == _matches.end()) {
            FontFile found;
            const bool ok = lookUp(family, exact, found);
            known = _matches.emplace(key, std::make_pair(ok, found)).first;
        }
        // out is written just on success; after a false answer the caller's FontFile is as it was.
        if (known->second.first) out = known->second.second;
        return known->second.first;
    }

    // The advance of a glyph at a pixel size. Loading a hinted glyph after a size is set runs
    // the font's programs again, which was most of what drawing a text cost: a label's text is
    // laid out again whenever it is set, and the same letters come back page after page.
    float advanceOf(FT_Face face, int size, FT_UInt index) {
        // Advances share the bitmaps' key type; the stroke fields are fixed here because the
        // layout uses the same advance for fill and stroke.
        const GlyphKey key{face, size, index, false, 0};
        auto known = _advances.find(key);
        if (known != _advances.end()) return known->second;
        float advance = 0;
        // A face has one current size and is shared by texts of different sizes, so the size is
        // set before each load.
        FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(size));
        // FreeType counts advances in 64ths of a pixel: 640 becomes 10 pixels. A glyph that fails
        // to load is cached with advance 0 and takes no room.
        if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT) == 0) advance = face->glyph->advance.x / 64.0f;
        _advances.emplace(key, advance);
        return advance;
    }

    // A glyph's coverage at a pixel size, filled or stroked by `stroker` (whose radius,
    // FreeType's 26.6, is `stroke`); null when FreeType cannot draw it.
    const GlyphBitmap* bitmapOf(FT_Face face, int size, FT_UInt index, FT_Fixed stroke, FT_Stroker stroker) {
        const GlyphKey key{face, size, index, stroker != nullptr, stroke};
        auto known = _bitmaps.find(key);
        if (known != _bitmaps.end()) return known->second.drawn ? &known->second : nullptr;
        // CJK texts at many sizes could hold every glyph of a font: past a bound, start anew.
        if (_bitmapBytes > kMaxBitmapBytes) {
            // Clearing frees the bitmaps that earlier calls returned. A caller must be done with
            // one bitmap before it asks for the next, as drawText is.
            _bitmaps.clear();
            _bitmapBytes = 0;
        }
        GlyphBitmap drawn;
        FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(size));
        // The stroker works on outlines, so bitmaps embedded in the font are refused for a stroke.
        if (FT_Load_Glyph(face, index, stroker ? FT_LOAD_NO_BITMAP : FT_LOAD_DEFAULT) == 0) {
            if (stroker) {
                FT_Glyph outline = nullptr;
                // Takes a copy out of the face's glyph slot, so the stroking below works on an
                // object of its own.
                if (FT_Get_Glyph(face->glyph, &outline) == 0) {
                    // The final 1 in both calls lets FreeType free the input and put its result in
                    // outline. Whichever step fails, outline names one live glyph, and the single
                    // FT_Done_Glyph below releases it.
                    if (FT_Glyph_Stroke(&outline, stroker, 1) == 0 &&
                        FT_Glyph_To_Bitmap(&outline, FT_RENDER_MODE_NORMAL, nullptr, 1) == 0) {
                        // This cast holds just after FT_Glyph_To_Bitmap has succeeded; before that
                        // the object is an outline glyph.
                        auto* bitmap = reinterpret_cast<FT_BitmapGlyph>(outline);
                        drawn.keep(bitmap->bitmap, bitmap->left, bitmap->top);
                    }
                    FT_Done_Glyph(outline);
                }
            } else if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) == 0) {
                drawn.keep(face->glyph->bitmap, face->glyph->bitmap_left, face->glyph->bitmap_top);
            }
        }
        // Glyphs that could not be drawn are counted by the size of their entry, so they also move
        // the cache towards its bound.
        _bitmapBytes += drawn.coverage.size() + sizeof(GlyphBitmap);
        // Map entries do not move when others are added, so the returned pointer holds until the
        // cache is cleared.
        GlyphBitmap& kept = _bitmaps.emplace(key, std::move(drawn)).first->second;
        return kept.drawn ? &kept : nullptr;
    }

    // A face holding the character, for scripts the chosen font lacks.
    FT_Face fallbackFor(char32_t c) {
        // Faces already known are tried first, in list order, so fontconfig is searched just for a
        // character that none of them has.
        for (FT_Face face : _fallbacks)
            if (face && FT_Get_Char_Index(face, c)) return face;
        if (!_fontconfig || _fallbackMisses.count(c)) return nullptr;
        FcPattern* pattern = FcPatternCreate();
        FcCharSet* charset = FcCharSetCreate();
        FcCharSetAddChar(charset, c);
        FcPatternAddCharSet(pattern, FC_CHARSET, charset);
        FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        FcPattern* font = FcFontMatch(nullptr, pattern, &result);
        FcPatternDestroy(pattern);
        FcCharSetDestroy(charset);
        FT_Face found = nullptr;
        FcChar8* file = nullptr;
        // file points into the pattern, so it has to be used before font is destroyed below.
        if (font && FcPatternGetString(font, FC_FILE, 0, &file) == FcResultMatch) {
            int index = 0;
            FcPatternGetInteger(font, FC_INDEX, 0, &index);
            FT_Face face = open({reinterpret_cast<const char*>(file), index});
            // Fontconfig returns its closest font even when that lacks the character, so the face
            // itself is asked before it joins the fallbacks.
            if (face && FT_Get_Char_Index(face, c)) {
                _fallbacks.push_back(face);
                found = face;
            }
        }
        if (font) FcPatternDestroy(font);
        // Remembers the character so that the costly search is not repeated for it. The known
        // faces are still asked first, so one added later can supply it.
        if (!found) _fallbackMisses[c] = true;
        return found;
    }

    FT_Library library() const { return _library; }

private:
    // Keyed by face, pixel size, glyph and, for an outline, its stroke radius.
    struct GlyphKey {
        FT_Face face;
        int size;
        FT_UInt index;
        bool stroked;
        FT_Fixed stroke;
        // Orders by every field. One left out would make different glyphs share an entry, such as
        // a filled letter and its stroke.
        bool operator<(const GlyphKey& other) const {
            return std::tie(face, size, index, stroked, stroke) <
                   std::tie(other.face, other.size, other.index, other.stroked, other.stroke);
        }
    };
    // 32 MiB. The check runs before a glyph is added, so the total can pass the bound by one
    // glyph.
    static constexpr size_t kMaxBitmapBytes = 32u << 20;

    // Asks fontconfig itself, without the cache in match. FcFontMatch offers some font even for a
    // family that is not installed, so an exact request compares the names of what came back.
    bool lookUp(const std::string& family, bool exact, FontFile& out) {
        FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(family.c_str()));
        if (!pattern) return false;
        FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        FcPattern* font = FcFontMatch(nullptr, pattern, &result);
        FcPatternDestroy(pattern);
        if (!font) return false;
        bool ok = true;
        if (exact) {
            ok = false;
            FcChar8* name = nullptr;
            // A font can carry several family names, for instance in different languages, so the
            // list is walked until fontconfig has no more.
            for (int i = 0; FcPatternGetString(font, FC_FAMILY, i, &name) == FcResultMatch; ++i)
                if (lowercase(reinterpret_cast<const char*>(name)) == lowercase(family)) ok = true;
            // A label may also name a font by its PostScript name; this is tried when no family
            // name matched.
            for (int i = 0; !ok && FcPatternGetString(font, FC_POSTSCRIPT_NAME, i, &name) == FcResultMatch; ++i)
                if (lowercase(reinterpret_cast<const char*>(name)) == lowercase(family)) ok = true;
        }
        FcChar8* file = nullptr;
        int index = 0;
        if (ok && FcPatternGetString(font, FC_FILE, 0, &file) == FcResultMatch) {
            FcPatternGetInteger(font, FC_INDEX, 0, &index);
            // The path is copied here because the string belongs to the pattern, which is
            // destroyed below.
            out.path = reinterpret_cast<const char*>(file);
            out.index = index;
        } else {
            ok = false;
        }
        FcPatternDestroy(font);
        return ok;
    }

    // A failure of either library is remembered rather than reported: open then answers null and
    // match answers false, and the callers handle both.
    FontLibrary() {
        if (FT_Init_FreeType(&_library) != 0) _library = nullptr;
        _fontconfig = FcInit();
        // Fontconfig keeps its configuration until told to let go.
        if (_fontconfig) std::atexit([] { FcFini(); });
        // Latin, Cyrillic, Korean and Japanese first, in this order.
        for (const char* family : {"DejaVu Sans", "Noto Sans CJK JP", "Noto Sans CJK KR"}) {
            FontFile file;
            // The exact match matters: for a family that is not installed, a loose one would put
            // some unrelated font among the fallbacks.
            if (match(family, true, file))
                if (FT_Face face = open(file)) _fallbacks.push_back(face);
        }
    }

    FT_Library _library = nullptr;
    bool _fontconfig = false;
    // Keyed by path, '#' and face index. A null value means the file was tried and cannot be used.
    std::map<std::string, FT_Face> _faces;
    std::vector<FT_Face> _fallbacks;
    // Being in the map is what counts; the stored value is not read.
    std::map<char32_t, bool> _fallbackMisses;
    std::map<std::pair<std::string, bool>, std::pair<bool, FontFile>> _matches;
    std::map<GlyphKey, float> _advances;
    std::map<GlyphKey, GlyphBitmap> _bitmaps;
    size_t _bitmapBytes = 0;
};

// The font a label names: a file of the game's fonts first, then an installed family;
// when there is neither, the system font.
FT_Face findFont(const std::string& fontName) {
    FontLibrary& fonts = FontLibrary::get();
    // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole name is kept.
    // "fonts/Title.ttf" gives the base "Title.ttf" and the family "Title".
    std::string base = fontName.substr(fontName.find_last_of("/\\") + 1);
    bool hasExtension = base.find('.') != std::string::npos;
    std::string family = base.substr(0, base.find_last_of('.'));
    if (!hasExtension) family = base;

    FileUtils* files = FileUtils::getInstance();
    std::vector<std::string> candidates;
    // The name as given comes first, then the family under fonts/ with each known extension, so
    // "Title.ttf" can still be served by fonts/Title.otf.
    if (hasExtension) candidates.push_back(fontName);
    for (const char* extension : {".ttf", ".otf", ".ttc"}) candidates.push_back("fonts/" + family + extension);
    bool found = false;
    for (const std::string& candidate : candidates) {
        std::string path = files ? files->fullPathForFilename(candidate) : candidate;
        if (path.empty() || !fileExists(path)) continue;
        // Set before the face is opened: a file that exists but is damaged is reported by open and
        // must not be reported again as missing.
        found = true;
        if (FT_Face face = fonts.open({path, 0})) return face;
    }
    // A font named by its file is one of the game's: missing, it is said once.
    if (hasExtension && !found)
        ember::logFileFault(fontName, "Device: no font file %s; its texts take the system font", fontName.c_str());

    FontFile file;
    if (!family.empty() && fonts.match(family, true, file))
        if (FT_Face face = fonts.open(file)) return face;
    // The last resort accepts fontconfig's nearest sans-serif. When even that fails the result is
    // null, and layoutText gives up.
    if (fonts.match("DejaVu Sans", true, file) || fonts.match("sans-serif", false, file)) return fonts.open(file);
    return nullptr;
}

// A character ready for drawing: its face (the chosen font or a fallback), the glyph index there
// and the advance in pixels at the layout's size. The code stays with it for wrapping, counting
// ink and giving the text back.
struct Glyph {
    FT_Face face;
    FT_UInt index;
    float advance;
    char32_t code;
};

struct Line {
    std::vector<Glyph> glyphs;
    // Width in pixels without trailing spaces, so alignment goes by what can be seen.
    float width = 0;
};

// Sizes are in pixels. ascender is the distance from the top of a line down to its baseline.
struct TextLayout {
    std::vector<Line> lines;
    float width = 0;
    float height = 0;
    float lineHeight = 0;
    float ascender = 0;
};

// Turns a decoded text into lines at a given size. It refers to the caller's text without copying
// it, so the string must outlive the object; layout can be called again for other sizes, as the
// shrinking in layoutText does.
class Typesetter {
public:
    Typesetter(FT_Face primary, const std::u32string& text) : _primary(primary), _text(text) {}

    // A text shrunk to fit keeps its words whole (CJK still breaks between characters).
    void setKeepWords(bool keep) { _keepWords = keep; }

    // Lays the text out at `size` pixels, wrapping at maxWidth and keeping only the
    // lines that fit in maxHeight.
    TextLayout layout(int size, float maxWidth, float maxHeight) {
        TextLayout result;
        // A size of 0 or less, or one the font rejects, gives a layout with no lines.
        if (size <= 0 || !setSize(_primary, size)) return result;
        result.ascender = _primary->size->metrics.ascender / 64.0f;
        result.lineHeight = _primary->size->metrics.height / 64.0f;
        // Some fonts state no line height; the fallback also keeps the division by it below from
        // being one by zero.
        if (result.lineHeight <= 0) result.lineHeight = static_cast<float>(size);
        _size = size;

        std::vector<Glyph> paragraph;
        // Runs one step past the end so that the last paragraph is wrapped like the others. An
        // empty text therefore gives one empty line, and "a\n" gives two.
        for (size_t i = 0; i <= _text.size(); ++i) {
            if (i == _text.size() || _text[i] == U'\n') {
                wrap(paragraph, maxWidth, _keepWords, result.lines);
                paragraph.clear();
                continue;
            }
            paragraph.push_back(glyphFor(_text[i]));
        }
        // The small addition keeps rounding from losing a line that fits exactly, such as a
        // quotient of 2.99999 for three lines. A height of 50 with lines of 20 holds 2.
        size_t fitting = static_cast<size_t>(std::floor(maxHeight / result.lineHeight + 1e-4f));
        if (result.lines.size() > fitting) result.lines.resize(fitting);
        // Measured after the cut, so lines that were dropped do not widen the text.
        for (const Line& line : result.lines) result.width = std::max(result.width, line.width);
        result.height = result.lines.size() * result.lineHeight;
        return result;
    }

private:
    static bool setSize(FT_Face face, int size) { return FT_Set_Pixel_Sizes(face, 0, size) == 0; }

    // Takes the character from the chosen font, else from a fallback that has it. With neither,
    // index 0 of the chosen font remains, which is its missing-glyph shape.
    Glyph glyphFor(char32_t code) {
        FT_Face face = _primary;
        FT_UInt index = FT_Get_Char_Index(face, code);
        if (!index) {
            if (FT_Face fallback = FontLibrary::get().fallbackFor(code)) {
                face = fallback;
                index = FT_Get_Char_Index(face, code);
            }
        }
        return {face, index, FontLibrary::get().advanceOf(face, _size, index), code};
    }

    // 0x3000 is the ideographic space, the full-width one of CJK text.
    static bool isSpace(char32_t c) { return c == U' ' || c == U'\t' || c == 0x3000; }

    static float widthOf(const std::vector<Glyph>& glyphs, size_t from, size_t to) {
        float w = 0;
        for (size_t i = from; i < to; ++i) w += glyphs[i].advance;
        return w;
    }

    static bool hasCJK(const std::vector<Glyph>& glyphs, size_t from, size_t to) {
        for (size_t i = from; i < to; ++i)
            if (StringUtils::isCJKUnicode(glyphs[i].code)) return true;
        return false;
    }

    // Greedy word wrap; a word wider than the line breaks between characters unless words
    // are kept whole.
    static void wrap(const std::vector<Glyph>& glyphs, float maxWidth, bool keepWords, std::vector<Line>& lines) {
        Line line;
        size_t i = 0;
        // Closes a line: trailing spaces go, the width is measured and the line is moved out. The
        // reset afterwards makes the moved-from object ready for the next line.
        auto finish = [&lines](Line& l) {
            while (!l.glyphs.empty() && isSpace(l.glyphs.back().code)) l.glyphs.pop_back();
            l.width = widthOf(l.glyphs, 0, l.glyphs.size());
            lines.push_back(std::move(l));
            l = Line();
        };
        // Each round takes one word and the spaces after it. Leading spaces count as an empty word
        // of width 0, so a paragraph's indent is kept.
        while (i < glyphs.size()) {
            size_t wordEnd = i;
            while (wordEnd < glyphs.size() && !isSpace(glyphs[wordEnd].code)) ++wordEnd;
            size_t spaceEnd = wordEnd;
            while (spaceEnd < glyphs.size() && isSpace(glyphs[spaceEnd].code)) ++spaceEnd;
            float wordWidth = widthOf(glyphs, i, wordEnd);
            float lineWidth = widthOf(line.glyphs, 0, line.glyphs.size());
            // With a limit of 100 and 60 already on the line, a word of 40 still fits and one of
            // 50 starts a new line. The line's own trailing spaces count in this sum.
            if (!line.glyphs.empty() && lineWidth + wordWidth > maxWidth) finish(line);
            if (line.glyphs.empty() && wordWidth > maxWidth && (!keepWords || hasCJK(glyphs, i, wordEnd))) {
                // One past the paragraph's last visible glyph, so that trailing spaces do not
                // count towards the length of the last line.
                size_t lastInk = glyphs.size();
                while (lastInk > 0 && isSpace(glyphs[lastInk - 1].code)) --lastInk;
                for (size_t k = i; k < wordEnd; ++k) {
                    float w = widthOf(line.glyphs, 0, line.glyphs.size());
                    if (!line.glyphs.empty() && w + glyphs[k].advance > maxWidth) {
                        // Closing punctuation takes the character before it to the new line, and
                        // the text's last line takes characters from the one before until it holds
                        // a few: a lone ending such as "ます" reads as a stray.
                        constexpr size_t kLastLineLeast = 4;
                        // Visible glyphs and inner spaces still to place, this one included. It is
                        // at least 1, because k lies inside a word and so before lastInk.
                        const size_t tail = lastInk - k;
                        size_t carry = LineBreak::isNoBreakBefore(glyphs[k].code) ? 1 : 0;
                        // With 10 glyphs on the line and 2 left, carry is min(4 - 2, 10 - 2) = 2,
                        // so the last line gets 4 glyphs and this one keeps 8. The size - 2 leaves
                        // at least two glyphs behind.
                        if (tail < kLastLineLeast && line.glyphs.size() > 2)
                            carry = std::max(carry, std::min(kLastLineLeast - tail, line.glyphs.size() - 2));
                        // The finished line keeps at least one glyph. On a line of a single glyph
                        // carry drops to 0, so no empty line is produced.
                        carry = std::min(carry, line.glyphs.size() - 1);
                        // Copied before the line is shortened, since finish then moves the line
                        // away.
                        const std::vector<Glyph> carried(line.glyphs.end() - static_cast<std::ptrdiff_t>(carry),
                                                         line.glyphs.end());
                        line.glyphs.resize(line.glyphs.size() - carry);
                        finish(line);
                        line.glyphs.insert(line.glyphs.end(), carried.begin(), carried.end());
                    }
                    line.glyphs.push_back(glyphs[k]);
                }
            } else {
                // The word fits, or is kept whole although it is too wide. In the second case the
                // line's width exceeds the limit, which is how shrinkToFit notices that a smaller
                // size is needed.
                line.glyphs.insert(line.glyphs.end(), glyphs.begin() + i, glyphs.begin() + wordEnd);
            }
            // Spaces are added without a width check; those that end up at a line's end are cut by
            // finish.
            line.glyphs.insert(line.glyphs.end(), glyphs.begin() + wordEnd, glyphs.begin() + spaceEnd);
            i = spaceEnd;
        }
        // Runs for an empty paragraph too, so a blank line in the text takes up its height.
        finish(line);
    }

    FT_Face _primary;
    const std::u32string& _text;
    // Set by layout before glyphFor reads it for the advances.
    int _size = 0;
    bool _keepWords = false;
};

struct Canvas {
    int width;
    int height;
    // Four bytes per pixel, RGBA, top row first and without padding.
    std::vector<unsigned char> pixels;

    // Source-over of a coverage mask in one premultiplied colour.
    void blend(const GlyphBitmap& bitmap, int left, int top, const unsigned char rgba[4]) {
        for (unsigned row = 0; row < bitmap.rows; ++row) {
            int y = top + static_cast<int>(row);
            // Parts of a glyph that lie outside the canvas are skipped, so a text larger than its
            // area is cropped at the edges.
            if (y < 0 || y >= height) continue;
            const unsigned char* src = bitmap.coverage.data() + static_cast<size_t>(row) * bitmap.width;
            for (unsigned col = 0; col < bitmap.width; ++col) {
                int x = left + static_cast<int>(col);
                if (x < 0 || x >= width) continue;
                float coverage = src[col] / 255.0f;
                if (coverage <= 0) continue;
                float a = rgba[3] / 255.0f * coverage;
                unsigned char* dst = pixels.data() + (static_cast<size_t>(y) * width + x) * 4;
                // The colour is multiplied by alpha here, so rgba arrives unmultiplied. Red 255
                // with alpha 128 at full coverage on an empty pixel stores red 128 and alpha 128.
                for (int k = 0; k < 3; ++k)
                    dst[k] = static_cast<unsigned char>(std::lround(rgba[k] * a + dst[k] * (1 - a)));
                dst[3] = static_cast<unsigned char>(std::lround(255 * a + dst[3] * (1 - a)));
            }
        }
    }
};

// Draws either the fill or the stroke of a layout, chosen by strokeSize: 0 leaves the stroker
// null, and bitmapOf then renders filled glyphs. size must be the one the layout was made at, or
// the advances do not match the shapes.
void drawText(Canvas& canvas, const TextLayout& layout, int size, float boxX, float boxY, float boxWidth,
              int horizontal, const unsigned char rgba[4], float strokeSize) {
    FT_Stroker stroker = nullptr;
    // The radius in 64ths of a pixel: a stroke of 2 gives 64, a radius of one pixel. The same
    // number tells strokes apart in the bitmap cache.
    const FT_Fixed stroke = strokeSize > 0 ? static_cast<FT_Fixed>(strokeSize * 32) : 0;
    if (strokeSize > 0) {
        if (FT_Stroker_New(FontLibrary::get().library(), &stroker) != 0) return;
        // The stroke is centred on the outline: half of it lies outside.
        FT_Stroker_Set(stroker, stroke, FT_STROKER_LINECAP_ROUND, FT_STROKER_LINEJOIN_ROUND, 0);
    }
    for (size_t l = 0; l < layout.lines.size(); ++l) {
        const Line& line = layout.lines[l];
        float x = boxX;
        // 2 is right, 3 is centre, and 1 stays at the left edge. In a box of 100, a line of 60
        // moves by 40 or by 20.
        if (horizontal == 2) x += boxWidth - line.width;
        if (horizontal == 3) x += (boxWidth - line.width) / 2;
        // With the box at 10, lines of 20 and an ascender of 15, the third line's baseline is 10 +
        // 2 * 20 + 15 = 65.
        float baseline = boxY + l * layout.lineHeight + layout.ascender;
        for (const Glyph& glyph : line.glyphs) {
            const GlyphBitmap* bitmap = FontLibrary::get().bitmapOf(glyph.face, size, glyph.index, stroke, stroker);
            // A glyph without a bitmap is left out, but the pen still moves on by its advance.
            if (bitmap)
                canvas.blend(*bitmap, static_cast<int>(std::lround(x)) + bitmap->left,
                             static_cast<int>(std::lround(baseline)) - bitmap->top, rgba);
            // x keeps its fraction and is rounded just for placing, so rounding errors do not add
            // up along the line.
            x += glyph.advance;
        }
    }
    if (stroker) FT_Stroker_Done(stroker);
}

// Must leave out newlines and the spaces isSpace knows, because the layout drops newlines and cuts
// trailing spaces. Otherwise layoutText would take a complete text for a clipped one.
bool isInk(char32_t code) { return code != U' ' && code != U'\t' && code != U'\n' && code != 0x3000; }

size_t inkOf(const std::u32string& codes) {
    return static_cast<size_t>(std::count_if(codes.begin(), codes.end(), isInk));
}

size_t inkOf(const TextLayout& layout) {
    size_t ink = 0;
    for (const Line& line : layout.lines)
        for (const Glyph& glyph : line.glyphs) ink += isInk(glyph.code) ? 1 : 0;
    return ink;
}

// The text laid out as the label's definition asks: wrapped at its width, shrunk to fit where its
// overflow says so, and only the lines its height holds. False with no font to draw it in.
bool layoutText(const char* text, const FontDefinition& textDefinition, TextLayout& layout, int& fontSize) {
    FT_Face face = findFont(textDefinition._fontName);
    if (!face) {
        ember::log("Device: no font for \"%s\"", textDefinition._fontName.c_str());
        return false;
    }
    std::u32string codes = decodeUtf8(text);
    Typesetter typesetter(face, codes);
    // A negative size becomes 0, which means unconstrained here, and fractions are dropped: 99.9
    // gives 99.
    auto dimWidth = static_cast<unsigned>(std::max(textDefinition._dimensions.width, 0.0f));
    auto dimHeight = static_cast<unsigned>(std::max(textDefinition._dimensions.height, 0.0f));
    bool wrap = textDefinition._enableWrap;
    int overflow = textDefinition._overflow;

    fontSize = textDefinition._fontSize;
    // Tries sizes one pixel at a time from the present one down to smallest. If none fits, layout
    // and fontSize hold the last try, so a caller that cares must check the result.
    const auto shrinkToFit = [&](int smallest) {
        typesetter.setKeepWords(true);
        float maxWidth = wrap && dimWidth ? static_cast<float>(dimWidth) : kUnlimited;
        for (int size = fontSize; size >= smallest; --size) {
            // The height is practically unlimited here, so no line is dropped and the height test
            // below sees the whole text.
            layout = typesetter.layout(size, maxWidth, 1e9f);
            fontSize = size;
            bool fitsWidth = !dimWidth || std::ceil(layout.width) <= dimWidth;
            bool fitsHeight = !dimHeight || std::ceil(layout.height) <= dimHeight;
            if (fitsWidth && fitsHeight) break;
        }
    };
    if (overflow == 2) {
        // Goes down to one pixel if need be, and what size 1 gives is accepted even if it is still
        // too large.
        shrinkToFit(1);
        return true;
    }
    float boxWidth = dimWidth ? static_cast<float>(dimWidth) : kUnlimited;
    // Overflow 1 without wrapping ignores the width, so lines end just at newlines; the canvas
    // crops what sticks out.
    if (overflow == 1 && !wrap) boxWidth = kUnlimited;
    float boxHeight = dimHeight && overflow != 1 ? static_cast<float>(dimHeight) : kUnlimited;
    layout = typesetter.layout(fontSize, boxWidth, boxHeight);
    // An area with no room for all the text's lines draws it smaller rather than leave a line
    // out, down to a third of its size; past that the lines it holds are drawn.
    if (overflow == 0 && dimWidth && dimHeight && inkOf(layout) < inkOf(codes)) {
        // Kept so that the clipped text at its requested size can come back if shrinking does not
        // help.
        const TextLayout clipped = layout;
        const int requested = fontSize;
        // A size of 24 may go down to 8, and the floor is at least 1.
        shrinkToFit(std::max(1, requested / 3));
        // shrinkToFit does not tell whether it succeeded, so its fit test is repeated on the final
        // layout.
        if (std::ceil(layout.width) > dimWidth || std::ceil(layout.height) > dimHeight) {
            layout = clipped;
            fontSize = requested;
        }
    }
    return true;
}

// The reverse of decodeUtf8: 0x3042 gives E3 81 82. Bytes that could not be decoded come back as
// the three bytes of U+FFFD.
std::string encodeUtf8(char32_t code) {
    std::string out;
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
    return out;
}

} // namespace

// Rebuilds each line from its glyphs' codes, so the strings lack newlines and trailing spaces.
// Null text or no usable font gives an empty list.
std::vector<std::string> Device::getTextLinesForText(const char* text, const FontDefinition& textDefinition) {
    std::vector<std::string> lines;
    TextLayout layout;
    int fontSize = 0;
    if (!text || !layoutText(text, textDefinition, layout, fontSize)) return lines;
    for (const Line& line : layout.lines) {
        std::string drawn;
        for (const Glyph& glyph : line.glyphs) drawn += encodeUtf8(glyph.code);
        lines.push_back(drawn);
    }
    return lines;
}

Data Device::getTextureDataForText(const char* text, const FontDefinition& textDefinition, TextAlign align, int& width,
                                   int& height, bool& hasPremultipliedAlpha) {
    Data ret;
    if (!text) return ret;
    const float requestedWidth = textDefinition._dimensions.width;
    const float requestedHeight = textDefinition._dimensions.height;
    // Checked before the casts to unsigned below, which are undefined for infinities, NaN and
    // values out of range.
    if (!std::isfinite(requestedWidth) || !std::isfinite(requestedHeight) || requestedWidth > kMaxCanvasSide ||
        requestedHeight > kMaxCanvasSide) {
        ember::log("Device: text area %g x %g is not drawable (at most %d a side)", requestedWidth, requestedHeight,
                   kMaxCanvasSide);
        return ret;
    }
    // Splits the alignment into its nibbles: TOP_RIGHT, 0x12, gives vertical 1 and horizontal 2.
    unsigned alignCode = static_cast<unsigned>(align);
    int horizontal = alignCode & 0x0F;
    int vertical = (alignCode >> 4) & 0x0F;
    auto dimWidth = static_cast<unsigned>(std::max(requestedWidth, 0.0f));
    auto dimHeight = static_cast<unsigned>(std::max(requestedHeight, 0.0f));
    TextLayout layout;
    int fontSize = 0;
    if (!layoutText(text, textDefinition, layout, fontSize)) return ret;
    float textWidth = std::ceil(layout.width);
    float textHeight = std::ceil(layout.height);
    // A text that is empty or made of spaces has no width and yields no bitmap.
    if (textWidth <= 0 || textHeight <= 0) return ret;

    // The text can outgrow the limit even when the requested area is small or unset, so its own
    // size is tested as well.
    if (textWidth > kMaxCanvasSide || textHeight > kMaxCanvasSide) {
        ember::log("Device: text of %g x %g is too large to draw (at most %d a side)", textWidth, textHeight,
                   kMaxCanvasSide);
        return ret;
    }
    // A requested side decides the bitmap's size; a side of 0 takes the text's own.
    int bitmapWidth = dimWidth ? static_cast<int>(dimWidth) : static_cast<int>(textWidth);
    int bitmapHeight = dimHeight ? static_cast<int>(dimHeight) : static_cast<int>(textHeight);
    float boxX = 0, boxY = 0;
    // Places the text as one block; drawText then aligns the lines inside it. In a bitmap of 200 a
    // text of 120 starts at 80 for right and 40 for centre. A text larger than the bitmap gives a
    // negative start, and blend crops it.
    if (horizontal == 2) boxX = bitmapWidth - textWidth;
    if (horizontal == 3) boxX = (bitmapWidth - textWidth) / 2;
    if (vertical == 2) boxY = bitmapHeight - textHeight;
    if (vertical == 3) boxY = (bitmapHeight - textHeight) / 2;

    Canvas canvas{bitmapWidth, bitmapHeight, {}};
    canvas.pixels.assign(static_cast<size_t>(bitmapWidth) * bitmapHeight * 4, 0);

    const FontStroke& stroke = textDefinition._stroke;
    // The stroke is drawn first so that the fill covers its inner half.
    if (stroke._strokeEnabled && stroke._strokeSize > 0) {
        unsigned char strokeColor[4] = {stroke._strokeColor.r, stroke._strokeColor.g, stroke._strokeColor.b,
                                        stroke._strokeAlpha};
        drawText(canvas, layout, fontSize, boxX, boxY, textWidth, horizontal, strokeColor, stroke._strokeSize);
    }
    unsigned char fillColor[4] = {textDefinition._fontFillColor.r, textDefinition._fontFillColor.g,
                                  textDefinition._fontFillColor.b, textDefinition._fontAlpha};
    drawText(canvas, layout, fontSize, boxX, boxY, textWidth, horizontal, fillColor, 0);

    // The canvas frees its pixels on return, so the result gets a copy of them.
    auto* bytes = static_cast<unsigned char*>(std::malloc(canvas.pixels.size()));
    if (!bytes) return ret;
    std::memcpy(bytes, canvas.pixels.data(), canvas.pixels.size());
    ret.fastSet(bytes, static_cast<ssize_t>(canvas.pixels.size()));
    // The out-parameters are written last, after the final early return, so an empty result leaves
    // them untouched.
    width = bitmapWidth;
    height = bitmapHeight;
    hasPremultipliedAlpha = true;
    return ret;
}

} // namespace ember
