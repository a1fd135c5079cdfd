// Writes small valid images of every kind the image decoders read into each folder given.
#include <cstdio>
#include <string>

#include "support/ImageFixtures.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s corpus-dir...\n", argv[0]);
        return 2;
    }
    const auto seeds = image_fixtures::seedCorpus();
    for (int i = 1; i < argc; ++i) {
        for (const auto& [name, bytes] : seeds) {
            const std::string path = std::string(argv[i]) + "/" + name;
            FILE* f = std::fopen(path.c_str(), "wb");
            if (!f) {
                std::perror(path.c_str());
                return 1;
            }
            std::fwrite(bytes.data(), 1, bytes.size(), f);
            std::fclose(f);
        }
    }
    return 0;
}
