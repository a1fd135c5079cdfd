#pragma once

#include <string>
#include <unordered_map>

#include "ember/core/Data.h"

namespace ember {

// TrueType fonts rendered with FreeType; the library is started on first use.
class FontFreeType {
public:
    // The process-wide FreeType library handle, started when needed; null on failure.
    static void* getFTLibrary();
    static bool isFreeTypeInitialized() { return _FTInitialized; }
    static void shutdownFreeType();

    // Font-file contents shared by every face made from the same file.
    static std::unordered_map<std::string, Data>& fontDataCache() { return s_cacheFontData; }

private:
    static bool initFreeType();

    static void* _FTLibrary;
    static bool _FTInitialized;
    static std::unordered_map<std::string, Data> s_cacheFontData;
};

} // namespace ember
