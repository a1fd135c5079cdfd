#include "bench/support/BattleField.h"

#include "bench/support/ScratchDir.h"

#include <cstdlib>
#include <fstream>
#include <unistd.h>
#include <vector>

namespace benchsupport {

std::string bundleDir() {
    char path[4096] = {};
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    std::string exe(path, length > 0 ? static_cast<size_t>(length) : 0);
    return exe.substr(0, exe.rfind('/')) + "/../Resources";
}

std::string writeBattleField(const char* prefix, int side, const std::function<int(int, int)>& unitGid) {
    const std::string dir = scratchDir(prefix);
    if (dir.empty()) return dir;
    // The tileset image beside the map, where the map's loader looks for it.
    std::ifstream image(bundleDir() + "/tilemap/battleTiles.png", std::ios::binary);
    std::ofstream(dir + "/battleTiles.png", std::ios::binary) << image.rdbuf();
    std::ofstream tmx(dir + "/stage1.tmx");
    tmx << "<?xml version=\"1.0\"?><map version=\"1.0\" orientation=\"orthogonal\" width=\"" << side << "\" height=\""
        << side << "\" tilewidth=\"50\" tileheight=\"50\">"
        << "<tileset firstgid=\"1\" name=\"battle\" tilewidth=\"50\" tileheight=\"50\">"
        << "<image source=\"battleTiles.png\" width=\"500\" height=\"1000\"/></tileset>";
    auto layer = [&](const char* layerName, const std::function<int(int, int)>& gid) {
        tmx << "<layer name=\"" << layerName << "\" width=\"" << side << "\" height=\"" << side
            << "\"><data encoding=\"csv\">";
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) tmx << gid(x, y) << (x == side - 1 && y == side - 1 ? "" : ",");
        tmx << "</data></layer>";
    };
    layer("stage", [](int, int) { return 1; });
    layer("soil", [](int x, int y) { return (x > 45 && x < 55 && y > 80 && y < 86) ? 143 : 1; });
    layer("unit", unitGid);
    layer("deco", [](int x, int y) { return y == 10 && x % 3 == 0 ? 50 : 0; });
    tmx << "</map>";
    return dir;
}

} // namespace benchsupport
