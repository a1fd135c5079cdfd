#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <unordered_map>

#include "ember/core/Geometry.h"
#include "ember/core/Map.h"
#include "ember/core/Ref.h"
#include "ember/core/math/Vec2.h"
#include "ember/text-tilemap-particles/Font.h"

namespace ember {

// One character of a bitmap font.
struct BMFontDef {
    uint32_t charID = 0;
    Rect rect; // in the page image, pixels
    int16_t xOffset = 0;
    int16_t yOffset = 0;
    int16_t xAdvance = 0;
};

// A parsed bitmap-font description (.fnt, text or binary), shared by every label using it.
class BMFontConfiguration : public Ref {
public:
    static BMFontConfiguration* create(const std::string& fntFile);

    BMFontConfiguration() = default;
    ~BMFontConfiguration() override;

    // The character set of the file, or null when it cannot be read. The configuration owns it.
    std::set<unsigned int>* parseConfigFile(const std::string& controlFile);

    std::unordered_map<uint32_t, BMFontDef>& getFontDefDictionary() { return _fontDefDictionary; }
    const std::unordered_map<uint32_t, BMFontDef>& getFontDefDictionary() const { return _fontDefDictionary; }
    // Key: first char ID x 2^32 + second char ID.
    const std::unordered_map<uint64_t, int>& getKerningDictionary() const { return _kerningDictionary; }
    std::set<unsigned int>* getCharacterSet() const { return _characterSet; }
    int getCommonHeight() const { return _commonHeight; }
    const std::string& getAtlasName() const { return _atlasName; }
    int getFontSize() const { return _fontSize; }

    std::string getDescription() const;

private:
    bool initWithFNTfile(const std::string& fntFile);
    std::set<unsigned int>* parseTextConfigFile(const std::string& contents, const std::string& controlFile);
    std::set<unsigned int>* parseBinaryConfigFile(const unsigned char* data, size_t size,
                                                  const std::string& controlFile);
    void parseInfoArguments(const char* line);
    void parseCommonArguments(const char* line);
    void parseImageFileName(const char* line, const std::string& fntFile);
    void parseCharacterDefinition(const char* line);
    void parseKerningEntry(const char* line);
    void addCharacter(const BMFontDef& def);

    std::unordered_map<uint32_t, BMFontDef> _fontDefDictionary;
    int _commonHeight = 0;
    std::string _atlasName;
    std::unordered_map<uint64_t, int> _kerningDictionary;
    std::set<unsigned int>* _characterSet = nullptr;
    int _fontSize = 0;
};

// The font behind bitmap-font labels: a configuration turned into a complete atlas.
class FontFNT : public Font {
public:
    static FontFNT* create(const std::string& fntFilePath, const Vec2& imageOffset = Vec2::ZERO);

    // The cached or newly parsed configuration of the file, or null.
    static BMFontConfiguration* loadConfiguration(const std::string& fntFile);
    // Releases every cached configuration and deletes the cache.
    static void purgeCachedData();

    FontAtlas* createFontAtlas() override;
    int* getHorizontalKerningForText(const std::u32string& text, int& outNumLetters) const override;

    int getOriginalFontSize() const { return static_cast<int>(_originalFontSize); }
    BMFontConfiguration* getConfiguration() const { return _configuration; }

protected:
    FontFNT(BMFontConfiguration* theContfig, const Vec2& imageOffset);
    ~FontFNT() override;

private:
    int getHorizontalKerningForChars(char32_t firstChar, char32_t secondChar) const;

    static Map<std::string, BMFontConfiguration*>* s_configurations;

    BMFontConfiguration* _configuration;
    Vec2 _imageOffset;
    float _originalFontSize = 0.0f;
};

} // namespace ember
