#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

// Expects an RGBA frame (rows from the top) to match the committed PNG at goldenPath, every
// channel within tolerance. With EMBER_UPDATE_GOLDEN=1 (and mayUpdate) the file is rewritten
// instead. On a mismatch the frame drawn is written under the build tree and named in the failure.
void expectMatchesGolden(const std::string& goldenPath, int width, int height, const std::vector<uint8_t>& actual,
                         int tolerance, bool mayUpdate = true);

} // namespace testing_support
