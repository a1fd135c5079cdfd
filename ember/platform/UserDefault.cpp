/*
 * Keeps user settings by key in the platform's defaults store and moves entries out of an older
 * XML file as they are used. Each typed getter looks in the XML file first; an entry with usable
 * text is written to the store, flushed, removed from the file and returned. Otherwise the stored
 * object is converted to the requested type, or the default is returned. Setters wrap the value in
 * a typed Object and pass it to setObjectForKey, which drops the file's entry before storing. The
 * file path is shared static state that getInstance prepares before it creates the object.
 */
#include "ember/platform/UserDefault.h"

#include "ember/core/Base64.h"
#include "ember/core/Log.h"
#include "ember/core/Utils.h"
#include "ember/platform/FileUtils.h"
#include "ember/platform/host/HostFiles.h"
#include "ember/platform/host/UserDefaultsStore.h"

#include <cinttypes>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <tinyxml2.h>

namespace ember {

using host::UserDefaultsStore;
using Object = UserDefaultsStore::Object;
using Kind = UserDefaultsStore::Object::Kind;

UserDefault* UserDefault::s_userDefault = nullptr;
// Filled by initXmlFilePath. The XML lookup reads it directly, so the path must be prepared first,
// as getInstance does.
std::string UserDefault::s_filePath;
bool UserDefault::s_isFilePathInitialized = false;

namespace {

const char* kLegacyFileName = "UserDefault.xml";

UserDefaultsStore* store() { return UserDefaultsStore::standard(); }

// A number's view of a string, as the platform's string objects give it:
// leading blanks, an optional sign, then as many digits as there are.
long long integerOfText(const std::string& text) { return strtoll(text.c_str(), nullptr, 10); }

// Numbers in text saturate: "3000000000" becomes 2147483647.
int clampToInt(long long v) { return v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : static_cast<int>(v); }

// Skips blanks, one sign and leading zeros, then decides on a single character. " +007" is true
// because of the 7, "yes" and "True" are true, while "0.5" stops at the point and is false.
bool boolOfText(const std::string& text) {
    const char* p = text.c_str();
    while (*p == ' ' || *p == '\t' || *p == '\n') ++p;
    if (*p == '+' || *p == '-') ++p;
    while (*p == '0') ++p;
    return *p == 'Y' || *p == 'y' || *p == 'T' || *p == 't' || (*p >= '1' && *p <= '9');
}

// Numeric view of a stored object of whatever kind. Text is read as far as it forms a number and
// gives 0 if it does not start with one; raw data counts as 0.
double doubleOf(const Object& o) {
    switch (o.kind) {
        case Kind::Integer:
            return static_cast<double>(o.integer);
        case Kind::Real:
            return o.real;
        case Kind::Boolean:
            return o.boolean ? 1.0 : 0.0;
        case Kind::String:
            return atof(o.bytes.c_str());
        case Kind::Data:
            return 0.0;
    }
    return 0.0;
}

int intOf(const Object& o) {
    switch (o.kind) {
        case Kind::Integer:
            // Keeps the low 32 bits, unlike the clamping of text: the integer 4294967297 gives 1,
            // but the string "4294967297" gives 2147483647.
            return static_cast<int>(static_cast<uint32_t>(o.integer));
        case Kind::Real:
            return utils::truncateToward0<int>(o.real);
        case Kind::Boolean:
            return o.boolean ? 1 : 0;
        case Kind::String:
            return clampToInt(integerOfText(o.bytes));
        case Kind::Data:
            return 0;
    }
    return 0;
}

bool boolOf(const Object& o) {
    switch (o.kind) {
        case Kind::Integer:
            return o.integer != 0;
        case Kind::Real:
            // A fraction counts as true here: 0.5 is true although intOf truncates it to 0.
            return o.real != 0.0;
        case Kind::Boolean:
            return o.boolean;
        case Kind::String:
            return boolOfText(o.bytes);
        case Kind::Data:
            return false;
    }
    return false;
}

// The shortest text that reads back as the same double.
std::string textOfReal(double v) {
    char text[64];
    // Tries the shorter forms first: 0.1 is settled at 15 digits, whereas the sum 0.1 + 0.2 needs
    // 17 and gives 0.30000000000000004. Seventeen digits are enough for every finite double. A NaN
    // never compares equal, so it leaves the loop with the last text.
    for (int precision = 15; precision <= 17; ++precision) {
        snprintf(text, sizeof(text), "%.*g", precision, v);
        if (strtod(text, nullptr) == v) break;
    }
    return text;
}

// The caller must fill in the member that belongs to the kind, since the converters read only that
// one.
Object makeObject(Kind kind) {
    Object o;
    o.kind = kind;
    return o;
}

} // namespace

UserDefault::UserDefault() {}

UserDefault::~UserDefault() {}

// Creates the instance on first use, and returns null if the allocation fails. The creation has no
// lock, so the first call must not race with another.
UserDefault* UserDefault::getInstance() {
    if (!s_userDefault) {
        initXmlFilePath();
        s_userDefault = new (std::nothrow) UserDefault();
    }
    return s_userDefault;
}

// Deletes only the accessor object; the file path stays set. A later getInstance builds a new
// instance, so pointers obtained earlier must not be used any more.
void UserDefault::destroyInstance() {
    delete s_userDefault;
    s_userDefault = nullptr;
}

void UserDefault::initXmlFilePath() {
    if (s_isFilePathInitialized) return;
    s_filePath = host::cachesDirectory() + "/" + kLegacyFileName;
    s_isFilePathInitialized = true;
}

// Works without an instance, because it prepares the path itself.
const std::string& UserDefault::getXMLFilePath() {
    initXmlFilePath();
    return s_filePath;
}

// ---------------------------------------------------------------------------
// The legacy file

tinyxml2::XMLElement* UserDefault::getXmlNodeForKey(const char* key, tinyxml2::XMLDocument** doc) {
    *doc = nullptr;
    // On success the caller owns *doc and must delete it; the returned node lives inside that
    // document. Whenever null is returned, *doc is null too and there is nothing to release.
    if (!key) return nullptr;
    FileUtils* fileUtils = FileUtils::getInstance();
    // Once the file is gone, a lookup costs no more than this test. While it exists, it is read
    // and parsed again on each call.
    if (!fileUtils->isFileExist(s_filePath)) return nullptr;

    auto* document = new (std::nothrow) tinyxml2::XMLDocument();
    if (!document) return nullptr;
    std::string content = fileUtils->getStringFromFile(s_filePath);
    // An empty file and one that cannot be read are treated alike: the lookup finds nothing and
    // the file stays.
    if (content.empty()) {
        log("can not read xml file");
        delete document;
        return nullptr;
    }
    document->Parse(content.c_str(), content.size());
    tinyxml2::XMLElement* root = document->RootElement();
    if (!root) {
        log("read root node error");
        delete document;
        return nullptr;
    }
    tinyxml2::XMLElement* node = root->FirstChildElement();
    if (!node) {
        // Every entry has moved into the store: the file has served its purpose.
        fileUtils->removeFile(s_filePath);
        delete document;
        return nullptr;
    }
    for (; node; node = node->NextSiblingElement()) {
        // Element names are the keys, compared with case. The first match wins.
        if (strcmp(node->Name(), key) == 0) {
            *doc = document;
            return node;
        }
    }
    delete document;
    return nullptr;
}

// Removes the node, writes the rest back to the file and frees the document, even when no node was
// given. Both pointers are dead afterwards. Removing the last entry leaves an empty root, which
// the next lookup takes as the sign to remove the file.
void UserDefault::deleteXmlNode(tinyxml2::XMLDocument* doc, tinyxml2::XMLElement* node) {
    if (doc && node) {
        node->Parent()->DeleteChild(node);
        if (doc->SaveFile(s_filePath.c_str()) != tinyxml2::XML_SUCCESS)
            log("UserDefault: could not save %s", s_filePath.c_str());
    }
    delete doc;
}

// Without a matching entry both pointers are null, and the call to deleteXmlNode does nothing.
void UserDefault::removeLegacyEntry(const char* key) {
    tinyxml2::XMLDocument* doc = nullptr;
    tinyxml2::XMLElement* node = getXmlNodeForKey(key, &doc);
    deleteXmlNode(doc, node);
}

// Fetches the file's text for a key. True leaves the caller with an open document, to be released
// through deleteXmlNode or by deleting it; false leaves both pointers null, so the caller goes
// straight on to the store.
bool UserDefault::takeLegacyText(const char* key, std::string& text, tinyxml2::XMLDocument** doc,
                                 tinyxml2::XMLElement** node) {
    *node = getXmlNodeForKey(key, doc);
    if (!*node) return false;
    const char* value = (*node)->GetText();
    if (!value) {
        // An entry without text carries nothing to move.
        deleteXmlNode(*doc, *node);
        *doc = nullptr;
        *node = nullptr;
        return false;
    }
    // Copied, because the value points into the document, which the caller frees before it is done
    // with the text.
    text = value;
    return true;
}

// ---------------------------------------------------------------------------
// Getters

bool UserDefault::getBoolForKey(const char* key) { return getBoolForKey(key, false); }

// Shows the pattern shared by the getters. The setter removes the entry through its own freshly
// parsed copy of the file; deleteXmlNode then removes it from the copy held here, saves that and
// frees it.
bool UserDefault::getBoolForKey(const char* key, bool defaultValue) {
    tinyxml2::XMLDocument* doc;
    tinyxml2::XMLElement* node;
    std::string text;
    if (takeLegacyText(key, text, &doc, &node)) {
        // Only the exact text "true" counts, so "1" or "True" in the file is moved as false.
        // Strings in the store follow the looser boolOfText.
        bool value = text == "true";
        setBoolForKey(key, value);
        flush();
        deleteXmlNode(doc, node);
        return value;
    }
    // A null key finds nothing in either place and yields the default.
    const Object* o = key ? store()->objectForKey(key) : nullptr;
    return o ? boolOf(*o) : defaultValue;
}

int UserDefault::getIntegerForKey(const char* key) { return getIntegerForKey(key, 0); }

int UserDefault::getIntegerForKey(const char* key, int defaultValue) {
    tinyxml2::XMLDocument* doc;
    tinyxml2::XMLElement* node;
    std::string text;
    if (takeLegacyText(key, text, &doc, &node)) {
        int value = atoi(text.c_str());
        setIntegerForKey(key, value);
        flush();
        deleteXmlNode(doc, node);
        return value;
    }
    const Object* o = key ? store()->objectForKey(key) : nullptr;
    // The default is for absent keys only: a stored string such as "abc" gives 0.
    return o ? intOf(*o) : defaultValue;
}

float UserDefault::getFloatForKey(const char* key) { return getFloatForKey(key, 0.0f); }

float UserDefault::getFloatForKey(const char* key, float defaultValue) {
    tinyxml2::XMLDocument* doc;
    tinyxml2::XMLElement* node;
    std::string text;
    if (takeLegacyText(key, text, &doc, &node)) {
        float value = static_cast<float>(atof(text.c_str()));
        setFloatForKey(key, value);
        flush();
        deleteXmlNode(doc, node);
        return value;
    }
    const Object* o = key ? store()->objectForKey(key) : nullptr;
    // Reals are held as doubles, so one stored with more precision is rounded to float here.
    return o ? static_cast<float>(doubleOf(*o)) : defaultValue;
}

double UserDefault::getDoubleForKey(const char* key) { return getDoubleForKey(key, 0.0); }

double UserDefault::getDoubleForKey(const char* key, double defaultValue) {
    tinyxml2::XMLDocument* doc;
    tinyxml2::XMLElement* node;
    std::string text;
    if (takeLegacyText(key, text, &doc, &node)) {
        double value = atof(text.c_str());
        setDoubleForKey(key, value);
        flush();
        deleteXmlNode(doc, node);
        return value;
    }
    const Object* o = key ? store()->objectForKey(key) : nullptr;
    return o ? doubleOf(*o) : defaultValue;
}

std::string UserDefault::getStringForKey(const char* key) { return getStringForKey(key, ""); }

// Converts stored numbers to text, so a setting written as an integer can be read as a string.
// Booleans become "1" or "0", not "true" or "false", and raw data yields the default.
std::string UserDefault::getStringForKey(const char* key, const std::string& defaultValue) {
    tinyxml2::XMLDocument* doc;
    tinyxml2::XMLElement* node;
    std::string text;
    if (takeLegacyText(key, text, &doc, &node)) {
        setStringForKey(key, text);
        flush();
        deleteXmlNode(doc, node);
        return text;
    }
    const Object* o = key ? store()->objectForKey(key) : nullptr;
    if (!o) return defaultValue;
    // Large enough for the longest 64-bit value, which takes 20 characters with its sign, plus the
    // terminator.
    char number[32];
    switch (o->kind) {
        case Kind::String:
            return o->bytes;
        case Kind::Integer:
            snprintf(number, sizeof(number), "%" PRId64, o->integer);
            return number;
        case Kind::Real:
            return textOfReal(o->real);
        case Kind::Boolean:
            return o->boolean ? "1" : "0";
        case Kind::Data:
            break;
    }
    return defaultValue;
}

Data UserDefault::getDataForKey(const char* key) { return getDataForKey(key, Data::Null); }

// The file holds data as Base64 text, while the store holds the raw bytes. Other stored kinds are
// not converted and yield the default.
Data UserDefault::getDataForKey(const char* key, const Data& defaultValue) {
    tinyxml2::XMLDocument* doc;
    tinyxml2::XMLElement* node;
    std::string text;
    if (takeLegacyText(key, text, &doc, &node)) {
        unsigned char* decoded = nullptr;
        int length = utils::base64DecodeToNewBuffer(reinterpret_cast<const unsigned char*>(text.data()),
                                                    static_cast<unsigned int>(text.size()), &decoded);
        if (decoded && length > 0) {
            Data value;
            // The decoded buffer is handed to value, so it is freed here only on the failing path
            // below.
            value.fastSet(decoded, length);
            setDataForKey(key, value);
            flush();
            deleteXmlNode(doc, node);
            return value;
        }
        free(decoded);
        // Text that does not decode stays in the file: the document is freed without being saved,
        // and the lookup goes on to the store.
        delete doc;
    }
    const Object* o = key ? store()->objectForKey(key) : nullptr;
    if (o && o->kind == Kind::Data) {
        Data value;
        // Copied, so the result does not depend on the stored object's lifetime.
        value.copy(reinterpret_cast<const unsigned char*>(o->bytes.data()), static_cast<ssize_t>(o->bytes.size()));
        return value;
    }
    return defaultValue;
}

// ---------------------------------------------------------------------------
// Setters

void UserDefault::setObjectForKey(const char* key, const Object& object) {
    // A null key is ignored, so no setter has to test for it.
    if (!key) return;
    // Getters consult the file before the store, so an entry left there would hide the value
    // stored next.
    removeLegacyEntry(key);
    store()->setObject(key, object);
}

void UserDefault::setBoolForKey(const char* key, bool value) {
    Object o = makeObject(Kind::Boolean);
    o.boolean = value;
    setObjectForKey(key, o);
}

void UserDefault::setIntegerForKey(const char* key, int value) {
    Object o = makeObject(Kind::Integer);
    o.integer = value;
    setObjectForKey(key, o);
}

void UserDefault::setFloatForKey(const char* key, float value) {
    Object o = makeObject(Kind::Real);
    // Widening keeps the exact float value, and getFloatForKey returns it unchanged. Read as a
    // string, 0.1f shows its full form 0.10000000149011612.
    o.real = value;
    setObjectForKey(key, o);
}

void UserDefault::setDoubleForKey(const char* key, double value) {
    Object o = makeObject(Kind::Real);
    o.real = value;
    setObjectForKey(key, o);
}

void UserDefault::setStringForKey(const char* key, const std::string& value) {
    Object o = makeObject(Kind::String);
    o.bytes = value;
    setObjectForKey(key, o);
}

void UserDefault::setDataForKey(const char* key, const Data& value) {
    Object o = makeObject(Kind::Data);
    // Null or empty data is stored as an empty Data object. The key then exists, so a later read
    // does not fall back to the default.
    if (value.getBytes() && value.getSize() > 0)
        o.bytes.assign(reinterpret_cast<const char*>(value.getBytes()), static_cast<size_t>(value.getSize()));
    setObjectForKey(key, o);
}

// The setters do not call this themselves, so callers flush after a group of changes. Getters do
// so after moving an entry out of the file.
void UserDefault::flush() { store()->synchronize(); }

// Unlike the setters, this synchronizes the store at once.
void UserDefault::deleteValueForKey(const char* key) {
    if (!key) return;
    store()->removeObject(key);
    flush();
}

} // namespace ember
