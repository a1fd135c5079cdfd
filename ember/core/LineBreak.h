#pragma once

namespace ember {
namespace LineBreak {

// Closing CJK punctuation, the prolonged sound mark and small kana, which a line never starts
// with: each stays with the character before it.
bool isNoBreakBefore(char32_t c);

} // namespace LineBreak
} // namespace ember
