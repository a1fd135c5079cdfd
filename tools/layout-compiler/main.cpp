// layout-compiler IN.xml OUT.lyb: converts a layout editor document into a binary layout.
#include <cstdio>
#include <cstring>

#include "ember/editor-support/armature/ArmatureNodeReader.h"
#include "ember/editor-support/layout-loader/LayoutXmlConverter.h"
#include "ember/models3d/Node3DReader.h"
#include "ember/particles3d/runtime/Particle3DReader.h"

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
