/*
 * Checks how Device turns text into bitmaps, then how acceleration samples and message boxes pass
 * through a HeadlessHost. The text cases compare no stored images: they render a string, find the
 * box its ink covers, and hold that against the requested area or against a second rendering.
 * Exact sizes such as the 23 px line height rely on DejaVu Sans being installed. The host cases
 * register a host that lives on the stack, so they must unregister it before returning.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "ember/director/Director.h"
#include "ember/core/EventAcceleration.h"
#include "ember/core/EventDispatcher.h"
#include "ember/core/EventListenerAcceleration.h"
#include "ember/platform/Device.h"
#include "ember/platform/host/headless/HeadlessHost.h"
#include "ember/platform/FontDefinition.h"

using namespace ember;

namespace {

// Four bytes per pixel, rows from top to bottom without padding. It stays 0 x 0 with no bytes when
// nothing was rendered, so tests check rgba before reading pixels.
struct Bitmap {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgba;

    // In a bitmap 10 wide, (3, 2) lies at byte (2 * 10 + 3) * 4 = 92. The cast makes the product
    // size_t, so large bitmaps do not overflow int. The coordinates are not checked.
    const unsigned char* at(int x, int y) const { return rgba.data() + (static_cast<size_t>(y) * width + x) * 4; }

    // The inked area: pixels with alpha above half.
    bool inkBounds(int& minX, int& minY, int& maxX, int& maxY) const {
        // Starts with an inside-out box, so the first inked pixel sets all four bounds. With no
        // ink maxX stays -1, which is what the return value tests. The bounds are inclusive: a
        // height is maxY - minY + 1.
        minX = width, minY = height, maxX = -1, maxY = -1;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (at(x, y)[3] > 128) {
                    minX = std::min(minX, x), maxX = std::max(maxX, x);
                    minY = std::min(minY, y), maxY = std::max(maxY, y);
                }
        return maxX >= 0;
    }
};

FontDefinition dejaVu(int size) {
    FontDefinition font;
    // A family name, not a file path. Whatever is not set here keeps FontDefinition's defaults, so
    // each test changes just what it is about.
    font._fontName = "DejaVu Sans";
    font._fontSize = size;
    return font;
}

Bitmap render(const char* text, const FontDefinition& font, Device::TextAlign align = Device::TextAlign::CENTER) {
    Bitmap bitmap;
    bool premultiplied = false;
    // Width and height are filled in by the call itself. On a null result they keep their 0, which
    // the tests of refused areas rely on.
    Data data = Device::getTextureDataForText(text, font, align, bitmap.width, bitmap.height, premultiplied);
    if (data.isNull()) return bitmap;
    // EXPECT, because ASSERT can only be used in functions returning void; a failure here is
    // recorded and the calling test goes on.
    EXPECT_TRUE(premultiplied);
    // Widens the width before multiplying, so that the byte count is not computed in int.
    EXPECT_EQ(data.getSize(), static_cast<ssize_t>(bitmap.width) * bitmap.height * 4);
    bitmap.rgba.assign(data.getBytes(), data.getBytes() + data.getSize());
    return bitmap;
}

} // namespace

TEST(DeviceText, ShortTextFillsABitmapOfItsOwnSize) {
    Bitmap bitmap = render("Hello", dejaVu(20));
    ASSERT_FALSE(bitmap.rgba.empty());
    // DejaVu Sans at 20 px: one line is 23 px high (hinted) and "Hello" about 52 px wide.
    EXPECT_EQ(bitmap.height, 23);
    EXPECT_GT(bitmap.width, 45);
    EXPECT_LT(bitmap.width, 60);
    int minX, minY, maxX, maxY;
    ASSERT_TRUE(bitmap.inkBounds(minX, minY, maxX, maxY));
    // The ink has to come close to both side edges, which shows that the bitmap is as wide as the
    // text and not padded: at 52 px wide, the last inked column must be 49 or more.
    EXPECT_LE(minX, 2);
    EXPECT_GE(maxX, bitmap.width - 3);
    // White text, premultiplied: every colour byte equals its alpha.
    for (size_t i = 0; i < bitmap.rgba.size(); i += 4) {
        ASSERT_EQ(bitmap.rgba[i], bitmap.rgba[i + 3]);
        ASSERT_EQ(bitmap.rgba[i + 2], bitmap.rgba[i + 3]);
    }
}

TEST(DeviceText, AlignmentPlacesTheTextBoxInsideTheDimensions) {
    // Without dimensions the bitmap is exactly the text's own box. Its size gives the expected box
    // positions below, and its ink bounds tell how far the ink sits inside that box.
    Bitmap loose = render("Ab", dejaVu(16));
    ASSERT_FALSE(loose.rgba.empty());
    int textW = loose.width, textH = loose.height;
    int refMinX, refMinY, refMaxX, refMaxY;
    ASSERT_TRUE(loose.inkBounds(refMinX, refMinY, refMaxX, refMaxY));

    struct Case {
        Device::TextAlign align;
        int boxX, boxY;
    };
    // The same size as the loose rendering, so that only the placement differs.
    FontDefinition font = dejaVu(16);
    font._dimensions = Size(200, 50);
    // Each case gives the box's expected top left corner in the 200 x 50 area. A text box of 20 x
    // 19, for example, would be centred at (180 / 2, 31 / 2) = (90, 15).
    for (Case c :
         {Case{Device::TextAlign::TOP_LEFT, 0, 0}, Case{Device::TextAlign::CENTER, (200 - textW) / 2, (50 - textH) / 2},
          Case{Device::TextAlign::BOTTOM_RIGHT, 200 - textW, 50 - textH},
          Case{Device::TextAlign::TOP_RIGHT, 200 - textW, 0},
          Case{Device::TextAlign::BOTTOM, (200 - textW) / 2, 50 - textH}}) {
        Bitmap bitmap = render("Ab", font, c.align);
        ASSERT_EQ(bitmap.width, 200);
        ASSERT_EQ(bitmap.height, 50);
        int minX, minY, maxX, maxY;
        ASSERT_TRUE(bitmap.inkBounds(minX, minY, maxX, maxY));
        // The expected ink is the box corner plus the ink's offset within the loose box. One pixel
        // of tolerance allows an odd remainder to be halved either way.
        EXPECT_NEAR(minX, c.boxX + refMinX, 1) << static_cast<int>(c.align);
        EXPECT_NEAR(minY, c.boxY + refMinY, 1) << static_cast<int>(c.align);
    }
}

TEST(DeviceText, WrapsAtTheDimensionWidth) {
    Bitmap single = render("one two three four", dejaVu(16));
    FontDefinition font = dejaVu(16);
    // A height of 0 sets no limit: the width stays at 70 while the bitmap grows by as many lines
    // as wrapping needs.
    font._dimensions = Size(70, 0);
    Bitmap wrapped = render("one two three four", font, Device::TextAlign::TOP_LEFT);
    ASSERT_FALSE(wrapped.rgba.empty());
    EXPECT_EQ(wrapped.width, 70);
    // The width must force at least three lines, measured by the height of the unwrapped text.
    EXPECT_GE(wrapped.height, 3 * single.height);
    int minX, minY, maxX, maxY;
    ASSERT_TRUE(wrapped.inkBounds(minX, minY, maxX, maxY));
    EXPECT_LT(maxX, 70);
    EXPECT_GT(maxY, 2 * single.height); // ink on the third line
}

// A Japanese full stop never starts a line, nor does the text's last character stand alone on
// one: the character before it goes down with it; a short last line takes a few more.
TEST(DeviceText, ALineStartsWithNoFullStopAndTheLastCharacterHasCompany) {
    const struct {
        const char* text;
        const char* what;
    } cases[] = {{"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x80\x82", "a full stop"}, // 日本語。
                 {"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xA7\xE3\x81\x99", "the last character"}};
    FontDefinition font = dejaVu(20);
    // One full-width character serves as the ruler: its width is one cell and its height one line.
    Bitmap one = render("\xE6\x97\xA5", font, Device::TextAlign::TOP_LEFT); // 日
    ASSERT_FALSE(one.rgba.empty());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Every character in these strings takes three bytes in UTF-8, so 12 bytes are 4
        // characters and 15 are 5. With cells 20 px wide, five characters get an area of 4 * 20 +
        // 10 = 90 px: four fit and the fifth does not.
        const int characters = std::string(c.text).size() / 3;
        // Room for all but the last character: the last is the one that wraps.
        font._dimensions = Size(static_cast<float>((characters - 1) * one.width + one.width / 2), 0);
        Bitmap wrapped = render(c.text, font, Device::TextAlign::TOP_LEFT);
        ASSERT_FALSE(wrapped.rgba.empty());
        ASSERT_GE(wrapped.height, 2 * one.height);
        // The loop below looks for ink from the second line down. As in inkBounds the range starts
        // inside out, so secondMax stays -1 if that line is empty.
        int secondMin = wrapped.width, secondMax = -1;
        for (int y = one.height; y < wrapped.height; ++y)
            for (int x = 0; x < wrapped.width; ++x)
                if (wrapped.at(x, y)[3] > 128) secondMin = std::min(secondMin, x), secondMax = std::max(secondMax, x);
        ASSERT_GE(secondMax, 0) << "nothing on the second line";
        // The ink of one character does not exceed its cell, so ink wider than a cell means at
        // least two characters.
        EXPECT_GT(secondMax - secondMin, one.width) << "the second line holds " << c.what << " alone";
    }
    // A last line of two characters ("ます") takes more from the line before: four at least.
    const std::string ending =
        "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xA7\xE8\xA9\xB1\xE3\x81\x97"
        "\xE3\x81\xBE\xE3\x81\x99"; // 日本語で話します
    // Room for six of the eight characters, so that filling lines greedily would leave two on the
    // last one.
    font._dimensions = Size(static_cast<float>(6 * one.width + one.width / 2), 0);
    Bitmap wrapped = render(ending.c_str(), font, Device::TextAlign::TOP_LEFT);
    ASSERT_GE(wrapped.height, 2 * one.height);
    int secondMin = wrapped.width, secondMax = -1;
    for (int y = one.height; y < wrapped.height; ++y)
        for (int x = 0; x < wrapped.width; ++x)
            if (wrapped.at(x, y)[3] > 128) secondMin = std::min(secondMin, x), secondMax = std::max(secondMax, x);
    // Three characters cannot ink more than three cells, so a wider span takes a fourth.
    EXPECT_GT(secondMax - secondMin, 3 * one.width) << "the last line holds fewer than four characters";
}

TEST(DeviceText, ShrinkToFitDrawsTheLargestSizeThatFits) {
    FontDefinition font = dejaVu(40);
    font._dimensions = Size(60, 30);
    // With this overflow mode the font size gives way to the area. Wrapping is off, so the text
    // cannot escape onto a second line instead.
    font._overflow = 2;
    font._enableWrap = false;
    Bitmap bitmap = render("Fit", font, Device::TextAlign::TOP_LEFT);
    ASSERT_EQ(bitmap.width, 60);
    ASSERT_EQ(bitmap.height, 30);
    int minX, minY, maxX, maxY;
    ASSERT_TRUE(bitmap.inkBounds(minX, minY, maxX, maxY));

    // The size found must fit where the next size up does not.
    int fitting = 0;
    // Finds the expected size independently: it counts down from 40 and stops at the first size
    // whose natural bitmap fits 60 x 30, which is therefore the largest.
    for (int size = 40; size > 0 && !fitting; --size) {
        Bitmap probe = render("Fit", dejaVu(size));
        if (probe.width <= 60 && probe.height <= 30) fitting = size;
    }
    ASSERT_GT(fitting, 0);
    Bitmap reference = render("Fit", dejaVu(fitting));
    int rMinX, rMinY, rMaxX, rMaxY;
    ASSERT_TRUE(reference.inkBounds(rMinX, rMinY, rMaxX, rMaxY));
    // Compares the extent of the ink and not its position, since the two bitmaps differ in size.
    EXPECT_EQ(maxY - minY, rMaxY - rMinY);
    EXPECT_EQ(maxX - minX, rMaxX - rMinX);
}

// A wrapping text shrunk to fit keeps a long word whole on one line rather than cut in two.
TEST(DeviceText, ShrinkToFitKeepsALongWordWhole) {
    FontDefinition font = dejaVu(40);
    // The word is too wide for 120 px at size 40, so either the size or the word has to give.
    font._dimensions = Size(120, 100); // room for two lines of the cut word at full size
    font._overflow = 2;
    font._enableWrap = true;
    Bitmap bitmap = render("Quotidien", font, Device::TextAlign::TOP_LEFT);
    ASSERT_FALSE(bitmap.rgba.empty());
    int minX, minY, maxX, maxY;
    ASSERT_TRUE(bitmap.inkBounds(minX, minY, maxX, maxY));
    // Two lines of ink would stand taller than this, so the limit tells one line from two.
    EXPECT_LT(maxY - minY, 40) << "the word went onto two lines";
    EXPECT_LT(maxX, 120);
    // A lower bound as well: a word shrunk far more than the area demands fails here.
    EXPECT_GT(maxX - minX, 90) << "the whole word spans the width";
}

// A text whose area has no room for all its lines at its size is drawn smaller, every word on
// its lines, and the lines reported are the ones drawn; an area too small even at a third of
// the size keeps the size and the lines it holds.
TEST(DeviceText, AnAreaWithoutRoomForEveryLineDrawsTheTextSmaller) {
    // Drops the spaces, as a line break may swallow the one it replaces; just the letters and
    // their order are compared.
    const auto letters = [](const std::string& text) {
        std::string out;
        for (char c : text)
            if (c != ' ') out += c;
        return out;
    };
    // The flag says whether every letter is expected to be drawn. In the last row ten words cannot
    // fit 60 x 40 even at a third of 32 px, so some must be missing.
    const struct {
        const char* text;
        Size area;
        bool whole;
    } cases[] = {
        {"Nach Seltenheit", Size(150, 40), true},
        {"\xD0\x91\xD0\xB5\xD1\x81\xD0\xBF\xD0\xBB\xD0\xB0\xD1\x82\xD0\xBD\xD0\xBE", Size(100, 80), true}, // Бесплатно
        {"Noch hat niemand deine Basis angegriffen.", Size(420, 90), true},
        {"one two three four five six seven eight nine ten", Size(60, 40), false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        FontDefinition font = dejaVu(32);
        font._dimensions = c.area;
        font._enableWrap = true;
        std::string drawn;
        // Joins the reported lines without a separator, so a word cut across two lines would still
        // compare equal to the original.
        for (const std::string& line : Device::getTextLinesForText(c.text, font)) drawn += line;
        EXPECT_EQ(letters(drawn) == letters(c.text), c.whole) << drawn;
        Bitmap bitmap = render(c.text, font, Device::TextAlign::TOP_LEFT);
        ASSERT_FALSE(bitmap.rgba.empty());
        // Shrinking affects the text alone: the bitmap keeps the size that was asked for.
        EXPECT_EQ(bitmap.width, static_cast<int>(c.area.width));
        EXPECT_EQ(bitmap.height, static_cast<int>(c.area.height));
    }
}

TEST(DeviceText, StrokeIsDrawnUnderTheFill) {
    FontDefinition font = dejaVu(32);
    font._stroke._strokeEnabled = true;
    // The fill keeps its default white, so red and white tell stroke and fill apart.
    font._stroke._strokeColor = Color3B(255, 0, 0);
    font._stroke._strokeSize = 4;
    Bitmap bitmap = render("O", font);
    ASSERT_FALSE(bitmap.rgba.empty());
    int red = 0, white = 0;
    for (size_t i = 0; i < bitmap.rgba.size(); i += 4) {
        const unsigned char* p = &bitmap.rgba[i];
        // Both colours have high red, so green decides. The thresholds leave out the blended
        // pixels along the edges.
        if (p[3] > 200 && p[0] > 200 && p[1] < 60) ++red;
        if (p[3] > 200 && p[0] > 200 && p[1] > 200) ++white;
    }
    EXPECT_GT(red, 20);
    // White pixels that survive show that the stroke does not cover the fill.
    EXPECT_GT(white, 20);
}

// Glyphs are kept once drawn: one drawn at a size or with a stroke is never taken for another,
// and a text drawn again comes out as it did the first time.
TEST(DeviceText, AGlyphKeptAtOneSizeAndStrokeIsNotTakenForAnother) {
    const auto inkHeight = [](const Bitmap& bitmap) {
        int minX, minY, maxX, maxY;
        // Adds 1 because the bounds are inclusive, and gives 0 for a bitmap without ink.
        return bitmap.inkBounds(minX, minY, maxX, maxY) ? maxY - minY + 1 : 0;
    };
    const auto inked = [](const Bitmap& bitmap) {
        int count = 0;
        // Starts at 3 and steps by 4, so it visits just the alpha bytes; each comparison adds 0 or
        // 1.
        for (size_t i = 3; i < bitmap.rgba.size(); i += 4) count += bitmap.rgba[i] > 128;
        return count;
    };
    const auto stroked = [](int size, float stroke) {
        FontDefinition font = dejaVu(size);
        font._stroke._strokeEnabled = true;
        font._stroke._strokeSize = stroke;
        return font;
    };
    const Bitmap plain = render("Og", dejaVu(20));
    const Bitmap large = render("Og", dejaVu(40));
    // Twice the font size should give about twice the height. Asking for 1.7 times leaves room for
    // hinting, while a reused size 20 glyph would give a ratio of 1.
    EXPECT_GT(inkHeight(large), inkHeight(plain) * 17 / 10);
    const Bitmap thin = render("Og", stroked(20, 2));
    const Bitmap thick = render("Og", stroked(20, 6));
    EXPECT_GT(inked(thick), inked(thin));
    EXPECT_GT(inked(thin), inked(plain));
    // Drawn again after the other sizes and strokes, so a kept glyph mixed up with one of those
    // would change the bytes.
    for (const auto& [again, first] : {std::make_pair(render("Og", dejaVu(20)), plain),
                                       std::make_pair(render("Og", stroked(20, 2)), thin)}) {
        EXPECT_EQ(again.width, first.width);
        EXPECT_EQ(again.height, first.height);
        EXPECT_TRUE(again.rgba == first.rgba);
    }
}

TEST(DeviceText, NothingToDrawGivesAnEmptyResult) {
    // The -1 values would show any write: a null result must leave all three outputs untouched.
    int width = -1, height = -1;
    bool premultiplied = false;
    FontDefinition font = dejaVu(20);
    EXPECT_TRUE(
        Device::getTextureDataForText("", font, Device::TextAlign::CENTER, width, height, premultiplied).isNull());
    EXPECT_TRUE(
        Device::getTextureDataForText(nullptr, font, Device::TextAlign::CENTER, width, height, premultiplied).isNull());
    EXPECT_EQ(width, -1);
    EXPECT_EQ(height, -1);
    EXPECT_FALSE(premultiplied);
}

TEST(DeviceText, AreasBeyondTheLargestTextureOrNotFiniteAreRefusedWithALogLine) {
    const float inf = std::numeric_limits<float>::infinity();
    // Covers 16385, one above the limit, as well as NaN and both infinities. For the first entry
    // 50 x 268435488 x 4 bytes makes 53687097600, far more than a 32-bit int holds, so the area
    // has to be refused before such a product is relied on.
    const struct {
        float width, height;
    } refused[] = {{50, 268435488.0f}, {16385, 20}, {1e27f, 20}, {std::nanf(""), 20}, {40, inf}, {-inf, 20}};
    for (const auto& area : refused) {
        FontDefinition font = dejaVu(18);
        font._dimensions = Size(area.width, area.height);
        // Captures each rendering separately, so that every refused area must produce its own log
        // line.
        testing::internal::CaptureStderr();
        Bitmap bitmap = render("Hi", font);
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(bitmap.width, 0) << area.width << " x " << area.height;
        EXPECT_NE(log.find("Device: text area"), std::string::npos) << area.width << " x " << area.height;
    }
    FontDefinition font = dejaVu(18);
    // The largest width still accepted; together with 16385 above it pins the limit from both
    // sides.
    font._dimensions = Size(16384, 24);
    Bitmap widest = render("Hi", font);
    EXPECT_EQ(widest.width, 16384);
    EXPECT_EQ(widest.height, 24);
}

TEST(DeviceText, UnknownFontFallsBackToTheSystemFontAndCoversOtherScripts) {
    FontDefinition font = dejaVu(20);
    font._fontName = "fonts/NoSuchFontAnywhere.ttf";
    Bitmap bitmap = render("Hello", font);
    EXPECT_EQ(bitmap.height, 23); // the system font is DejaVu Sans here

    // Cyrillic, Hangul and kanji. DejaVu Sans has no glyphs for the last two, so they must come
    // from another installed font.
    for (const char* text : {"\xD0\x9F\xD1\x80\xD0\xB8", "\xED\x95\x9C\xEA\xB8\x80", "\xE6\x97\xA5\xE6\x9C\xAC"}) {
        Bitmap other = render(text, dejaVu(20));
        int minX, minY, maxX, maxY;
        EXPECT_TRUE(other.inkBounds(minX, minY, maxX, maxY)) << text;
    }
}

TEST(Accelerometer, SamplesFollowTheInterfaceOrientation) {
    host::HeadlessHost host;
    host::Host::set(&host);
    EventDispatcher* dispatcher = Director::getInstance()->getEventDispatcher();
    dispatcher->setEnabled(true);
    std::vector<Acceleration> seen;
    // The callback holds a reference to the local vector, which is why the listener is removed
    // before the test ends.
    auto* listener = EventListenerAcceleration::create([&seen](Acceleration* a, Event*) { seen.push_back(*a); });
    dispatcher->addEventListenerWithFixedPriority(listener, 1);

    host.deliverAcceleration({0.1, 0.2, -0.9, 1.0}); // not enabled yet
    EXPECT_TRUE(seen.empty());
    Device::setAccelerometerEnabled(true);
    EXPECT_TRUE(host.isAccelerometerActive());
    Device::setAccelerometerInterval(0.05f);
    // 0.05f widened to double is off by less than 1e-9, so the comparison needs a tolerance.
    EXPECT_NEAR(host.getAccelerometerInterval(), 0.05, 1e-6);

    struct Case {
        host::InterfaceOrientation orientation;
        double x, y;
    };
    // The sample sent is always x 0.1 and y 0.2, and the mapping turns it into the interface's
    // axes: landscape right gives (-y, x) = (-0.2, 0.1) and landscape left the opposite, (y, -x).
    // The z value and the timestamp pass through unchanged.
    for (Case c : {Case{host::InterfaceOrientation::PORTRAIT, 0.1, 0.2},
                   Case{host::InterfaceOrientation::UPSIDE_DOWN, -0.2, -0.1},
                   Case{host::InterfaceOrientation::LANDSCAPE_RIGHT, -0.2, 0.1},
                   Case{host::InterfaceOrientation::LANDSCAPE_LEFT, 0.2, -0.1}}) {
        host.setInterfaceOrientation(c.orientation);
        // Drops the previous sample, so index 0 is the one just delivered and the size check
        // catches duplicates.
        seen.clear();
        host.deliverAcceleration({0.1, 0.2, -0.9, 2.5});
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_DOUBLE_EQ(seen[0].x, c.x);
        EXPECT_DOUBLE_EQ(seen[0].y, c.y);
        EXPECT_DOUBLE_EQ(seen[0].z, -0.9);
        EXPECT_DOUBLE_EQ(seen[0].timestamp, 2.5);
    }
    Device::setAccelerometerEnabled(false);
    seen.clear();
    // The host still delivers the sample here; with the accelerometer off it must not reach the
    // listener.
    host.deliverAcceleration({0.1, 0.2, -0.9, 3.0});
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(Device::getDPI(), 163); // a phone at scale 1

    dispatcher->removeEventListener(listener);
    host::Host::set(nullptr);
}

TEST(Alert, MessageBoxGoesToTheHost) {
    host::HeadlessHost host;
    host::Host::set(&host);
    showMessageBox("Ads failed to load", "Notice");
    // The message is the first argument and the title the second, but the alert text puts the
    // title on top.
    EXPECT_EQ(host.getLastAlert(), "Notice\nAds failed to load");
    host::Host::set(nullptr);
}
