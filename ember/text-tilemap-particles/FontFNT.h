#pragma once

#include <string>

#include "ember/core/Map.h"
#include "ember/core/Ref.h"

namespace ember {

// A parsed bitmap-font description file, shared by every label using it.
class BMFontConfiguration : public Ref {
public:
    BMFontConfiguration() = default;
};

class FontFNT {
public:
    // The configuration cache is made on first use; the cache retains.
    static void cacheConfiguration(const std::string& fntFile, BMFontConfiguration* configuration);
    static BMFontConfiguration* getCachedConfiguration(const std::string& fntFile);
    static void purgeCachedData();

private:
    static Map<std::string, BMFontConfiguration*>* s_configurations;
};

} // namespace ember
