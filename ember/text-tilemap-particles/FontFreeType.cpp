#include "ember/text-tilemap-particles/FontFreeType.h"

#include <ft2build.h>
#include FT_FREETYPE_H

namespace ember {

void* FontFreeType::_FTLibrary = nullptr;
bool FontFreeType::_FTInitialized = false;
std::unordered_map<std::string, Data> FontFreeType::s_cacheFontData;

bool FontFreeType::initFreeType() {
    if (_FTInitialized) return true;
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) return false;
    _FTLibrary = library;
    _FTInitialized = true;
    return true;
}

void* FontFreeType::getFTLibrary() { return initFreeType() ? _FTLibrary : nullptr; }

void FontFreeType::shutdownFreeType() {
    if (!_FTInitialized) return;
    FT_Done_FreeType(static_cast<FT_Library>(_FTLibrary));
    _FTLibrary = nullptr;
    s_cacheFontData.clear();
    _FTInitialized = false;
}

} // namespace ember
