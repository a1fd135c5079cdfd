#pragma once

#include <string>
#include <unordered_map>

namespace studio {

// Turns the keys of localized layout texts into the texts shown.
class ILocalizationManager {
public:
    virtual ~ILocalizationManager() = default;
    virtual bool loadLanguageData(const std::string& fileName) = 0;
    // The text for the key; the key itself when there is none.
    virtual std::string getLocalizedString(const std::string& key) const = 0;

    // The process-wide manager, the binary one unless another was ever set.
    static ILocalizationManager* getCurrent();
    static bool isCurrentBinary();
};

// Localization from a binary language file (a FlatBuffers buffer of key/value items).
class BinLocalizationManager : public ILocalizationManager {
public:
    static BinLocalizationManager* getInstance();

    // Replaces the table with the file's items; a file that cannot be read or checked
    // leaves the table empty and gives false.
    bool loadLanguageData(const std::string& fileName) override;
    // Same from a buffer in memory (verified before it is read).
    bool loadLanguageData(const unsigned char* buffer, size_t size);
    std::string getLocalizedString(const std::string& key) const override;

    size_t size() const { return _languageData.size(); }

private:
    BinLocalizationManager();
    std::unordered_map<std::string, std::string> _languageData;
};

ILocalizationManager* getCurrentLocalizationManager();

} // namespace studio
