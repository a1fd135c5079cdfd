#pragma once

namespace ember {

// The statistics display's glyph image, a PNG built into the program so the
// display works before any asset is loaded: cells of 12 x 32 pixels holding
// "." to "~" in one row. Written by tools/make-stats-digits.
extern const unsigned char kStatsDigitsImage[];
extern const unsigned int kStatsDigitsImageLength;

} // namespace ember
