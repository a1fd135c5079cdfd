/*
 * Reads the alpha channel along the top and side edges of a frame and turns the marked run on each
 * into a cap inset rectangle. Both edges go through one scan routine, which takes a start point
 * and a step, and reads pixels through a bounds-checked accessor. The image pointer, frame and
 * rotation flag are set together, and the image must stay alive until parsing is done. The result
 * is divided by the content scale factor.
 */
#include "ember/platform/NinePatchImageParser.h"

#include "ember/core/EngineBootstrap.h"
#include "ember/platform/Image.h"

namespace ember {

namespace {

constexpr char kNinePatchSuffix[] = ".9.png";
constexpr size_t kNinePatchSuffixLength = sizeof(kNinePatchSuffix) - 1;
constexpr int kBytesPerPixel = 4;

} // namespace

bool NinePatchImageParser::isNinePatchImage(const std::string& filepath) {
    // The strict comparison means a path that is only the suffix does not count. The match is
    // case-sensitive.
    return filepath.size() > kNinePatchSuffixLength &&
           filepath.compare(filepath.size() - kNinePatchSuffixLength, kNinePatchSuffixLength, kNinePatchSuffix) == 0;
}

NinePatchImageParser::NinePatchImageParser() : _image(nullptr), _imageFrame(), _isRotated(false) {}

NinePatchImageParser::NinePatchImageParser(Image* image, const Rect& frame, bool rotated)
    : _image(image), _imageFrame(frame), _isRotated(rotated) {}

NinePatchImageParser::~NinePatchImageParser() = default;

void NinePatchImageParser::setSpriteFrameInfo(Image* image, const Rect& frame, bool rotated) {
    _image = image;
    _imageFrame = frame;
    _isRotated = rotated;
}

// The scan reads one pixel past the frame's far edge; a position outside the
// image counts as transparent rather than being read from beyond the pixels.
unsigned char NinePatchImageParser::alphaAt(int x, int y) const {
    if (!_image || !_image->getData() || x < 0 || y < 0 || x >= _image->getWidth() || y >= _image->getHeight())
        return 0;
    // Alpha is the fourth byte of each pixel. The offset is computed in 64 bits, so large images
    // cannot overflow it.
    long long offset = (static_cast<long long>(y) * _image->getWidth() + x) * kBytesPerPixel + 3;
    if (offset >= static_cast<long long>(_image->getDataLen())) return 0;
    return _image->getData()[offset];
}

// Returns the first run of non-zero alpha as a half-open range. If pixels 3 to 6 are opaque, start
// becomes 3 and the drop to zero at 7 returns {3, 7}. A change between two non-zero alphas also
// moves start.
NinePatchImageParser::Margin NinePatchImageParser::scan(int x, int y, int dx, int dy, int length) const {
    if (length < 0) return {0, 0};
    unsigned char previous = 0;
    int start = 0;
    // Runs to length inclusive so that a marker reaching the last pixel is closed by the one after
    // it.
    for (int i = 0; i <= length; ++i) {
        unsigned char alpha = alphaAt(x + i * dx, y + i * dy);
        if (alpha != previous) {
            if (alpha == 0) return {start, i};
            start = i;
        }
        previous = alpha;
    }
    return {start, 0};
}

NinePatchImageParser::Margin NinePatchImageParser::parseHorizontalMargin() const {
    // A rotated frame lies on its side in the image, so its height is the extent along x.
    int length = static_cast<int>(_isRotated ? _imageFrame.size.height : _imageFrame.size.width);
    return scan(static_cast<int>(_imageFrame.origin.x), static_cast<int>(_imageFrame.origin.y), 1, 0, length);
}

NinePatchImageParser::Margin NinePatchImageParser::parseVerticalMargin() const {
    int column = static_cast<int>(_imageFrame.origin.x);
    // Rotation puts the edge with the vertical markers in the last column the frame covers.
    if (_isRotated) column += static_cast<int>(_imageFrame.size.height) - 1;
    int length = static_cast<int>(_isRotated ? _imageFrame.size.width : _imageFrame.size.height);
    return scan(column, static_cast<int>(_imageFrame.origin.y), 0, 1, length);
}

Rect NinePatchImageParser::parseCapInset() const {
    Margin horizontal = parseHorizontalMargin();
    Margin vertical = parseVerticalMargin();
    Rect inset;
    if (_isRotated)
        inset = Rect(static_cast<float>(vertical.end), _imageFrame.size.height - static_cast<float>(horizontal.end),
                     static_cast<float>(vertical.end - vertical.start),
                     static_cast<float>(horizontal.end - horizontal.start));
    else
        inset = Rect(static_cast<float>(horizontal.start), static_cast<float>(vertical.start),
                     static_cast<float>(horizontal.end - horizontal.start),
                     static_cast<float>(vertical.end - vertical.start));
    float scale = kContentScaleFactor;
    return Rect(inset.origin.x / scale, inset.origin.y / scale, inset.size.width / scale, inset.size.height / scale);
}

} // namespace ember
