/*
 * Builds the table that gives each uploadable pixel format its GL formats, GL type, bits per pixel
 * and compression and alpha flags. The table is filled by one function and reached through an
 * accessor that keeps a single shared copy. The PVR loader uses it both to look up bits per pixel
 * and to refuse formats without an entry.
 */
#include "ember/platform/PixelFormat.h"

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

namespace ember {

namespace {

using PF = PixelFormat;
using Info = PixelFormatInfo;

// Compressed formats have no format or type of their own.
constexpr unsigned int kNone = 0xFFFFFFFFu;

PixelFormatInfoMap makePixelFormatInfoMap() {
    PixelFormatInfoMap map;
    map.emplace(PF::BGRA8888, Info(GL_BGRA_EXT, GL_BGRA_EXT, GL_UNSIGNED_BYTE, 32, false, true));
    map.emplace(PF::RGBA8888, Info(GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE, 32, false, true));
    map.emplace(PF::RGB888, Info(GL_RGB, GL_RGB, GL_UNSIGNED_BYTE, 24, false, false));
    map.emplace(PF::RGB565, Info(GL_RGB, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 16, false, false));
    map.emplace(PF::A8, Info(GL_ALPHA, GL_ALPHA, GL_UNSIGNED_BYTE, 8, false, false));
    map.emplace(PF::I8, Info(GL_LUMINANCE, GL_LUMINANCE, GL_UNSIGNED_BYTE, 8, false, false));
    map.emplace(PF::AI88, Info(GL_LUMINANCE_ALPHA, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, 16, false, true));
    map.emplace(PF::RGBA4444, Info(GL_RGBA, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, 16, false, true));
    map.emplace(PF::RGB5A1, Info(GL_RGBA, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1, 16, false, true));
    // Block-compressed data is uploaded with an internal format alone, so the format and type
    // slots hold the placeholder.
    map.emplace(PF::PVRTC4, Info(GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG, kNone, kNone, 4, true, false));
    map.emplace(PF::PVRTC4A, Info(GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG, kNone, kNone, 4, true, true));
    map.emplace(PF::PVRTC2, Info(GL_COMPRESSED_RGB_PVRTC_2BPPV1_IMG, kNone, kNone, 2, true, false));
    map.emplace(PF::PVRTC2A, Info(GL_COMPRESSED_RGBA_PVRTC_2BPPV1_IMG, kNone, kNone, 2, true, true));
    return map;
}

} // namespace

const PixelFormatInfoMap& getPixelFormatInfoMap() {
    // Built on the first call and never changed, so the returned reference stays valid while the
    // program runs and lookups need no lock.
    static const PixelFormatInfoMap map = makePixelFormatInfoMap();
    return map;
}

} // namespace ember
