/*
 * Reads bitmap font descriptions, in text or binary form, and turns them into atlases.
 * FontFNT::create gets a BMFontConfiguration through loadConfiguration, which parses a file once
 * and then serves it from a shared table. The parsers fill the character and kerning dictionaries,
 * the line height and the image name. createFontAtlas converts the characters into letter
 * definitions, and the kerning is looked up directly in the configuration. Each font retains its
 * configuration, so emptying the table doesn't affect fonts in use.
 */
#include "ember/text-tilemap-particles/FontFNT.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "ember/core/EngineBootstrap.h"
#include "ember/core/Log.h"
#include "ember/core/StringUtils.h"
#include "ember/platform/FileUtils.h"
#include "ember/renderer/Texture2D.h"
#include "ember/renderer/TextureCache.h"
#include "ember/text-tilemap-particles/FontAtlas.h"

namespace ember {

// Created by the first loadConfiguration call and null again after purgeCachedData, so both check
// it before use.
Map<std::string, BMFontConfiguration*>* FontFNT::s_configurations = nullptr;

namespace {

// Includes the terminating zero, so at most 511 characters of a line are parsed.
const size_t kLineBufferSize = 512;

// Packs a pair into one key with the first character in the upper half: 65 and 86 give
// 0x0000004100000056. The order matters, so "AV" and "VA" are separate entries. The cast must
// precede the shift, as shifting a 32-bit value by 32 is undefined.
uint64_t kerningKey(uint32_t first, uint32_t second) { return (static_cast<uint64_t>(first) << 32) | second; }

// Values are stored low byte first: 0x34 0x12 reads as 0x1234. Assembling them from bytes works at
// any address, which matters because block positions in the file needn't be aligned.
uint16_t readU16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
// Reinterprets the same 16 bits as signed, so 0xFFFE becomes -2. Offsets, advances and kerning
// amounts can be negative.
int16_t readI16(const unsigned char* p) { return static_cast<int16_t>(readU16(p)); }
uint32_t readU32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

bool startsWith(const char* line, const char* prefix) { return std::strncmp(line, prefix, std::strlen(prefix)) == 0; }

// The text after the key, searched from the cursor; the cursor moves past the key.
const char* afterKey(const char*& cursor, const char* key) {
    // One missing key sets the cursor to null, and every later search with that cursor fails too.
    // Callers must therefore ask for keys in the order they stand in the line, and values after a
    // gap keep their defaults.
    if (!cursor) return nullptr;
    const char* found = std::strstr(cursor, key);
    if (!found) {
        cursor = nullptr;
        return nullptr;
    }
    cursor = found + std::strlen(key);
    return cursor;
}

} // namespace

BMFontConfiguration* BMFontConfiguration::create(const std::string& fntFile) {
    auto* configuration = new (std::nothrow) BMFontConfiguration();
    if (!configuration) return nullptr;
    // A failed parse may have filled some fields already. The half-built object is deleted here
    // and never reaches a caller.
    if (!configuration->initWithFNTfile(fntFile)) {
        delete configuration;
        return nullptr;
    }
    configuration->autorelease();
    return configuration;
}

BMFontConfiguration::~BMFontConfiguration() {
    _fontDefDictionary.clear();
    _kerningDictionary.clear();
    delete _characterSet;
}

bool BMFontConfiguration::initWithFNTfile(const std::string& fntFile) {
    // The returned set belongs to this object from here on, and the destructor deletes it. Null
    // marks a file that couldn't be read or parsed.
    _characterSet = parseConfigFile(fntFile);
    return _characterSet != nullptr;
}

std::string BMFontConfiguration::getDescription() const {
    return StringUtils::formatString("<BMFontConfiguration = %u | Glyphs:%d Kernings:%d | Image = %s>", _objectId,
                                     static_cast<int>(_fontDefDictionary.size()),
                                     static_cast<int>(_kerningDictionary.size()), _atlasName.c_str());
}

std::set<unsigned int>* BMFontConfiguration::parseConfigFile(const std::string& controlFile) {
    const std::string contents = FileUtils::getInstance()->getStringFromFile(controlFile);
    if (contents.empty()) return nullptr;
    // The first bytes choose the parser: "BMF" means binary, a leading zero byte is refused, and
    // everything else is treated as text.
    if (contents.size() >= 3 && contents.compare(0, 3, "BMF") == 0)
        return parseBinaryConfigFile(reinterpret_cast<const unsigned char*>(contents.data()), contents.size(),
                                     controlFile);
    if (contents[0] == '\0') {
        log("BMFontConfiguration: %s is not a bitmap font description", controlFile.c_str());
        return nullptr;
    }
    return parseTextConfigFile(contents, controlFile);
}

std::set<unsigned int>* BMFontConfiguration::parseTextConfigFile(const std::string& contents,
                                                                 const std::string& controlFile) {
    auto* validChars = new (std::nothrow) std::set<unsigned int>();
    if (!validChars) return nullptr;
    char line[kLineBufferSize];
    size_t start = 0;
    for (;;) {
        const size_t end = contents.find('\n', start);
        // A last line without its line feed is not read.
        if (end == std::string::npos) break;
        // Longer lines are cut to what the buffer holds.
        const size_t length = std::min(end - start, kLineBufferSize - 1);
        // The copy gives each line its own terminator. Without it, the string searches and sscanf
        // calls would run on into the following lines.
        std::memcpy(line, contents.data() + start, length);
        line[length] = '\0';
        // Continues after the line feed even when the line was cut, so the rest of a long line
        // isn't taken for a new one.
        start = end + 1;

        // The tests go by fixed line beginnings, and their order matters: "chars c" has to be
        // tested before "char", which would also match the count line. Lines with another
        // beginning are ignored.
        if (startsWith(line, "info face")) {
            parseInfoArguments(line);
        } else if (startsWith(line, "common lineHeight")) {
            parseCommonArguments(line);
        } else if (startsWith(line, "page id")) {
            parseImageFileName(line, controlFile);
        } else if (startsWith(line, "chars c")) {
            // the character count: nothing to keep
        } else if (startsWith(line, "char")) {
            parseCharacterDefinition(line);
        } else if (startsWith(line, "kerning first")) {
            parseKerningEntry(line);
        }
    }
    for (const auto& entry : _fontDefDictionary) validChars->insert(entry.first);
    return validChars;
}

void BMFontConfiguration::parseInfoArguments(const char* line) {
    const char* cursor = line;
    // Without the key, or without a number after it, the field keeps its earlier value.
    if (const char* value = afterKey(cursor, "size=")) std::sscanf(value, "%d", &_fontSize);
}

void BMFontConfiguration::parseCommonArguments(const char* line) {
    const char* cursor = line;
    if (const char* value = afterKey(cursor, "lineHeight=")) std::sscanf(value, "%d", &_commonHeight);
}

void BMFontConfiguration::parseImageFileName(const char* line, const std::string& fntFile) {
    int pageId = 0;
    std::sscanf(line, "page id=%d", &pageId);
    // The name is whatever stands between the first two quotes, so it may contain spaces. If
    // either quote is missing, the image name stays as it was.
    const char* open = std::strchr(line, '"');
    if (!open) return;
    const char* close = std::strchr(open + 1, '"');
    if (!close) return;
    const std::string fileName(open + 1, close);
    // Resolved against the description file, since the image is named relative to it.
    _atlasName = FileUtils::getInstance()->fullPathFromRelativeFile(fileName, fntFile);
}

void BMFontConfiguration::parseCharacterDefinition(const char* line) {
    BMFontDef def;
    const char* cursor = line;
    const char* id = afterKey(cursor, "id=");
    // Without a readable id there is nothing to file the character under, so the line is dropped.
    // The other values may be missing and then count as 0.
    if (!id || std::sscanf(id, "%u", &def.charID) != 1) return;
    float values[4] = {0, 0, 0, 0};
    const char* floatKeys[4] = {"x=", "y=", "width=", "height="};
    // "char id=65 x=10 y=20 width=8 height=12" gives the rectangle (10, 20, 8, 12). The shared
    // cursor keeps moving forward, so the keys here and in the next loop must follow the order of
    // the line.
    for (int i = 0; i < 4; ++i)
        if (const char* value = afterKey(cursor, floatKeys[i])) std::sscanf(value, "%f", &values[i]);
    def.rect = Rect(values[0], values[1], values[2], values[3]);
    short shorts[3] = {0, 0, 0};
    const char* shortKeys[3] = {"xoffset=", "yoffset=", "xadvance="};
    for (int i = 0; i < 3; ++i)
        if (const char* value = afterKey(cursor, shortKeys[i])) std::sscanf(value, "%hd", &shorts[i]);
    def.xOffset = shorts[0];
    def.yOffset = shorts[1];
    def.xAdvance = shorts[2];
    addCharacter(def);
}

void BMFontConfiguration::parseKerningEntry(const char* line) {
    int first = 0;
    int second = 0;
    int amount = 0;
    const char* cursor = line;
    if (const char* value = afterKey(cursor, "first=")) std::sscanf(value, "%d", &first);
    if (const char* value = afterKey(cursor, "second=")) std::sscanf(value, "%d", &second);
    if (const char* value = afterKey(cursor, "amount=")) std::sscanf(value, "%d", &amount);
    // A pair listed twice keeps its last amount. The casts make the key equal to the one
    // getHorizontalKerningForChars builds from the characters.
    _kerningDictionary[kerningKey(static_cast<uint32_t>(first), static_cast<uint32_t>(second))] = amount;
}

// A later definition with the same code replaces the earlier one.
void BMFontConfiguration::addCharacter(const BMFontDef& def) { _fontDefDictionary[def.charID] = def; }

std::set<unsigned int>* BMFontConfiguration::parseBinaryConfigFile(const unsigned char* data, size_t size,
                                                                   const std::string& controlFile) {
    const size_t headerSize = 4;
    const size_t blockHeaderSize = 5;
    if (size < headerSize) {
        log("BMFontConfiguration: %s is truncated", controlFile.c_str());
        return nullptr;
    }
    // The 4 header bytes are skipped. After them come blocks, each with a type byte, a 4-byte size
    // and then that many bytes of content.
    size_t position = headerSize;
    while (position < size) {
        // Position never exceeds size here, so the subtraction can't wrap. Comparing against what
        // remains also avoids a sum that could overflow.
        if (size - position < blockHeaderSize) {
            log("BMFontConfiguration: %s has a truncated block header", controlFile.c_str());
            return nullptr;
        }
        const unsigned char type = data[position];
        const uint32_t blockSize = readU32(data + position + 1);
        position += blockHeaderSize;
        // This check lets the cases below read anywhere within blockSize. They still have to test
        // for blocks shorter than the fields they want.
        if (blockSize > size - position) {
            log("BMFontConfiguration: %s has a block that runs past its end", controlFile.c_str());
            return nullptr;
        }
        const unsigned char* block = data + position;
        switch (type) {
            case 1:
                if (blockSize >= 2) _fontSize = readI16(block);
                break;
            case 2:
                if (blockSize >= 2) _commonHeight = readU16(block);
                break;
            case 3: {
                // The search stops at the end of the block, so a name without a terminating zero
                // takes the whole block instead of reading past it.
                const void* nul = std::memchr(block, 0, blockSize);
                const size_t length = nul ? static_cast<const unsigned char*>(nul) - block : blockSize;
                const std::string fileName(reinterpret_cast<const char*>(block), length);
                _atlasName = FileUtils::getInstance()->fullPathFromRelativeFile(fileName, controlFile);
                break;
            }
            case 4:
                // Records are 20 bytes each, and the integer division ignores an incomplete one at
                // the end: a 50-byte block yields 2 characters.
                for (uint32_t i = 0; i < blockSize / 20; ++i) {
                    const unsigned char* record = block + i * 20;
                    BMFontDef def;
                    def.charID = readU32(record);
                    def.rect =
                        Rect(readU16(record + 4), readU16(record + 6), readU16(record + 8), readU16(record + 10));
                    def.xOffset = readI16(record + 12);
                    def.yOffset = readI16(record + 14);
                    def.xAdvance = readI16(record + 16);
                    addCharacter(def);
                }
                break;
            case 5:
                // Each 10-byte record holds two 32-bit character codes and a signed 16-bit amount.
                for (uint32_t i = 0; i < blockSize / 10; ++i) {
                    const unsigned char* record = block + i * 10;
                    _kerningDictionary[kerningKey(readU32(record), readU32(record + 4))] = readI16(record + 8);
                }
                break;
            default:
                break;
        }
        // Advances by the stated size, not by what a case has read, so unknown block types and
        // unused trailing bytes are stepped over.
        position += blockSize;
    }
    // Allocated only after the loop, so the early returns above have nothing to free.
    auto* validChars = new (std::nothrow) std::set<unsigned int>();
    if (!validChars) return nullptr;
    for (const auto& entry : _fontDefDictionary) validChars->insert(entry.first);
    return validChars;
}

BMFontConfiguration* FontFNT::loadConfiguration(const std::string& fntFile) {
    if (!s_configurations) s_configurations = new (std::nothrow) Map<std::string, BMFontConfiguration*>();
    if (!s_configurations) return nullptr;
    // Configurations are kept under the path exactly as given. Failed loads aren't stored, so a
    // later call reads the file again.
    if (BMFontConfiguration* cached = s_configurations->at(fntFile)) return cached;
    BMFontConfiguration* configuration = BMFontConfiguration::create(fntFile);
    if (configuration) s_configurations->insert(fntFile, configuration);
    return configuration;
}

void FontFNT::purgeCachedData() {
    if (!s_configurations) return;
    s_configurations->clear();
    delete s_configurations;
    // The null pointer makes the next loadConfiguration start a new table instead of using the
    // deleted one.
    s_configurations = nullptr;
}

FontFNT* FontFNT::create(const std::string& fntFilePath, const Vec2& imageOffset) {
    BMFontConfiguration* configuration = loadConfiguration(fntFilePath);
    if (!configuration) return nullptr;
    // Loading the image now makes a missing one fail at creation. The font doesn't keep the
    // texture; createFontAtlas asks the cache for it again.
    Texture2D* texture = TextureCache::getCurrent()->addImage(configuration->getAtlasName());
    if (!texture) return nullptr;
    auto* font = new (std::nothrow) FontFNT(configuration, imageOffset);
    if (!font) return nullptr;
    font->autorelease();
    return font;
}

FontFNT::FontFNT(BMFontConfiguration* theContfig, const Vec2& imageOffset)
    : _configuration(theContfig),
      _imageOffset(imageOffset / kContentScaleFactor),
      _originalFontSize(static_cast<float>(theContfig->getFontSize())) {
    // Pairs with the release in the destructor and keeps the configuration valid after
    // purgeCachedData has dropped the table.
    _configuration->retain();
}

FontFNT::~FontFNT() { _configuration->release(); }

// Returns a new[] array that the caller must free with delete[]. Entry i is the kerning between
// characters i - 1 and i, so the first is 0: "AV" with an amount of -2 gives {0, -2}. Empty text
// or a failed allocation gives null, and in the latter case outNumLetters still holds the text
// length, so callers must test the pointer.
int* FontFNT::getHorizontalKerningForText(const std::u32string& text, int& outNumLetters) const {
    outNumLetters = static_cast<int>(text.length());
    if (outNumLetters == 0) return nullptr;
    int* sizes = new (std::nothrow) int[outNumLetters];
    if (!sizes) return nullptr;
    sizes[0] = 0;
    for (int i = 0; i < outNumLetters - 1; ++i) sizes[i + 1] = getHorizontalKerningForChars(text[i], text[i + 1]);
    return sizes;
}

int FontFNT::getHorizontalKerningForChars(char32_t firstChar, char32_t secondChar) const {
    const auto& kerning = _configuration->getKerningDictionary();
    // Uses find so that an unlisted pair yields 0 without adding an entry to the shared
    // dictionary.
    auto it = kerning.find(kerningKey(firstChar, secondChar));
    return it == kerning.end() ? 0 : it->second;
}

FontAtlas* FontFNT::createFontAtlas() {
    // A description without characters or line height can't lay out text, so it is refused before
    // anything is allocated.
    if (_configuration->getFontDefDictionary().empty()) return nullptr;
    if (!_configuration->getCharacterSet() || _configuration->getCharacterSet()->empty()) return nullptr;
    if (_configuration->getCommonHeight() == 0) return nullptr;

    auto* atlas = new (std::nothrow) FontAtlas(this);
    if (!atlas) return nullptr;
    atlas->setLineHeight(static_cast<float>(_configuration->getCommonHeight()));

    const float scaleFactor = kContentScaleFactor;
    for (const auto& entry : _configuration->getFontDefDictionary()) {
        const BMFontDef& fontDef = entry.second;
        // Letters are keyed by 16-bit characters.
        if (fontDef.charID >= 0x10000) continue;
        // The image rectangle goes from pixels to points, while the offsets and the advance below
        // stay in pixels. At scale factor 2, a 20-pixel-wide glyph with advance 22 gets width 10
        // and xAdvance 22.
        const Rect rect(fontDef.rect.origin.x / scaleFactor, fontDef.rect.origin.y / scaleFactor,
                        fontDef.rect.size.width / scaleFactor, fontDef.rect.size.height / scaleFactor);
        FontLetterDefinition def;
        // The image offset shifts where the glyph is read from the texture. It doesn't move the
        // glyph on screen.
        def.U = rect.origin.x + _imageOffset.x;
        def.V = rect.origin.y + _imageOffset.y;
        def.width = rect.size.width;
        def.height = rect.size.height;
        def.offsetX = fontDef.xOffset;
        def.offsetY = fontDef.yOffset;
        def.textureID = 0;
        def.validDefinition = true;
        def.xAdvance = fontDef.xAdvance;
        atlas->addLetterDefinition(fontDef.charID, def);
    }

    Texture2D* texture = TextureCache::getCurrent()->addImage(_configuration->getAtlasName());
    if (!texture) {
        // The atlas hasn't been handed to anyone yet, so its initial reference must be dropped
        // here or it would leak.
        atlas->release();
        return nullptr;
    }
    // Slot 0 matches the textureID set on every definition above.
    atlas->addTexture(texture, 0);
    return atlas;
}

} // namespace ember
