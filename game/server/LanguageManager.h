#pragma once

namespace skirmora {

// The language table's selection: as much as the server client reads.
class LanguageManager {
public:
    static LanguageManager* getInstance();
    // The "SelectedLanguage" setting; when unset, the device language as 2-15, else 0 (8 is Korean).
    int getSelectedLanguage();

private:
    LanguageManager() = default;
};

} // namespace skirmora
