/*
 * Parses the text description of a texture atlas into linked lists of pages and regions, and loads
 * the image of each page as a texture. Atlas::createFromFile reads the file and derives the image
 * directory, then Atlas::create walks the text line by line through AtlasReader. A page is read
 * whole and its texture loaded before its regions, because the regions divide their pixel
 * positions by the page size to get texture coordinates. Pages and regions are linked into the
 * atlas as soon as they exist, so on an error fail can release everything through Atlas::dispose.
 * Names are copied out of the text, so the atlas does not need it afterwards.
 */
#include "ember/editor-support/skeleton/Atlas.h"

#include <GLES2/gl2.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ember/core/Data.h"
#include "ember/director/Director.h"
#include "ember/core/Log.h"
#include "ember/editor-support/skeleton/Extension.h"
#include "ember/platform/FileUtils.h"
#include "ember/renderer/Texture2D.h"
#include "ember/renderer/TextureCache.h"

namespace skel {
namespace {
// The position of a name becomes the AtlasFormat value, so the order here has to follow that enum.
// Index 0 is also the result for a name that matches nothing.
const char* const formatNames[] = {"",       "Alpha",    "Intensity", "LuminanceAlpha",
                                   "RGB565", "RGBA4444", "RGB888",    "RGBA8888"};
// Positions are cast to AtlasFilter in the same way, so the order matters here too.
const char* const filterNames[] = {"",
                                   "Nearest",
                                   "Linear",
                                   "MipMap",
                                   "MipMapNearestNearest",
                                   "MipMapLinearNearest",
                                   "MipMapNearestLinear",
                                   "MipMapLinearLinear"};

// A slice of the atlas text; never terminated.
struct Str {
    const char* begin;
    const char* end;
};

// Strips everything up to the space character, including the carriage return of Windows line ends.
// The cast keeps bytes above 127, as in UTF-8 names, from counting as negative and being stripped.
void trim(Str* str) {
    while (str->begin < str->end && static_cast<unsigned char>(*str->begin) <= ' ') ++str->begin;
    while (str->end > str->begin && static_cast<unsigned char>(str->end[-1]) <= ' ') --str->end;
}

// The text is bounded by its length, not by a terminator.
class AtlasReader {
public:
    // A negative length is treated as an empty text.
    AtlasReader(const char* text, int length) : _cursor(text), _end(text + (length > 0 ? length : 0)) {}

    // Number of lines read so far, which is the 1-based number of the last line read; fail puts it
    // in its message.
    int line() const { return _line; }

    bool readLine(Str* str) {
        // False means the end of the text only. A blank line returns true with begin equal to end,
        // and Atlas::create uses that to detect the end of a page.
        if (_cursor == _end) return false;
        str->begin = _cursor;
        while (_cursor != _end && *_cursor != '\n') ++_cursor;
        str->end = _cursor;
        // Steps over the newline; a last line without one has already reached the end.
        if (_cursor != _end) ++_cursor;
        ++_line;
        trim(str);
        return true;
    }

    // The trimmed text after the first colon of the next line.
    bool readValue(Str* str) {
        Str line;
        if (!readLine(&line)) return false;
        const char* colon = find(line, ':');
        // The line has been consumed even when it has no colon, so a caller cannot try it again as
        // something else.
        if (!colon) return false;
        str->begin = colon + 1;
        str->end = line.end;
        trim(str);
        return true;
    }

    // Up to four comma-separated values after the colon; 0 for a missing line or colon.
    // Entries past the count keep what an earlier tuple left there.
    int readTuple(Str tuple[4]) {
        Str line;
        if (!readLine(&line)) return 0;
        const char* colon = find(line, ':');
        if (!colon) return 0;
        line.begin = colon + 1;
        int i = 0;
        // Splits at three commas at most and leaves the rest to the last slot. For "xy: 2, 4" the
        // loop stores "2", finds no further comma and stops with i at 1; "4" then goes into slot 1
        // and the result is 2.
        for (; i < 3; ++i) {
            const char* comma = find(line, ',');
            if (!comma) break;
            tuple[i].begin = line.begin;
            tuple[i].end = comma;
            trim(&tuple[i]);
            line.begin = comma + 1;
        }
        tuple[i] = line;
        trim(&tuple[i]);
        return i + 1;
    }

private:
    // strchr would run past the slice, since nothing terminates it.
    static const char* find(const Str& str, char c) {
        for (const char* p = str.begin; p != str.end; ++p)
            if (*p == c) return p;
        return nullptr;
    }

    const char* _cursor;
    const char* _end;
    int _line = 0;
};

// Makes a terminated copy that the caller has to free, or returns null when memory runs out.
char* mallocString(const Str& str) {
    size_t length = static_cast<size_t>(str.end - str.begin);
    char* string = SKEL_MALLOC(char, length + 1);
    if (!string) return nullptr;
    std::memcpy(string, str.begin, length);
    string[length] = 0;
    return string;
}

// Compares over str's own length, so any prefix of other (the empty text included) matches.
bool equals(const Str& str, const char* other) {
    size_t length = static_cast<size_t>(str.end - str.begin);
    // An unset slot (a one-value line) has no text to compare.
    if (length == 0) return true;
    // strncmp stops early at a zero byte found in both texts, so the length check is needed to
    // reject a slice that contains one and is longer than other.
    return std::strncmp(other, str.begin, length) == 0 && std::strlen(other) >= length;
}

// Searches from the end, and equals accepts prefixes, so the last name that starts with the text
// wins: "MipMap" gives 7, not 3. In toGLFilter, MIPMAP and MIPMAP_LINEAR_LINEAR lead to the same
// GL filter.
int indexOf(const char* const* names, int count, const Str& str) {
    for (int i = count - 1; i >= 0; --i)
        if (equals(str, names[i])) return i;
    return 0;
}

// Base-10 integer of the value's leading sign and digits; what follows is ignored.
int toInt(const Str& str) {
    // strtol needs a terminator, so the slice is copied first; text beyond 31 characters is cut
    // off.
    char buffer[32];
    // A slot that was never filled has two null pointers, which gives length 0 and the value 0.
    size_t length = static_cast<size_t>(str.end - str.begin);
    if (length >= sizeof(buffer)) length = sizeof(buffer) - 1;
    if (length) std::memcpy(buffer, str.begin, length);
    buffer[length] = 0;
    long value = std::strtol(buffer, nullptr, 10);
    // long can be wider than int, so large values are clamped instead of wrapping: "3000000000"
    // becomes 2147483647 on either width.
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

// The returned block belongs to the region and is freed in Atlas::dispose.
int* readFour(const Str tuple[4]) {
    int* values = SKEL_MALLOC(int, 4);
    if (values)
        for (int i = 0; i < 4; ++i) values[i] = toInt(tuple[i]);
    return values;
}

// Turns a pixel position into a texture coordinate, for example 64 of 256 into 0.25. A page size
// of 0 or less gives 0 instead of a division by zero.
float ratio(long long value, int size) {
    return size > 0 ? static_cast<float>(value) / static_cast<float>(size) : 0.0f;
}

// Region edges from untrusted numbers: summed wide so that no value overflows.
long long sum(int a, int b) { return static_cast<long long>(a) + b; }

// The file being read, when the text comes from one: its fault names it, once.
thread_local const char* t_readingFile = nullptr;

// Falls back to the path as given when the lookup finds nothing, so a message still names a file.
std::string fullPathOf(const char* path) {
    const std::string full = ember::FileUtils::getInstance()->fullPathForFilename(path);
    return full.empty() ? path : full;
}

// Ends a parse: logs the reason with the current line, frees the atlas with all pages and regions
// linked so far, and returns null for the caller to pass on. The atlas must not be used after this
// call.
Atlas* fail(Atlas* atlas, const AtlasReader& reader, const char* what) {
    if (t_readingFile) {
        const std::string path = fullPathOf(t_readingFile);
        ember::logFileFault(path, "Skeleton atlas: %s: %s at line %d; the skeleton is left out", path.c_str(), what,
                            reader.line());
    } else {
        ember::log("Skeleton atlas: %s at line %d", what, reader.line());
    }
    Atlas::dispose(atlas);
    return nullptr;
}

uint32_t toGLFilter(AtlasFilter filter) {
    switch (filter) {
        case AtlasFilter::NEAREST:
            return GL_NEAREST;
        case AtlasFilter::LINEAR:
            return GL_LINEAR;
        case AtlasFilter::MIPMAP:
            return GL_LINEAR_MIPMAP_LINEAR;
        case AtlasFilter::MIPMAP_NEAREST_NEAREST:
            return GL_NEAREST_MIPMAP_NEAREST;
        case AtlasFilter::MIPMAP_LINEAR_NEAREST:
            return GL_LINEAR_MIPMAP_NEAREST;
        case AtlasFilter::MIPMAP_NEAREST_LINEAR:
            return GL_NEAREST_MIPMAP_LINEAR;
        case AtlasFilter::MIPMAP_LINEAR_LINEAR:
            return GL_LINEAR_MIPMAP_LINEAR;
        // Also takes in the value 0 that indexOf gives for an unknown filter name.
        default:
            return GL_LINEAR;
    }
}

uint32_t toGLWrap(AtlasWrap wrap) { return wrap == AtlasWrap::CLAMP_TO_EDGE ? GL_CLAMP_TO_EDGE : GL_REPEAT; }
} // namespace

// The page copies the name but is not yet in the atlas list; Atlas::create links it.
AtlasPage* AtlasPage::create(Atlas* atlas, const char* name) {
    AtlasPage* page = SKEL_NEW(AtlasPage);
    if (!page) return nullptr;
    page->atlas = atlas;
    page->name = SKEL_STRDUP(name);
    page->uWrap = AtlasWrap::CLAMP_TO_EDGE;
    page->vWrap = AtlasWrap::CLAMP_TO_EDGE;
    return page;
}

void AtlasPage::dispose(AtlasPage* page) {
    if (!page) return;
    disposeTexture(page);
    SKEL_FREE(page->name);
    SKEL_FREE(page);
}

// Reads the filters and wraps of the page, so these have to be set before the call. A failed load
// leaves rendererObject untouched, and Atlas::create checks it for null to notice the failure.
void AtlasPage::createTexture(AtlasPage* page, const char* path) {
    ember::Texture2D* texture = ember::Director::getInstance()->getTextureCache()->addImage(path);
    if (!texture) return;
    // The page holds its own reference, which disposeTexture gives back.
    texture->retain();
    ember::Texture2D::TexParams params = {toGLFilter(page->minFilter), toGLFilter(page->magFilter),
                                          toGLWrap(page->uWrap), toGLWrap(page->vWrap)};
    texture->setTexParameters(params);
    page->rendererObject = texture;
    // The real pixel size of the image replaces whatever a size line gave, and region coordinates
    // are computed from it.
    page->width = texture->getPixelsWide();
    page->height = texture->getPixelsHigh();
}

void AtlasPage::disposeTexture(AtlasPage* page) {
    if (!page->rendererObject) return;
    static_cast<ember::Texture2D*>(page->rendererObject)->release();
    // Clearing the pointer keeps a second call from releasing the texture twice.
    page->rendererObject = nullptr;
}

// Returns the raw bytes without a terminator, so the length has to travel with them. The caller
// frees the buffer; on failure the result is null and the length 0.
char* readFile(const char* path, int* length) {
    if (length) *length = 0;
    if (!path) return nullptr;
    ember::FileUtils* files = ember::FileUtils::getInstance();
    ember::Data data = files->getDataFromFile(files->fullPathForFilename(path));
    // The length is handed out as an int, so larger files are refused rather than cut.
    if (data.isNull() || data.getSize() > INT_MAX) return nullptr;
    ssize_t size = 0;
    char* bytes = reinterpret_cast<char*>(data.takeBuffer(&size));
    if (length) *length = static_cast<int>(size);
    return bytes;
}

// Blank lines separate pages. The first line after one is an image name followed by the page
// settings, and each further line starts a region until the next blank line. A null or empty text
// yields an atlas without pages, not null.
Atlas* Atlas::create(const char* text, int length, const char* directory, void* rendererObject) {
    Atlas* self = SKEL_NEW(Atlas);
    if (!self) return nullptr;
    self->rendererObject = rendererObject;
    if (!text) length = 0;

    const char* dir = directory ? directory : "";
    size_t dirLength = std::strlen(dir);
    // Either kind of slash counts as a separator. An empty directory gets none, since "/a.png"
    // would point to the root instead of a relative file.
    bool needsSlash = dirLength > 0 && dir[dirLength - 1] != '/' && dir[dirLength - 1] != '\\';

    AtlasReader reader(text, length);
    AtlasPage* page = nullptr;
    AtlasPage* lastPage = nullptr;
    AtlasRegion* lastRegion = nullptr;
    Str str;
    Str tuple[4] = {};

    while (reader.readLine(&str)) {
        if (str.end == str.begin) {
            // The next line with text now starts a page; several blank lines in a row change
            // nothing.
            page = nullptr;
            continue;
        }
        if (!page) {
            char* name = mallocString(str);
            if (!name) return fail(self, reader, "out of memory");
            size_t nameLength = std::strlen(name);
            // Directory, optional slash, name and terminator: "skins" and "a.png" need 5 + 1 + 5 +
            // 1 = 12 bytes. The path is not part of the atlas, so every exit below has to free it
            // itself.
            char* path = SKEL_MALLOC(char, dirLength + (needsSlash ? 1 : 0) + nameLength + 1);
            if (!path) {
                SKEL_FREE(name);
                return fail(self, reader, "out of memory");
            }
            std::memcpy(path, dir, dirLength);
            if (needsSlash) path[dirLength] = '/';
            // The extra byte copies the terminator of the name.
            std::memcpy(path + dirLength + (needsSlash ? 1 : 0), name, nameLength + 1);

            page = AtlasPage::create(self, name);
            SKEL_FREE(name);
            if (!page) {
                SKEL_FREE(path);
                return fail(self, reader, "out of memory");
            }
            // Appending at the tail keeps file order, and linking before the settings are read
            // lets fail reach the page.
            if (lastPage)
                lastPage->next = page;
            else
                self->pages = page;
            lastPage = page;

            // Old packers wrote no size line: a first tuple of two values is the size.
            int count = reader.readTuple(tuple);
            if (count == 2) {
                page->width = toInt(tuple[0]);
                page->height = toInt(tuple[1]);
                // The size line has used up the tuple, so the format is read from the following
                // line.
                count = reader.readTuple(tuple);
            }
            if (!count) {
                SKEL_FREE(path);
                return fail(self, reader, "missing format of a page");
            }
            page->format = static_cast<AtlasFormat>(indexOf(formatNames, 8, tuple[0]));

            if (!reader.readTuple(tuple)) {
                SKEL_FREE(path);
                return fail(self, reader, "missing filter of a page");
            }
            page->minFilter = static_cast<AtlasFilter>(indexOf(filterNames, 8, tuple[0]));
            page->magFilter = static_cast<AtlasFilter>(indexOf(filterNames, 8, tuple[1]));

            if (!reader.readValue(&str)) {
                SKEL_FREE(path);
                return fail(self, reader, "missing repeat of a page");
            }
            page->uWrap = AtlasWrap::CLAMP_TO_EDGE;
            page->vWrap = AtlasWrap::CLAMP_TO_EDGE;
            // equals accepts prefixes, so "x" would also match "xy". The single letters are
            // therefore tested by exact length before "xy" is tried.
            long valueLength = str.end - str.begin;
            if (!equals(str, "none")) {
                if (valueLength == 1 && *str.begin == 'x')
                    page->uWrap = AtlasWrap::REPEAT;
                else if (valueLength == 1 && *str.begin == 'y')
                    page->vWrap = AtlasWrap::REPEAT;
                else if (equals(str, "xy"))
                    page->uWrap = page->vWrap = AtlasWrap::REPEAT;
            }

            // Filters and wraps are known by now, and the regions that follow need the page size
            // this call sets.
            AtlasPage::createTexture(page, path);
            if (!page->rendererObject) {
                // Regions on a page without texture would draw from nothing.
                ember::logFileFault(fullPathOf(path), "Skeleton atlas: cannot load page image %s", path);
                SKEL_FREE(path);
                return fail(self, reader, "missing page image");
            }
            SKEL_FREE(path);
            continue;
        }

        AtlasRegion* region = SKEL_NEW(AtlasRegion);
        if (!region) return fail(self, reader, "out of memory");
        // Linked before its fields are read, so that a failure further down still frees the region
        // and its name.
        if (lastRegion)
            lastRegion->next = region;
        else
            self->regions = region;
        lastRegion = region;
        region->page = page;
        region->name = mallocString(str);
        if (!region->name) return fail(self, reader, "out of memory");

        if (!reader.readValue(&str)) return fail(self, reader, "missing rotate of a region");
        region->rotate = equals(str, "true") ? 1 : 0;

        // The count has to be exactly 2: any other count means the lines are out of step with the
        // expected order.
        if (reader.readTuple(tuple) != 2) return fail(self, reader, "bad xy of a region");
        region->x = toInt(tuple[0]);
        region->y = toInt(tuple[1]);

        if (reader.readTuple(tuple) != 2) return fail(self, reader, "bad size of a region");
        region->width = toInt(tuple[0]);
        region->height = toInt(tuple[1]);

        region->u = ratio(region->x, page->width);
        region->v = ratio(region->y, page->height);
        // A rotated region lies on its side in the page, so width and height swap. With x 10,
        // width 30 and height 20 on a page 100 wide, u2 is (10 + 20) / 100 = 0.3 instead of 0.4.
        if (region->rotate) {
            region->u2 = ratio(sum(region->x, region->height), page->width);
            region->v2 = ratio(sum(region->y, region->width), page->height);
        } else {
            region->u2 = ratio(sum(region->x, region->width), page->width);
            region->v2 = ratio(sum(region->y, region->height), page->height);
        }

        int count = reader.readTuple(tuple);
        if (!count) return fail(self, reader, "missing full size of a region");
        // Splits and pads are optional and recognized only by having four values, where the full
        // size has two. Pads can appear only after splits, so each tuple of four moves the reading
        // on by one line.
        if (count == 4) {
            region->splits = readFour(tuple);
            count = reader.readTuple(tuple);
            if (!count) return fail(self, reader, "missing full size of a region");
            if (count == 4) {
                region->pads = readFour(tuple);
                if (!reader.readTuple(tuple)) return fail(self, reader, "missing full size of a region");
            }
        }
        region->origWidth = toInt(tuple[0]);
        region->origHeight = toInt(tuple[1]);

        reader.readTuple(tuple);
        region->offsetX = toInt(tuple[0]);
        region->offsetY = toInt(tuple[1]);

        if (!reader.readValue(&str)) return fail(self, reader, "missing index of a region");
        // The last line of a region. Without splits and pads a region takes seven lines: name,
        // rotate, position, size, full size, offset and index.
        region->index = toInt(str);
    }
    return self;
}

// Page images are looked up in the directory of the atlas file itself. The result is null when the
// path is null, memory runs out, the file cannot be read or the parse fails.
Atlas* Atlas::createFromFile(const char* path, void* rendererObject) {
    if (!path) return nullptr;
    const char* lastForwardSlash = std::strrchr(path, '/');
    const char* lastBackwardSlash = std::strrchr(path, '\\');
    // Paths may mix both kinds of slash, so the one further right ends the directory.
    const char* lastSlash = lastForwardSlash > lastBackwardSlash ? lastForwardSlash : lastBackwardSlash;
    if (lastSlash == path) ++lastSlash; // a root directory keeps its slash
    // Without a slash the directory is empty and the images are looked up by bare name. For
    // "/a.atlas" the length is 1, which keeps "/".
    size_t dirLength = lastSlash ? static_cast<size_t>(lastSlash - path) : 0;
    char* dir = SKEL_MALLOC(char, dirLength + 1);
    if (!dir) return nullptr;
    std::memcpy(dir, path, dirLength);
    dir[dirLength] = 0;

    int length = 0;
    char* data = readFile(path, &length);
    Atlas* atlas = nullptr;
    if (data) {
        // Set only around the parse, so that fail names this file; left in place, it would be
        // blamed for a later text that comes from memory. Being thread-local, it does not mix up
        // loads on different threads.
        t_readingFile = path;
        atlas = create(data, length, dir, rendererObject);
        t_readingFile = nullptr;
    } else {
        const std::string full = fullPathOf(path);
        ember::logFileFault(full, "Skeleton atlas: cannot read %s: %s; the skeleton is left out", full.c_str(),
                            ember::FileUtils::getInstance()->isFileExist(path) ? "it is empty or unreadable"
                                                                                : "no such file");
    }
    SKEL_FREE(data);
    SKEL_FREE(dir);
    return atlas;
}

// Compares whole names, case included, in file order, so the first of several regions with the
// same name is returned.
AtlasRegion* Atlas::findRegion(const Atlas* atlas, const char* name) {
    if (!atlas || !name) return nullptr;
    for (AtlasRegion* region = atlas->regions; region; region = region->next)
        if (std::strcmp(region->name ? region->name : "", name) == 0) return region;
    return nullptr;
}

// Regions point to pages without owning them and are not followed here, so the pages can go first.
// Each next link is read before its node is freed.
void Atlas::dispose(Atlas* atlas) {
    if (!atlas) return;
    AtlasPage* page = atlas->pages;
    while (page) {
        AtlasPage* next = page->next;
        AtlasPage::dispose(page);
        page = next;
    }
    AtlasRegion* region = atlas->regions;
    while (region) {
        AtlasRegion* next = region->next;
        SKEL_FREE(region->name);
        SKEL_FREE(region->splits);
        SKEL_FREE(region->pads);
        SKEL_FREE(region);
        region = next;
    }
    SKEL_FREE(atlas);
}

} // namespace skel
