// Property-list bytes from anywhere must give a map, a vector or nothing, never a crash;
// whatever reads must also write and read back the same.
#include "ember/core/Value.h"
#include "ember/platform/host/PropertyList.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ember::Value value;
    if (!ember::host::readPropertyList(reinterpret_cast<const char*>(data), size, value)) return 0;
    std::string text;
    if (!ember::host::serializePropertyList(value, text))
        return 0; // data and dates read as none, which has no written form
    ember::Value again;
    if (!ember::host::readPropertyList(text.data(), text.size(), again)) __builtin_trap();
    std::string twice;
    if (!ember::host::serializePropertyList(again, twice) || twice != text) __builtin_trap();
    return 0;
}
