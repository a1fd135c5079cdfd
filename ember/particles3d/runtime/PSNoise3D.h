#pragma once

namespace ember {

// Improved gradient noise (the 2002 reference algorithm), summed over octaves.
class PSNoise3D {
public:
    virtual ~PSNoise3D() = default;

    void initialise(unsigned short octaves, double frequency = 1.0, double amplitude = 1.0, double persistence = 1.0);
    double noise3D(double x, double y, double z) const;
    // One octave; never negative.
    double noise(double x, double y, double z) const;

protected:
    int _p[512];
    unsigned short _octaves = 2;
    double _frequency = 1.0;
    double _amplitude = 1.0;
    double _persistence = 1.0;
};

} // namespace ember
