// Model bytes from anywhere must give records that can be drawn, or a failure; never a crash.
#include "ModelFuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    readModelFuzzInput(writeModelFuzzInput(data, size, ".e3t"));
    return 0;
}
