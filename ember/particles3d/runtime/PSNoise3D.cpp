/*
 * Computes 3D gradient noise by blending contributions from the eight corners of the unit cell
 * around a point. initialise stores the octave settings and fills the lookup table _p, so it must
 * run before either noise method reads that table. noise3D then calls noise once per octave and
 * adds up the weighted results. Both noise methods are const and leave the state unchanged.
 */
#include "ember/particles3d/runtime/PSNoise3D.h"

#include <cmath>

namespace ember {

namespace {
const int kPermutation[256] = {
    151, 160, 137, 91,  90,  15,  131, 13,  201, 95,  96,  53,  194, 233, 7,   225, 140, 36,  103, 30,  69,  142,
    8,   99,  37,  240, 21,  10,  23,  190, 6,   148, 247, 120, 234, 75,  0,   26,  197, 62,  94,  252, 219, 203,
    117, 35,  11,  32,  57,  177, 33,  88,  237, 149, 56,  87,  174, 20,  125, 136, 171, 168, 68,  175, 74,  165,
    71,  134, 139, 48,  27,  166, 77,  146, 158, 231, 83,  111, 229, 122, 60,  211, 133, 230, 220, 105, 92,  41,
    55,  46,  245, 40,  244, 102, 143, 54,  65,  25,  63,  161, 1,   216, 80,  73,  209, 76,  132, 187, 208, 89,
    18,  169, 200, 196, 135, 130, 116, 188, 159, 86,  164, 100, 109, 198, 173, 186, 3,   64,  52,  217, 226, 250,
    124, 123, 5,   202, 38,  147, 118, 126, 255, 82,  85,  212, 207, 206, 59,  227, 47,  16,  58,  17,  182, 189,
    28,  42,  223, 183, 170, 213, 119, 248, 152, 2,   44,  154, 163, 70,  221, 153, 101, 155, 167, 43,  172, 9,
    129, 22,  39,  253, 19,  98,  108, 110, 79,  113, 224, 232, 178, 185, 112, 104, 218, 246, 97,  228, 251, 34,
    242, 193, 238, 210, 144, 12,  191, 179, 162, 241, 81,  51,  145, 235, 249, 14,  239, 107, 49,  192, 214, 31,
    181, 199, 106, 157, 184, 84,  204, 176, 115, 121, 50,  45,  127, 4,   150, 254, 138, 236, 205, 93,  222, 114,
    67,  29,  24,  72,  243, 141, 128, 195, 78,  66,  215, 61,  156, 180};

// Easing curve with zero slope at 0 and 1, so neighbouring cells join without a visible seam. It
// maps 0 to 0, 0.5 to 0.5 and 1 to 1.
inline double fade(double t) { return t * t * t * (t * (t * 6 - 15) + 10); }
inline double lerp(double t, double a, double b) { return a + t * (b - a); }
// The low four bits of the hash pick two of the three offsets and their signs, which replaces a
// dot product with a stored gradient. Hash 0 gives x + y; hash 5 gives -x + z.
inline double grad(int hash, double x, double y, double z) {
    int h = hash & 15;
    double u = h < 8 ? x : y;
    double v = h < 4 ? y : (h == 12 || h == 14 ? x : z);
    return ((h & 1) == 0 ? u : -u) + ((h & 2) == 0 ? v : -v);
}
} // namespace

void PSNoise3D::initialise(unsigned short octaves, double frequency, double amplitude, double persistence) {
    _octaves = octaves;
    _frequency = frequency;
    _amplitude = amplitude;
    _persistence = persistence;
    // Writes the table twice in a row, so that noise can index past 255 without wrapping.
    for (int i = 0; i < 256; ++i) _p[256 + i] = _p[i] = kPermutation[i];
}

double PSNoise3D::noise3D(double x, double y, double z) const {
    double sum = 0.0;
    double frequency = _frequency;
    double amplitude = _amplitude;
    for (unsigned short i = 0; i < _octaves; ++i) {
        sum += amplitude * noise(x * frequency, y * frequency, z * frequency);
        // With frequency 1, amplitude 1 and persistence 0.5, three octaves run at frequencies 1, 2
        // and 4 with weights 1, 0.5 and 0.25. Zero octaves give 0.
        frequency *= 2.0;
        amplitude *= _persistence;
    }
    return sum;
}

double PSNoise3D::noise(double x, double y, double z) const {
    double fx = std::floor(x);
    double fy = std::floor(y);
    double fz = std::floor(z);
    // Wraps the cell index to 0..255, so the pattern repeats every 256 units. Flooring first makes
    // negatives work: -0.25 floors to -1, which masks to 255, and leaves a fraction of 0.75.
    int X = static_cast<int>(static_cast<long long>(fx) & 255);
    int Y = static_cast<int>(static_cast<long long>(fy) & 255);
    int Z = static_cast<int>(static_cast<long long>(fz) & 255);
    x -= fx;
    y -= fy;
    z -= fz;
    double u = fade(x);
    double v = fade(y);
    double w = fade(z);
    // Table values and cell indices are at most 255, so A and B reach 510 at most and the + 1
    // lookups stay within the 512 entries.
    int A = _p[X] + Y, AA = _p[A] + Z, AB = _p[A + 1] + Z;
    int B = _p[X + 1] + Y, BA = _p[B] + Z, BB = _p[B + 1] + Z;
    double value = lerp(w,
                        lerp(v, lerp(u, grad(_p[AA], x, y, z), grad(_p[BA], x - 1, y, z)),
                             lerp(u, grad(_p[AB], x, y - 1, z), grad(_p[BB], x - 1, y - 1, z))),
                        lerp(v, lerp(u, grad(_p[AA + 1], x, y, z - 1), grad(_p[BA + 1], x - 1, y, z - 1)),
                             lerp(u, grad(_p[AB + 1], x, y - 1, z - 1), grad(_p[BB + 1], x - 1, y - 1, z - 1))));
    // Folds the negative half upward, which leaves sharp creases where the signed noise crosses
    // zero.
    return std::fabs(value);
}

} // namespace ember
