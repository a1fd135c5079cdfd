#pragma once

namespace skel {

// Four-float colour, components normally 0 to 1.
struct Color {
    float r, g, b, a;

    // Components are left for the caller to set (they start at 0).
    static Color* create();
    static void dispose(Color* color);
    static void setFromFloats(Color* color, float r, float g, float b, float a);
    static void setFromColor(Color* color, const Color* other);
    static void addFloats(Color* color, float r, float g, float b, float a);
    static void addColor(Color* color, const Color* other);
    static void clamp(Color* color);
};

} // namespace skel
