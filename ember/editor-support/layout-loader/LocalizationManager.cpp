/*
 * Keeps the table that maps text keys to localized texts and picks the manager the process uses. A
 * file is read into memory and handed to the buffer overload, which verifies it and copies its
 * items into the table. Each load clears the table first, so languages are replaced and never
 * merged, and a failed load leaves lookups returning their keys.
 */
#include "ember/editor-support/layout-loader/LocalizationManager.h"

#include <new>

#include "ember/core/Data.h"
#include "ember/core/Log.h"
#include "ember/editor-support/layout-loader/schema/Language_generated.h"
#include "ember/platform/FileUtils.h"

namespace studio {

namespace {

// Both values are set together in getCurrent, so the flag describes the manager the pointer refers
// to.
ILocalizationManager* currentManager = nullptr;
bool currentIsBinary = false;

} // namespace

ILocalizationManager* ILocalizationManager::getCurrent() {
    if (!currentManager) {
        currentManager = BinLocalizationManager::getInstance();
        currentIsBinary = true;
    }
    return currentManager;
}

// Gives false until getCurrent has run for the first time, since the default is chosen there.
bool ILocalizationManager::isCurrentBinary() { return currentIsBinary; }

ILocalizationManager* getCurrentLocalizationManager() { return ILocalizationManager::getCurrent(); }

// Allows one entry per bucket on average before the map rehashes.
BinLocalizationManager::BinLocalizationManager() { _languageData.max_load_factor(1.0f); }

BinLocalizationManager* BinLocalizationManager::getInstance() {
    static BinLocalizationManager* instance = new (std::nothrow) BinLocalizationManager();
    return instance;
}

// Clears before reading, so a failed read does not leave the previous language in place.
bool BinLocalizationManager::loadLanguageData(const std::string& fileName) {
    _languageData.clear();
    ember::Data data = ember::FileUtils::getInstance()->getDataFromFile(fileName);
    if (data.isNull()) {
        ember::log("BinLocalizationManager: cannot read language file \"%s\"", fileName.c_str());
        return false;
    }
    return loadLanguageData(data.getBytes(), size_t(data.getSize()));
}

bool BinLocalizationManager::loadLanguageData(const unsigned char* buffer, size_t size) {
    // Needed here as well, since this overload can be called directly.
    _languageData.clear();
    if (!buffer || size == 0) return false;
    // Language files come from outside the program: check every offset before reading.
    flatbuffers::Verifier verifier(buffer, size);
    if (!VerifyLybLanguageSetBuffer(verifier)) {
        ember::log("BinLocalizationManager: language data of %zu bytes is malformed", size);
        return false;
    }
    const auto* items = GetLybLanguageSet(buffer)->languageItems();
    // A well-formed buffer without items counts as a failure, not as an empty language.
    if (!items || items->size() == 0) {
        ember::log("BinLocalizationManager: language data holds no items");
        return false;
    }
    for (const LybLanguageItem* item : *items) {
        const flatbuffers::String* key = item->key();
        if (!key || key->size() == 0) continue;
        const flatbuffers::String* value = item->value();
        // Copies the text, so the buffer can be freed after loading. For a repeated key the last
        // item wins, and a missing value is stored as empty text, which a lookup then returns
        // instead of the key.
        _languageData[key->str()] = value ? value->str() : std::string();
    }
    return true;
}

std::string BinLocalizationManager::getLocalizedString(const std::string& key) const {
    auto it = _languageData.find(key);
    return it == _languageData.end() ? key : it->second;
}

} // namespace studio
