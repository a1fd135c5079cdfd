#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "ember/core/Ref.h"

namespace ember {

class Mat4;

// A cursor over a little-endian byte buffer that someone else owns.
class BundleReader : public Ref {
public:
    BundleReader() = default;
    ~BundleReader() override = default;

    void init(char* buffer, int64_t length);

    // Copies up to count elements; returns the elements touched, a partly filled last one included.
    int64_t read(void* destination, int64_t elementSize, int64_t count);
    // Origin 0 start, 1 current, 2 end. False without a buffer or for another origin.
    bool seek(int64_t offset, int origin);
    // A uint32 length then that many bytes; empty on any failure.
    std::string readString();
    // 16 floats, column-major.
    bool readMatrix(float* destination);

    // Reads one value; false on a short read. Unlike read, a partial value counts as failure.
    template <typename T>
    bool readValue(T* destination) {
        if (bytesLeft() < static_cast<int64_t>(sizeof(T))) return false;
        return read(destination, sizeof(T), 1) == 1;
    }
    // Reads count elements whole, or nothing: count times size is checked against the bytes left first.
    bool readArray(void* destination, int64_t elementSize, int64_t count);

    int64_t tell() const { return _position; }
    int64_t length() const { return _length; }
    int64_t bytesLeft() const;
    bool eof() const { return !_buffer || _position >= _length; }

private:
    int64_t _position = 0;
    int64_t _length = 0;
    char* _buffer = nullptr;
};

} // namespace ember
