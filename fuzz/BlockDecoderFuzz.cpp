// Raw block data through every software texture decoder, sized exactly as the decoders read.
// Input: width byte, height byte, then blocks.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "ember/platform/AtitcDecoder.h"
#include "ember/platform/EtcDecoder.h"
#include "ember/platform/PvrtcDecoder.h"
#include "ember/platform/S3tcDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) {
        return 0;
    }
    // Maps each byte to 1..64, so no size is zero: 63 gives 64 and 64 wraps to 1.
    const int width = data[0] % 64 + 1;
    const int height = data[1] % 64 + 1;
    const uint8_t* blocks = data + 2;
    const size_t available = size - 2;
    // Partial blocks count as whole ones: 5 x 9 pixels take 2 * 3 = 6 blocks.
    const size_t blocks4x4 = size_t((width + 3) / 4) * ((height + 3) / 4);

    // ETC1 uses 8 bytes per block, so those 6 blocks need 48 bytes. Both output pixel sizes, 3 and
    // 2 bytes, are tried with tightly packed rows.
    if (available >= blocks4x4 * 8) {
        std::vector<uint8_t> rgb(size_t(width) * height * 3);
        ember::decodeEtc1Image(blocks, rgb.data(), width, height, 3, width * 3);
        std::vector<uint8_t> rgb565(size_t(width) * height * 2);
        ember::decodeEtc1Image(blocks, rgb565.data(), width, height, 2, width * 2);
    }
    std::vector<uint32_t> rgba(size_t(width) * height);
    for (int mode : {1, 3, 5}) {
        // Mode 1 has 8-byte blocks, the others 16: 48 or 96 bytes for 6 blocks.
        if (available >= blocks4x4 * (mode == 1 ? 8 : 16)) {
            ember::decodeS3tc(blocks, rgba.data(), width, height, ember::S3tcMode(mode));
            ember::decodeAtitc(blocks, rgba.data(), width, height, ember::AtitcMode(mode));
        }
    }
    for (bool twoBit : {false, true}) {
        const int blockWidth = twoBit ? 8 : 4;
        // PVRTC rounds down but takes at least 2 blocks each way: 5 x 9 at four bits needs 2 * 2 *
        // 8 = 32 bytes.
        const size_t needed = size_t(std::max(width / blockWidth, 2)) * std::max(height / 4, 2) * 8;
        if (available >= needed) {
            std::vector<uint8_t> out(size_t(width) * height * 4);
            ember::decompressPvrtc(blocks, width, height, out.data(), twoBit);
        }
    }
    return 0;
}
