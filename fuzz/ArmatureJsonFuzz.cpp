// Armature data in the JSON form from anywhere: whatever it adds, never a crash or a hang.
#include <cstddef>
#include <cstdint>
#include <string>

#include "ember/editor-support/armature/ArmatureDataManager.h"
#include "ember/editor-support/armature/DataReaderHelper.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    studio::DataReadContext context;
    context.fileName = "fuzz.json";
    studio::DataReaderHelper::addDataFromJson(std::string(reinterpret_cast<const char*>(data), size), &context);
    studio::ArmatureDataManager::getInstance()->removeArmatureFileInfo("fuzz.json");
    return 0;
}
