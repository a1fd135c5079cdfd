/*
 * Builds the fonts and the drawing environment that label tests share. Once per suite it writes a
 * bitmap font and a digit sheet to a temporary directory and opens an offscreen GL context. Before
 * each test it binds that context and sets a projection of one unit per pixel, and after each test
 * it empties the pool and the caches. The drawing helpers render a node and read the result, with
 * y counted upwards from the bottom of the view.
 */
#include "LabelFixture.h"

#include <GLES2/gl2.h>

#include <fstream>
#include <sstream>

#include "ember/core/AutoreleasePool.h"
#include "ember/platform/Configuration.h"
#include "ember/director/Director.h"
#include "ember/core/EventDispatcher.h"
#include "ember/core/math/Mat4.h"
#include "ember/renderer/GLProgramCache.h"
#include "ember/renderer/GLProgramStateCache.h"
#include "ember/renderer/GLStateCache.h"
#include "ember/renderer/RenderState.h"
#include "ember/renderer/Renderer.h"
#include "ember/renderer/TextureCache.h"
#include "ember/scene/Node.h"
#include "ember/text-tilemap-particles/FontAtlasCache.h"
#include "ember/text-tilemap-particles/FontFNT.h"
#include "support/ImageFixtures.h"
#include "support/TestPaths.h"

using namespace ember;

namespace label_test {

testing_support::HeadlessGL* LabelFixture::s_gl = nullptr;
std::string LabelFixture::s_dir;
std::string LabelFixture::s_bitmapFont;
std::string LabelFixture::s_charMap;

namespace {

void writeFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

std::string bitmapFontDescription() {
    // 'W' is left out on purpose of the regular cells, as it gets its own entry with different
    // metrics below.
    const std::u32string glyphs = U"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVXYZ0123456789.\u4E00\u4E8C\u3002";
    std::ostringstream fnt;
    fnt << "info face=\"Cells\" size=12 bold=0 italic=0\n";
    fnt << "common lineHeight=12 base=10 scaleW=128 scaleH=128 pages=1\n";
    fnt << "page id=0 file=\"cells.png\"\n";
    // The two extra entries are the space and 'W', written after the loop.
    fnt << "chars count=" << glyphs.size() + 2 << "\n";
    int cell = 0;
    for (char32_t c : glyphs) {
        // Twelve cells to a row, each 10 wide and 12 high. 'n' is cell 13, so x is 10 and y is 12.
        // The widest row ends at 118, inside the 128 pixel page.
        const int x = (cell % 12) * 10;
        const int y = (cell / 12) * 12;
        fnt << "char id=" << static_cast<uint32_t>(c) << " x=" << x << " y=" << y
            << " width=8 height=10 xoffset=0 yoffset=1 xadvance=10 page=0 chn=15\n";
        ++cell;
    }
    // The space has no image but still advances by 10, the same as a regular letter.
    fnt << "char id=32 x=120 y=120 width=0 height=0 xoffset=0 yoffset=0 xadvance=10 page=0 chn=15\n";
    // Code 87 is 'W'. Its offset of 10 and advance of 20 make it start and end away from where a
    // regular glyph would.
    fnt << "char id=87 x=100 y=100 width=10 height=10 xoffset=10 yoffset=1 xadvance=20 page=0 chn=15\n";
    fnt << "kernings count=1\n";
    // The only pair is 'a' (97) followed by 'v' (118), pulled 2 closer. Other pairs keep the plain
    // advance, which keeps expected positions simple.
    fnt << "kerning first=97 second=118 amount=-2\n";
    return fnt.str();
}

} // namespace

::testing::AssertionResult sizeIs(const Size& actual, float width, float height) {
    // Exact comparison, so expected sizes must be values a float can represent or be computed the
    // same way.
    if (actual.width == width && actual.height == height) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "size (" << actual.width << ", " << actual.height << "), expected ("
                                         << width << ", " << height << ")";
}

// rgba must hold width * height * 4 bytes. The result is the state of the stream, so false also
// covers a path that could not be opened.
bool writePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba) {
    const image_fixtures::Bytes bytes = image_fixtures::png(width, height, 6, 8, rgba);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

void LabelFixture::SetUpTestSuite() {
    s_dir = testing_support::makeTempDir("labels");
    // The whole page is opaque white, so each glyph draws as a solid rectangle: a regular letter
    // lights exactly 8 x 10 = 80 pixels.
    writePng(s_dir + "/cells.png", 128, 128, std::vector<uint8_t>(128 * 128 * 4, 255));
    s_bitmapFont = s_dir + "/cells.fnt";
    writeFile(s_bitmapFont, bitmapFontDescription());

    // Four cells of 10 x 8, chosen by x / 10: column 25 falls in cell 2, which is blue.
    const Rgba cellColours[4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}};
    std::vector<uint8_t> digits;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 40; ++x)
            digits.insert(digits.end(), cellColours[x / 10].begin(), cellColours[x / 10].end());
    s_charMap = s_dir + "/digits.png";
    writePng(s_charMap, 40, 8, digits);

    s_gl = new testing_support::HeadlessGL(kWidth, kHeight);
    // The files exist by now, but without a context nothing below can run. SetUp then fails each
    // test instead of crashing here.
    if (!s_gl->isReady()) return;
    Configuration::getInstance()->gatherGPUInfo();
    RenderState::initialize();
    Director::getInstance()->getRenderer()->initGLView();
}

// The cached programs are GL objects, so their caches go while the context still exists.
void LabelFixture::TearDownTestSuite() {
    GLProgramStateCache::destroyInstance();
    GLProgramCache::destroyInstance();
    delete s_gl;
    s_gl = nullptr;
}

void LabelFixture::SetUp() {
    ASSERT_TRUE(s_gl && s_gl->isReady()) << "no headless GL context";
    s_gl->bind();
    glStateInvalidateCache();
    Director* director = Director::getInstance();
    // Atlas purges reach their labels through it.
    director->getEventDispatcher()->setEnabled(true);
    // Maps world units to pixels one to one with the origin at the lower left, so a label at (10,
    // 10) begins at pixel (10, 10).
    Mat4 ortho;
    Mat4::createOrthographicOffCenter(0, kWidth, 0, kHeight, -1024, 1024, &ortho);
    director->loadMatrix(MatrixStackType::PROJECTION, ortho);
    director->loadIdentityMatrix(MatrixStackType::MODELVIEW);
    glViewport(0, 0, kWidth, kHeight);
}

// The pool goes first, which destroys autoreleased labels before the atlases and textures they use
// are purged.
void LabelFixture::TearDown() {
    PoolManager::getInstance()->getCurrentPool()->clear();
    FontAtlasCache::purgeCachedData();
    FontFNT::purgeCachedData();
    if (TextureCache* textures = Director::getInstance()->getTextureCache()) textures->removeAllTextures();
}

// Visiting the node only queues its draw commands; render then issues them. The statistics are
// cleared first, so the returned number of batches belongs to this frame alone. The dirty flag
// makes the node recompute its transform.
int64_t LabelFixture::drawFrame(Node* node) {
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    Renderer* renderer = Director::getInstance()->getRenderer();
    renderer->clearDrawStats();
    node->visit(renderer, Mat4::IDENTITY, Node::FLAGS_TRANSFORM_DIRTY);
    renderer->render();
    return renderer->getDrawnBatches();
}

// The readback has its top row first, so y is flipped: y 0 is row kHeight - 1.
Rgba LabelFixture::pixel(int x, int y) { return s_gl->pixel(x, kHeight - 1 - y); }

// Counts pixels with alpha above 127 in a half-open rectangle: x1 and y1 are not included. The
// rectangle must lie inside the view, as the indices are not checked. The view is read back once,
// not once per pixel.
int LabelFixture::litPixels(int x0, int y0, int x1, int y1) {
    const std::vector<uint8_t> all = readPixels();
    int lit = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const size_t row = static_cast<size_t>(kHeight - 1 - y);
            // Four bytes a pixel, and +3 picks alpha, so black text counts as lit just as white
            // does.
            if (all[(row * kWidth + static_cast<size_t>(x)) * 4 + 3] > 127) ++lit;
        }
    return lit;
}

std::vector<uint8_t> LabelFixture::readPixels() { return s_gl->readPixels(); }

} // namespace label_test
