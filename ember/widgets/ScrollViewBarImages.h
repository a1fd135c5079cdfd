#pragma once

namespace ember {
namespace ui {

// The scroll bar's images as Base64 PNG text, built into the program so that bars
// need no asset: a 12 x 6 white half disc (alpha only) for the rounded ends and a
// 12 x 1 opaque white strip for the body. Written by tools/make-scrollbar-images.
extern const char* kHalfCircleImageBase64;
extern const char* kBodyImageBase64;

} // namespace ui
} // namespace ember
