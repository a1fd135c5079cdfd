#include "ember/text-tilemap-particles/FontFNT.h"

#include <new>

namespace ember {

Map<std::string, BMFontConfiguration*>* FontFNT::s_configurations = nullptr;

void FontFNT::cacheConfiguration(const std::string& fntFile, BMFontConfiguration* configuration) {
    if (!configuration) return;
    if (!s_configurations) s_configurations = new (std::nothrow) Map<std::string, BMFontConfiguration*>();
    if (s_configurations) s_configurations->insert(fntFile, configuration);
}

BMFontConfiguration* FontFNT::getCachedConfiguration(const std::string& fntFile) {
    return s_configurations ? s_configurations->at(fntFile) : nullptr;
}

void FontFNT::purgeCachedData() {
    if (!s_configurations) return;
    s_configurations->clear();
    delete s_configurations;
    s_configurations = nullptr;
}

} // namespace ember
