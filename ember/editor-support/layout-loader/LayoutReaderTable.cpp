/*
 * Matches a fixed list of reader names with the functions that create them and registers the pairs
 * with ObjectFactory. A row that has its own create function needs nothing more; for a row with a
 * null one, provide() stores a function in a separate slot at the same index. registerAll() then
 * joins both sources row by row and reports the names still without a function. A function
 * provided after a registerAll() call takes effect only at the next call.
 */
#include "ember/editor-support/layout-loader/LayoutReaderTable.h"

#include <cstring>

#include "ember/core/Log.h"
#include "ember/editor-support/layout-loader/BoneNodeReader.h"
#include "ember/editor-support/layout-loader/ButtonReader.h"
#include "ember/editor-support/layout-loader/CheckBoxReader.h"
#include "ember/editor-support/layout-loader/GameMapReader.h"
#include "ember/editor-support/layout-loader/ImageViewReader.h"
#include "ember/editor-support/layout-loader/LayoutReader.h"
#include "ember/editor-support/layout-loader/ListViewReader.h"
#include "ember/editor-support/layout-loader/LoadingBarReader.h"
#include "ember/editor-support/layout-loader/NodeReader.h"
#include "ember/editor-support/layout-loader/PageViewReader.h"
#include "ember/editor-support/layout-loader/ParticleReader.h"
#include "ember/editor-support/layout-loader/ScrollViewReader.h"
#include "ember/editor-support/layout-loader/SingleNodeReader.h"
#include "ember/editor-support/layout-loader/SliderReader.h"
#include "ember/editor-support/layout-loader/SpriteReader.h"
#include "ember/editor-support/layout-loader/TabControlReader.h"
#include "ember/editor-support/layout-loader/TextAtlasReader.h"
#include "ember/editor-support/layout-loader/TextBMFontReader.h"
#include "ember/editor-support/layout-loader/TextFieldReader.h"
#include "ember/editor-support/layout-loader/TextReader.h"

namespace ember {

namespace {

struct Entry {
    // Compared exactly in provide() and passed on as the class name at registration, so it has to
    // be the string that a lookup in the factory uses.
    const char* name;
    // Null for a reader of a library above the loader: that library provides it.
    ObjectFactory::Instance own;
};

// The row index also addresses the slots of provided(), and the row order is the registration
// order. Being constexpr, the table is ready before any dynamic initialisation, so provide() can
// search it while other files' statics are still being built.
constexpr Entry kReaders[] = {
    {"NodeReader", &studio::NodeReader::createInstance},
    {"SingleNodeReader", &studio::SingleNodeReader::createInstance},
    {"SpriteReader", &studio::SpriteReader::createInstance},
    {"ParticleReader", &studio::ParticleReader::createInstance},
    {"GameMapReader", &studio::GameMapReader::createInstance},
    {"ButtonReader", &studio::ButtonReader::createInstance},
    {"CheckBoxReader", &studio::CheckBoxReader::createInstance},
    {"ImageViewReader", &studio::ImageViewReader::createInstance},
    {"TextBMFontReader", &studio::TextBMFontReader::createInstance},
    {"TextReader", &studio::TextReader::createInstance},
    {"TextFieldReader", &studio::TextFieldReader::createInstance},
    {"TextAtlasReader", &studio::TextAtlasReader::createInstance},
    {"LoadingBarReader", &studio::LoadingBarReader::createInstance},
    {"SliderReader", &studio::SliderReader::createInstance},
    {"LayoutReader", &studio::LayoutReader::createInstance},
    {"ScrollViewReader", &studio::ScrollViewReader::createInstance},
    {"PageViewReader", &studio::PageViewReader::createInstance},
    {"ListViewReader", &studio::ListViewReader::createInstance},
    {"ArmatureNodeReader", nullptr},
    {"Node3DReader", nullptr},
    {"Sprite3DReader", nullptr},
    {"UserCameraReader", nullptr},
    {"Particle3DReader", nullptr},
    {"GameNode3DReader", nullptr},
    {"Light3DReader", nullptr},
    {"TabControlReader", &TabControlReader::createInstance},
    {"BoneNodeReader", &BoneNodeReader::createInstance},
    {"SkeletonNodeReader", &SkeletonNodeReader::createInstance},
};
constexpr size_t kReaderCount = sizeof(kReaders) / sizeof(kReaders[0]);
static_assert(kReaderCount == 28, "a layout may lead to 28 reader classes");

// The create functions provided from above, by table index. Filled at static initialisation
// of other files, so a function-local table: it exists before its first use.
ObjectFactory::Instance* provided() {
    // Each slot starts null, which means not provided yet. Slots of rows with their own function
    // stay null, since provide() refuses those names.
    static ObjectFactory::Instance slots[kReaderCount] = {};
    return slots;
}

} // namespace

bool LayoutReaderTable::provide(const std::string& name, ObjectFactory::Instance create) {
    for (size_t i = 0; i < kReaderCount; ++i) {
        if (name != kReaders[i].name) continue;
        // Rows with their own function are closed: "ButtonReader" returns false here, while
        // "Node3DReader" goes on to its slot.
        if (kReaders[i].own) {
            log("LayoutReaderTable: %s is the layout loader's own reader", name.c_str());
            return false;
        }
        if (!create) {
            log("LayoutReaderTable: no create function for %s", name.c_str());
            return false;
        }
        ObjectFactory::Instance& slot = provided()[i];
        // The same function given twice passes and returns true, so a library may provide it at
        // static initialisation and again from its register function. A different function is
        // refused, and the first one stays.
        if (slot && slot != create) {
            log("LayoutReaderTable: %s is already provided", name.c_str());
            return false;
        }
        slot = create;
        return true;
    }
    log("LayoutReaderTable: %s is not a reader a layout leads to", name.c_str());
    return false;
}

std::vector<std::string> LayoutReaderTable::registerAll() {
    std::vector<std::string> missing;
    for (size_t i = 0; i < kReaderCount; ++i) {
        const ObjectFactory::Instance create = kReaders[i].own ? kReaders[i].own : provided()[i];
        if (create)
            ObjectFactory::ClassInfo(kReaders[i].name, create);
        else
            missing.emplace_back(kReaders[i].name);
    }
    return missing;
}

// Lists the whole table, whether or not a create function is known; registerAll() returns just the
// names without one.
std::vector<std::string> LayoutReaderTable::names() {
    std::vector<std::string> all;
    for (const Entry& entry : kReaders) all.emplace_back(entry.name);
    return all;
}

} // namespace ember
