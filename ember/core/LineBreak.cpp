/*
 * Decides by table lookup whether a character may open a line. Two switches are tried in turn,
 * first punctuation and marks, then small kana, and whatever is in neither may start a line.
 */
#include "ember/core/LineBreak.h"

namespace ember {
namespace LineBreak {

bool isNoBreakBefore(char32_t c) {
    switch (c) {
        case 0x3001: // 、
        case 0x3002: // 。
        case 0x3009: // 〉
        case 0x300B: // 》
        case 0x300D: // 」
        case 0x300F: // 』
        case 0x3011: // 】
        case 0x3015: // 〕
        case 0xFF01: // ！
        case 0xFF09: // ）
        case 0xFF0C: // ，
        case 0xFF0E: // ．
        case 0xFF1F: // ？
        case 0xFF61: // ｡
        case 0xFF64: // ､
        // This mark and the next one lengthen or repeat the character before them, so they mean
        // nothing alone.
        case 0x30FC: // ー
        case 0x3005: // 々
            return true;
        default:
            // Leaves only the first switch; the small kana are still to be checked.
            break;
    }
    // Small kana: ぁぃぅぇぉっゃゅょゎ and their katakana.
    switch (c) {
        case 0x3041: case 0x3043: case 0x3045: case 0x3047: case 0x3049: case 0x3063: case 0x3083: case 0x3085:
        case 0x3087: case 0x308E: case 0x30A1: case 0x30A3: case 0x30A5: case 0x30A7: case 0x30A9: case 0x30C3:
        case 0x30E3: case 0x30E5: case 0x30E7: case 0x30EE: case 0x30F5: case 0x30F6:
            return true;
        // Opening brackets such as U+300C end up here.
        default:
            return false;
    }
}

} // namespace LineBreak
} // namespace ember
