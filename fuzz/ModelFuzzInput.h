#pragma once

// The model readers take file paths: each input is written to one private file first.

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

inline std::string writeModelFuzzInput(const uint8_t* data, size_t size, const char* extension)
{
    const char* folder = std::getenv("TMPDIR");
    const std::string path = std::string(folder ? folder : "/tmp") + "/model-fuzz-" + std::to_string(getpid()) + extension;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    return path;
}
