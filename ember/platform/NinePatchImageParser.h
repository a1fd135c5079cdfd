#pragma once

#include <string>

#include "ember/core/Geometry.h"

namespace ember {

class Image;

// Finds the stretchable centre of a ".9.png" image (or of one frame of a
// sheet made from one) from the markers in its one-pixel border.
class NinePatchImageParser {
public:
    static bool isNinePatchImage(const std::string& filepath);

    NinePatchImageParser();
    // The image must hold RGBA8888 pixels; it is not retained.
    NinePatchImageParser(Image* image, const Rect& frame, bool rotated);
    virtual ~NinePatchImageParser();

    void setSpriteFrameInfo(Image* image, const Rect& frame, bool rotated);
    // Cap insets in points; the zero rectangle when there are no markers.
    Rect parseCapInset() const;

private:
    struct Margin {
        int start;
        int end;
    };
    Margin parseHorizontalMargin() const;
    Margin parseVerticalMargin() const;
    Margin scan(int x, int y, int dx, int dy, int length) const;
    unsigned char alphaAt(int x, int y) const;

    Image* _image;
    Rect _imageFrame;
    bool _isRotated;
};

} // namespace ember
