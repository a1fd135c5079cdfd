/*
 * Compares a drawn RGBA frame with a stored PNG, channel by channel, and fails when the largest
 * difference exceeds the tolerance. On request it writes the frame as the new PNG instead.
 */
#include "support/Golden.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "ember/platform/Image.h"
#include "ember/platform/host/HostPixels.h"
#include "support/TestPaths.h"

namespace testing_support {

void expectMatchesGolden(const std::string& goldenPath, int width, int height, const std::vector<uint8_t>& actual,
                         int tolerance, bool mayUpdate) {
    // Four bytes a pixel; the loop below relies on both buffers having this length.
    ASSERT_EQ(actual.size(), static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    const char* update = std::getenv("EMBER_UPDATE_GOLDEN");
    // Needs both the caller's consent and the variable set to exactly 1; nothing is compared then.
    if (mayUpdate && update && std::string(update) == "1") {
        ASSERT_TRUE(ember::host::writePNG(goldenPath, width, height, actual)) << "cannot write " << goldenPath;
        return;
    }
    ember::Image expected;
    ASSERT_TRUE(expected.initWithImageFile(goldenPath))
        << "missing " << goldenPath << " (EMBER_UPDATE_GOLDEN=1 makes it)";
    ASSERT_EQ(expected.getWidth(), width);
    ASSERT_EQ(expected.getHeight(), height);
    ASSERT_EQ(expected.getDataLen(), static_cast<ssize_t>(actual.size()));

    int worst = 0;
    size_t worstAt = 0;
    for (size_t i = 0; i < actual.size(); ++i) {
        const int difference = std::abs(static_cast<int>(actual[i]) - static_cast<int>(expected.getData()[i]));
        // Strictly greater, so among equal differences the first is the one reported.
        if (difference > worst) {
            worst = difference;
            worstAt = i;
        }
    }
    if (worst > tolerance) {
        const std::string name = std::filesystem::path(goldenPath).stem().string();
        const std::string written = makeTempDir("golden") + "/" + name + ".actual.png";
        ember::host::writePNG(written, width, height, actual);
        // Byte index to pixel: at width 10, byte 93 is pixel 23, reported as (3, 2).
        const size_t pixel = worstAt / 4;
        ADD_FAILURE() << name << ": a channel differs by " << worst << " at (" << pixel % size_t(width) << ", "
                      << pixel / size_t(width) << ") from the top left; the frame drawn is in " << written;
    }
}

} // namespace testing_support
