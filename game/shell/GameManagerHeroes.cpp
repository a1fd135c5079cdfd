// Heroes drawn as skeletons: their files and skins, attack styles, rarity colours and grades.
#include "ember/editor-support/skeleton/SkeletonAnimation.h"
#include "game/shell/GameManager.h"

namespace {

// Indexed by type - 47, so "orc" is type 47 and "golem" type 91. The order is the mapping: a name
// inserted in the middle would shift every hero after it. Add new ones at the end and raise the
// limit in getSkeletonFileName.
const char* const kSkeletonNames[45] = {
    "orc",        "goblin",     "spearMan", "lizard",         "archer",      "werewolf",   "monk",
    "fighter",    "bear",       "healer",   "knight",         "elfSwordMan", "assassin",   "lion",
    "wizard",     "tanker",     "skeleton", "necromancer",    "ent",         "salamander", "undine",
    "werewolf",   "bear",       "lion",     "werewolfFemale", "femaleLion",  "ladybear",   "santa",
    "rudolph",    "santadog",   "penguin",  "catinboots",     "mole",        "robotMouse", "savageArcher",
    "batmonster", "green_meat", "parasite", "watermelon",     "minobaby",    "mino",       "kerberos",
    "lamia",      "chunja",     "golem"};

// These six types share three skeleton files, and the skin is what sets them apart: 52 and 68 both
// load "werewolf". Null means the skeleton keeps the skin it loads with.
const char* skinOf(int type) {
    switch (type) {
        case 52:
            return "werewolf";
        case 55:
            return "bear";
        case 60:
            return "lion";
        case 68:
            return "crazy_werewolf";
        case 69:
            return "crazy_bear";
        case 70:
            return "crazy_lion";
        default:
            return nullptr;
    }
}

} // namespace

// The range check keeps the index within the 45 names; any other type gives an empty string.
std::string GameManager::getSkeletonFileName(int type) {
    if (type < 47 || type > 91) return std::string();
    return kSkeletonNames[type - 47];
}

skel::SkeletonAnimation* GameManager::createSkeletonForUnit(int type) {
    const std::string name = getSkeletonFileName(type);
    skel::SkeletonAnimation* skeleton =
        skel::SkeletonAnimation::createWithJsonFile((name + ".json").c_str(), (name + ".atlas").c_str(), 1.0f);
    if (!skeleton) return nullptr;
    if (const char* skin = skinOf(type)) skeleton->setSkin(skin);
    // The node carries the file name, not the type, so types that share a file also share a node
    // name.
    skeleton->setName(name);
    return skeleton;
}

// Every type from 47 to 91 is listed, so 0 marks something that is not a skeleton hero. Heroes
// sharing a file may still differ: bear 55 has style 4 and bear 69 has style 2. A new hero needs a
// case here as well as a name in the table.
int GameManager::getHeroAttackStyle(int type) {
    switch (type) {
        case 49:
        case 50:
        case 59:
        case 67:
        case 72:
        case 73:
        case 74:
        case 77:
        case 81:
        case 89:
            return 1;
        case 47:
        case 54:
        case 57:
        case 69:
        case 70:
        case 75:
        case 83:
        case 84:
        case 85:
            return 2;
        case 51:
        case 52:
        case 53:
        case 58:
        case 62:
        case 65:
        case 68:
        case 71:
        case 79:
        case 86:
        case 91:
            return 3;
        case 48:
        case 55:
        case 60:
        case 61:
        case 66:
        case 76:
        case 78:
        case 80:
        case 82:
        case 87:
        case 88:
        case 90:
            return 4;
        case 56:
            return 5;
        case 63:
        case 64:
            return 6;
        default:
            return 0;
    }
}

// Rarity 0 and any value above 4 give white, which leaves a tinted picture in its own colours.
ember::Color3B GameManager::getRarityColor(int rarity) {
    switch (rarity) {
        case 1:
            return ember::Color3B(57, 211, 205);
        case 2:
            return ember::Color3B(0, 180, 241);
        case 3:
            return ember::Color3B(255, 148, 183);
        case 4:
            return ember::Color3B(179, 22, 135);
        default:
            return ember::Color3B(255, 255, 255);
    }
}

// Each rank adds 3 to a base that only five types raise above 10. At rank 4 type 56 gets 3 * 4 +
// 35 = 47 and an ordinary type 22. The rank is not limited here.
int GameManager::getGradeStat(int type, int rank) {
    int base = 10;
    if (type == 56)
        base = 35;
    else if (type == 67)
        base = 25;
    else if (type == 77 || type == 78 || type == 79)
        base = 20;
    return 3 * rank + base;
}
