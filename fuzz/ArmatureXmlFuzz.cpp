// Armature data in the XML form from anywhere: whatever it adds, never a crash or a hang.
#include <cstddef>
#include <cstdint>
#include <string>

#include "ember/editor-support/armature/ArmatureDataManager.h"
#include "ember/editor-support/armature/DataReaderHelper.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    studio::DataReadContext context;
    context.fileName = "fuzz.xml";
    studio::DataReaderHelper::addDataFromXml(std::string(reinterpret_cast<const char*>(data), size), &context);
    studio::ArmatureDataManager::getInstance()->removeArmatureFileInfo("fuzz.xml");
    return 0;
}
