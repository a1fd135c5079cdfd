// Map text from anywhere must give a description or nothing, never a crash; every
// layer that has tiles must hold exactly width * height readable cells.
#include "ember/text-tilemap-particles/TMXXMLParser.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ember::TMXMapInfo* info = new ember::TMXMapInfo();
    // External tilesets resolve into a folder that does not exist: nothing outside the input is read.
    if (info->initWithXML(std::string(reinterpret_cast<const char*>(data), size), "/nonexistent-tmx-fuzz")) {
        uint32_t sum = 0;
        for (ember::TMXLayerInfo* layer : info->getLayers()) {
            if (!layer->_tiles) continue;
            size_t cells = static_cast<size_t>(layer->_layerSize.width) * static_cast<size_t>(layer->_layerSize.height);
            if (cells == 0 || cells > static_cast<size_t>(ember::TMXMapInfo::kMaxCells)) __builtin_trap();
            for (size_t i = 0; i < cells; ++i) sum += layer->_tiles[i];
        }
        for (ember::TMXTilesetInfo* tileset : info->getTilesets()) {
            tileset->_imageSize = ember::Size(256, 256);
            ember::Rect r = tileset->getTileRect(sum);
            if (!(r.origin.x >= 0.0f || r.origin.x < 0.0f)) __builtin_trap(); // NaN: tile sizes are bounded
        }
        (void)sum;
    }
    info->release();
    return 0;
}
