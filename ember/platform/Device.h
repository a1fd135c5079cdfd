#pragma once

#include <string>
#include <vector>

#include "ember/core/Data.h"

namespace ember {

struct FontDefinition;

// Platform services beyond the GL view: screen density, the accelerometer and
// text drawn into bitmaps. Static functions only.
class Device {
public:
    // High nibble vertical (1 top, 2 bottom, 3 centre), low nibble horizontal (1 left, 2 right, 3 centre).
    enum class TextAlign : unsigned char {
        CENTER = 0x33,
        TOP = 0x13,
        TOP_RIGHT = 0x12,
        RIGHT = 0x32,
        BOTTOM_RIGHT = 0x22,
        BOTTOM = 0x23,
        BOTTOM_LEFT = 0x21,
        LEFT = 0x31,
        TOP_LEFT = 0x11,
    };

    static int getDPI();
    static void setAccelerometerEnabled(bool isEnabled);
    static void setAccelerometerInterval(float interval);

    // width x height premultiplied RGBA pixels; an empty Data, out-parameters untouched,
    // when nothing can be drawn.
    static Data getTextureDataForText(const char* text, const FontDefinition& textDefinition, TextAlign align,
                                      int& width, int& height, bool& hasPremultipliedAlpha);
    // The lines of the text as getTextureDataForText lays them out and draws them: a line the
    // text area's height has no room for is not among them.
    static std::vector<std::string> getTextLinesForText(const char* text, const FontDefinition& textDefinition);

    static void setKeepScreenOn(bool keepScreenOn) {}
    static void vibrate(float duration) {}

private:
    Device() = delete;
};

// A native alert with one "OK" button; either text may be null.
void showMessageBox(const char* message, const char* title);

} // namespace ember
