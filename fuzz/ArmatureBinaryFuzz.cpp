// Armature data in the binary layout form from anywhere: whatever it adds, never a crash.
#include <cstddef>
#include <cstdint>

#include "ember/editor-support/armature/ArmatureDataManager.h"
#include "ember/editor-support/armature/DataReaderHelper.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    studio::DataReadContext context;
    context.fileName = "fuzz.lyb";
    studio::DataReaderHelper::addDataFromBinary(reinterpret_cast<const char*>(data), size, &context);
    studio::ArmatureDataManager::getInstance()->removeArmatureFileInfo("fuzz.lyb");
    return 0;
}
