#pragma once

namespace skel {

// Enumerations carry the names the atlas file uses; the first entry of each
// name table is the empty name.
enum class AtlasFormat {
    UNKNOWN_FORMAT = 0,
    ALPHA = 1,
    INTENSITY = 2,
    LUMINANCE_ALPHA = 3,
    RGB565 = 4,
    RGBA4444 = 5,
    RGB888 = 6,
    RGBA8888 = 7
};

enum class AtlasFilter {
    UNKNOWN_FILTER = 0,
    NEAREST = 1,
    LINEAR = 2,
    MIPMAP = 3,
    MIPMAP_NEAREST_NEAREST = 4,
    MIPMAP_LINEAR_NEAREST = 5,
    MIPMAP_NEAREST_LINEAR = 6,
    MIPMAP_LINEAR_LINEAR = 7
};

enum class AtlasWrap { MIRRORED_REPEAT = 0, CLAMP_TO_EDGE = 1, REPEAT = 2 };

struct Atlas;

// One page image of an atlas and its texture settings.
struct AtlasPage {
    Atlas* atlas;
    char* name; // owned; the image file name as written in the file
    AtlasFormat format;
    AtlasFilter minFilter, magFilter;
    AtlasWrap uWrap, vWrap;
    void* rendererObject; // the page's ember::Texture2D, retained; set by createTexture
    int width, height;    // pixels: the size line's, then the loaded texture's
    AtlasPage* next;

    static AtlasPage* create(Atlas* atlas, const char* name);
    static void dispose(AtlasPage* page);

    // Engine hooks: load the page image at path as a texture (which sets rendererObject,
    // width and height), and release it. A missing image leaves the page untouched.
    static void createTexture(AtlasPage* page, const char* path);
    static void disposeTexture(AtlasPage* page);
};

// A named rectangle on a page.
struct AtlasRegion {
    char* name;        // owned
    int x, y;          // top-left corner on the page, pixels
    int width, height; // stored size on the page (unrotated)
    float u, v, u2, v2;
    int offsetX, offsetY; // pixels stripped from the bottom left of the full image
    int origWidth, origHeight;
    int index;
    int rotate;  // stored rotated by 90 degrees on the page
    int* splits; // owned, 4 values, or nullptr
    int* pads;   // owned, 4 values, or nullptr
    AtlasPage* page;
    AtlasRegion* next;
};

// A text atlas: pages and regions in file order.
struct Atlas {
    AtlasPage* pages;
    AtlasRegion* regions;
    void* rendererObject; // opaque, given at create

    // Reads the file through readFile; page images are found next to it.
    static Atlas* createFromFile(const char* path, void* rendererObject);
    // Parses length bytes of text (no terminator needed); nullptr on a format error.
    static Atlas* create(const char* text, int length, const char* directory, void* rendererObject);
    static AtlasRegion* findRegion(const Atlas* atlas, const char* name);
    static void dispose(Atlas* atlas);
};

// The whole file found through the engine's search paths, without terminator, its size in
// *length; nullptr when it cannot be read. Freed with skelFree.
char* readFile(const char* path, int* length);

} // namespace skel
