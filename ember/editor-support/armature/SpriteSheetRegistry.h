#pragma once

#include <map>
#include <string>
#include <vector>

namespace ember {
class SpriteFrame;
}

namespace studio {

// Keeps the frames of the sprite sheets that armature files name alive while the
// files stay loaded, whatever else purges the sprite frame cache.
class SpriteSheetRegistry {
public:
    static SpriteSheetRegistry* getInstance();

    void addSpriteFramesFromFile(const std::string& plistPath, const std::string& imagePath);
    void removeSpriteFramesFromFile(const std::string& plistPath);
    void retainFrames(const std::string& plistPath);
    void releaseFrames(const std::string& plistPath);
    bool isRegistered(const std::string& plistPath) const { return _sheets.count(plistPath) != 0; }

private:
    std::map<std::string, std::vector<ember::SpriteFrame*>> _sheets;
};

} // namespace studio
