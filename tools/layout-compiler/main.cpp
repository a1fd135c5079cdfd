// layout-compiler IN.xml OUT.lyb: converts a layout editor document into a binary layout.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "ember/editor-support/armature/ArmatureNodeReader.h"
#include "ember/editor-support/layout-loader/LayoutXmlConverter.h"
#include "ember/models3d/Node3DReader.h"
#include "ember/particles3d/runtime/Particle3DReader.h"

namespace {

bool isFolder(const char* path) {
    struct stat st;
    return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::printf(
            "usage: layout-compiler IN.xml OUT.lyb\n"
            "Converts a layout editor document (GameFile) into a binary layout file.\n");
        return 0;
    }
    if (argc != 3) {
        std::fprintf(stderr, "usage: layout-compiler IN.xml OUT.lyb\n");
        return 2;
    }
    // One document into one file: a folder on either side is said as such.
    for (int i = 1; i <= 2; ++i) {
        if (!isFolder(argv[i])) continue;
        std::fprintf(stderr, "layout-compiler: %s is a folder; it wants %s\n", argv[i],
                     i == 1 ? "one layout editor document (IN.xml)" : "the file to write (OUT.lyb)");
        return 2;
    }
    // The readers the layout loader names from the libraries above it.
    ArmatureNodeReader::registerReader();
    studio::registerReaders3D();
    studio::registerParticle3DReader();
    studio::LayoutXmlConverter* converter = studio::LayoutXmlConverter::getInstance();
    if (!converter || !converter->convertFile(argv[1], argv[2])) {
        std::fprintf(stderr, "layout-compiler: %s was not converted\n", argv[1]);
        return 1;
    }
    return 0;
}
