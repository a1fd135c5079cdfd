/*
 * Moves one cursor, _position, over a borrowed byte buffer and copies data out of it. All copying
 * happens in read, which clamps to the bytes left; the string, matrix and array readers turn its
 * element count into success or failure. seek stores positions without a range check, so the
 * reading side tests the range before it touches the buffer. The buffer is neither copied nor
 * freed, so it must outlive its use here.
 */
#include "ember/models3d/BundleReader.h"

#include <cstring>

namespace ember {

void BundleReader::init(char* buffer, int64_t length) {
    _buffer = buffer;
    _length = length;
    _position = 0;
}

int64_t BundleReader::bytesLeft() const {
    if (!_buffer || _position < 0 || _position >= _length) return 0;
    return _length - _position;
}

int64_t BundleReader::read(void* destination, int64_t elementSize, int64_t count) {
    // Positions before the start read nothing, like those past the end.
    if (!_buffer || _position >= _length || _position < 0) return 0;
    if (elementSize < 0 || count < 0) return 0;
    const int64_t remaining = _length - _position;
    // Nothing to copy: an empty array's destination may be null, which memcpy must not get.
    if (elementSize == 0 || count == 0) return count;
    // Compared by division so that a huge count cannot overflow the product.
    if (count <= remaining / elementSize) {
        const int64_t wanted = elementSize * count;
        std::memcpy(destination, _buffer + _position, static_cast<size_t>(wanted));
        _position += wanted;
        return count;
    }
    // With 10 bytes left, size 4 and count 5, two whole elements take 8 bytes, the last 2 bytes go
    // into the third, and 3 is returned.
    const int64_t whole = remaining / elementSize;
    const int64_t wholeBytes = whole * elementSize;
    std::memcpy(destination, _buffer + _position, static_cast<size_t>(wholeBytes));
    _position += wholeBytes;
    const int64_t rest = remaining - wholeBytes;
    if (rest >= 1) {
        std::memcpy(static_cast<char*>(destination) + wholeBytes, _buffer + _position, static_cast<size_t>(rest));
        _position = _length;
        return whole + 1;
    }
    return whole;
}

bool BundleReader::seek(int64_t offset, int origin) {
    if (!_buffer) return false;
    switch (origin) {
        case 0:
            _position = offset;
            return true;
        case 1:
            _position += offset;
            return true;
        case 2:
            _position = _length + offset;
            return true;
        default:
            return false;
    }
}

std::string BundleReader::readString() {
    uint32_t length = 0;
    if (read(&length, 4, 1) != 1) return std::string();
    // Checked before allocating, so a corrupt length cannot ask for gigabytes. The four length
    // bytes stay consumed even when the string is refused.
    if (length == 0 || static_cast<int64_t>(length) > _length - _position) return std::string();
    std::string text(length, '\0');
    if (read(&text[0], 1, length) < static_cast<int64_t>(length)) return std::string();
    return text;
}

bool BundleReader::readMatrix(float* destination) { return read(destination, 4, 16) == 16; }

bool BundleReader::readArray(void* destination, int64_t elementSize, int64_t count) {
    if (count < 0 || elementSize <= 0) return count == 0;
    // After a seek out of range bytesLeft is 0, so a positive count fails here.
    if (count > bytesLeft() / elementSize) return false;
    return read(destination, elementSize, count) == count;
}

} // namespace ember
