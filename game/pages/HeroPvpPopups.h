#pragma once

#include <functional>
#include <string>
#include <vector>

#include "ember/core/Geometry.h"

namespace ember {
class Node;
class Ref;
} // namespace ember

class PageBase;
struct UnitRecord;

// The popups that lead into the hero arenas (6 against 6 and 12 against 12): the entry with
// the arena choice, one arena's detail with its top ranks, a ranked player's line-up and the
// reward of a finished ranking period. They read what the hero page holds and hand its
// buttons back to it; each is added to the page at z-order 200, pushed and centred.
class HeroPvpPopups {
public:
    using Click = std::function<void(ember::Ref*)>;

    // One arena's ranking as the server's reply left it; the lists may differ in length.
    struct Ranking {
        const std::vector<std::string>& names;
        const std::vector<int>& trophies;
        const std::vector<std::string>& teams;
        int myRank;
    };

    // What a final rank pays: gems and gold or wood keys.
    struct Reward {
        int gems;
        int keys;
        bool goldKeys;
    };

    static ember::Node* showEntry(PageBase* page, const std::vector<UnitRecord*>& deck, const Click& onArena);
    static ember::Node* showDetail(PageBase* page, int arena, const std::vector<UnitRecord*>& deck,
                                   const Ranking& ranking, const Click& onFindMatch, const Click& onVideo,
                                   const Click& onRanker);
    static ember::Node* showRanker(PageBase* page, int arena, int index, const Ranking& ranking);
    // Shows the reward of a "rank_total_trophies" text; null for a text that does not read.
    // The reward is granted apart, once the server has recorded it as collected.
    static ember::Node* showReward(PageBase* page, const std::string& text);
    // The rank and total of a "rank_total_trophies" text; false (logged) for one that does not read.
    static bool readRewardText(const std::string& text, int& rank, int& total);
    static void grantReward(const Reward& reward);

    static Reward rewardFor(int rank, int total);
    // Whether a ranked name is listed: arena 12 leaves out names of one character.
    static bool listsName(int arena, const std::string& name);
    // The y of row i in a list of `count` names over a view `height` high.
    static float rowY(int i, int count, float viewHeight);
    // A hero's figure: its skeleton idling, with an unseen shadow under it.
    static ember::Node* heroFigure(int unitType);

private:
    static ember::Node* load(PageBase* page, const std::string& file, bool visibleSize);
};
