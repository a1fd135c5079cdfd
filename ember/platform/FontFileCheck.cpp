/*
 * Checks that a font's table directory is complete and that its tables end inside the file,
 * answering with a reason or an empty string. Data in memory is checked in one pass; a file is
 * read in up to two steps, first the fixed header, then the directory whose size that header
 * gives.
 */
#include "ember/platform/FontFileCheck.h"

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <vector>

namespace ember {

namespace {

constexpr size_t kHeader = 12;
constexpr size_t kRecord = 16;

uint32_t big32(const unsigned char* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

// The fault of a header of `have` bytes of a file of `size` bytes ("" when it is whole so far),
// and how many bytes the whole table directory takes.
std::string directoryFault(const unsigned char* data, size_t have, uint64_t size, size_t& needed) {
    needed = kHeader;
    if (size == 0) return "it is empty";
    if (have < kHeader) return "it is shorter than a font's header";
    const uint32_t version = big32(data);
    // needed is still the header size here, so the file reader makes no second read for a
    // collection.
    if (version == 0x74746366) return ""; // 'ttcf': FreeType checks each font of a collection
    if (version != 0x00010000 && version != 0x4F54544F && version != 0x74727565)
        return "it is no TrueType or OpenType font";
    const size_t tables = (size_t(data[4]) << 8) | data[5];
    if (tables == 0) return "it names no tables";
    // Ten tables, for example, need 12 + 10 * 16 = 172 bytes.
    needed = kHeader + tables * kRecord;
    if (needed > size) return "it ends inside its table directory (cut short)";
    // No fault, but needed above have: this tells the caller to read more and ask again.
    if (have < needed) return "";
    for (size_t i = 0; i < tables; ++i) {
        const unsigned char* record = data + kHeader + i * kRecord;
        // The sum is made in 64 bits: in 32 bits, offset 0xFFFFFFF0 plus length 0x20 would wrap to
        // 0x10 and pass the test.
        const uint64_t end = uint64_t(big32(record + 8)) + big32(record + 12);
        if (end > size) return "a table lies past its end (cut short or damaged)";
    }
    return "";
}

} // namespace

std::string fontDataFault(const unsigned char* data, size_t size) {
    size_t needed = 0;
    return directoryFault(data, size, size, needed);
}

std::string fontFileFault(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return "no such file";
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return "it cannot be read";
    std::vector<unsigned char> header(kHeader);
    size_t have = std::fread(header.data(), 1, header.size(), file);
    size_t needed = 0;
    std::string fault = directoryFault(header.data(), have, uint64_t(st.st_size), needed);
    if (fault.empty() && needed > have) {
        header.resize(needed);
        have += std::fread(header.data() + have, 1, needed - have, file);
        fault = directoryFault(header.data(), have, uint64_t(st.st_size), needed);
        if (fault.empty() && have < needed) fault = "it cannot be read";
    }
    std::fclose(file);
    return fault;
}

} // namespace ember
