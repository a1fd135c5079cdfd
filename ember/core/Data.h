#pragma once

#include <cstddef>
#include <cstdint>
#include <sys/types.h>

namespace ember {

// Owned byte buffer; the block comes from malloc and is released with free.
class Data {
public:
    static const Data Null;

    Data();
    Data(const Data& other);
    Data(Data&& other) noexcept;
    ~Data();

    Data& operator=(const Data& other);
    Data& operator=(Data&& other) noexcept;

    unsigned char* getBytes() const { return _bytes; }
    ssize_t getSize() const { return _size; }

    // Copies size bytes; a size of 0 or less leaves the buffer empty.
    void copy(const unsigned char* bytes, ssize_t size);
    // Takes a malloc'ed block without copying; does not free a block held before.
    void fastSet(unsigned char* bytes, ssize_t size);
    void clear();
    bool isNull() const;
    // Gives up the block; the caller frees it with free().
    unsigned char* takeBuffer(ssize_t* size);

private:
    unsigned char* _bytes;
    ssize_t _size;
};

} // namespace ember
