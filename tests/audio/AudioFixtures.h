#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace audio_test {

// Folder of this test program's generated sounds.
const std::string& soundDir();
// A 16-bit PCM sine file (WAV unless the name ends in .caf/.aiff/.flac).
std::string writeSine(const std::string& name, int64_t frames, int rate = 44100, int channels = 1,
                      double frequency = 440.0, double amplitude = 0.5);
// A file of the given bytes.
std::string writeBytes(const std::string& name, const std::vector<unsigned char>& bytes);

// The wave file OpenAL's output backend writes while a device is open.
const std::string& mixOutputPath();
// Samples (all channels interleaved) and rate of the mixed output; the device must be closed.
std::vector<int16_t> readMixOutput(int* rate = nullptr, int* channels = nullptr);
// Largest absolute sample in [from, to) seconds of interleaved samples.
int peakBetween(const std::vector<int16_t>& samples, int rate, int channels, double from, double to);
// Seconds from the start of the output to the first sample louder than `threshold`, or -1.
// The mixer starts writing before a sound starts, by a delay that depends on the machine's load.
double onsetSeconds(const std::vector<int16_t>& samples, int rate, int channels, int threshold = 1000);
// Seconds from the start of the output to the last sample louder than `threshold`, or -1.
double lastLoudSeconds(const std::vector<int16_t>& samples, int rate, int channels, int threshold = 1000);

} // namespace audio_test
