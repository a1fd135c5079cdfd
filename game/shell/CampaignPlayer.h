#pragma once

#include <deque>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <rapidjson/document.h>

#include "game/shell/DumpedScreen.h"

namespace ember {
namespace host {
class Host;
class InputRecorder;
} // namespace host
} // namespace ember

class MonkeyReferee;

// A player of one campaign stage, for showing that it can be won. From the main menu it taps its
// way to the chapter, the difficulty and the stage, reads the story and the mission board, and
// plays the battle by taps and drags alone, deciding from what each look (a dump) shows: idle
// workers to the gold mine and the trees, farms before the food runs out, barracks, soldiers
// trained and sent, all together, at the enemies nearest the castle once the army is strong
// enough or the enemy comes. Every look and touch goes into the recording, which plays the
// session again; the referee judges what it sees, and "campaign:" log lines tell what it did and
// how the stage ended.
class CampaignPlayer {
public:
    using ToView = std::function<void(double& x, double& y)>;

    struct Plan {
        int chapter = 0;
        // The chapter list's difficulty: "easy", "normal", "hard" or "hell".
        std::string difficulty = "normal";
        // The stages played one after the other, each won before the next (a lost one is tried again).
        int first = 0;
        int last = 0;
    };

    CampaignPlayer(const Plan& plan, ember::host::Host& host, ember::host::InputRecorder& recorder,
                   MonkeyReferee& referee, ToView toView);
    ~CampaignPlayer();

    // At the end of every frame; it looks only at frames that were drawn, as a replay's dumps do.
    void frameDone(long frame, bool drawn);

    // Parses CHAPTER:DIFFICULTY:FIRST[-LAST] (0:normal:0-11); false on anything else.
    static bool parsePlan(const std::string& text, Plan& plan);

private:
    struct Event {
        long frame;
        std::function<void()> deliver;
    };
    struct Look;

    void schedule(Event event);
    void look(long frame);
    void menu(long frame, const Look& seen);
    void battle(long frame, const Look& seen);
    // Each step of the battle's play; true when it touched something.
    bool nextBattle(long frame, const Look& seen);
    bool followMenuStep(long frame, const Look& seen);
    bool followPrompt(long frame, const Look& seen);
    bool followPending(long frame, const Look& seen);
    bool closeStaleRadial(long frame, const Look& seen);
    bool fight(long frame, const Look& seen);
    size_t armyWanted(const Look& seen) const;
    bool armyGrowing(long frame, const Look& seen);
    // Moves a building's point (x, y) to bare ground beside it, toward home (hx, hy).
    void besideBuilding(const Look& seen, float hx, float hy, float& x, float& y) const;
    bool sendIdleWorkers(long frame, const Look& seen);
    // The tree a worker at (x, y) goes to in the later chapters.
    int treeAwayFromCamps(const Look& seen, float x, float y) const;
    bool grow(long frame, const Look& seen);
    // The id of the built barracks to train at next; there is one.
    int nextBarracks(const Look& seen);
    bool trainHands(long frame, const Look& seen, bool soldiers);
    size_t handsWanted(const Look& seen, bool soldiers) const;
    bool startBuilding(long frame, const Look& seen, const std::string& what);
    bool trainAt(long frame, const Look& seen, float x, float y, const std::string& what);
    bool placeOutline(long frame, const Look& seen);
    bool lookAt(long frame, const Look& seen, float x, float y, float margin = 0.3f);
    void home(const Look& seen, float& x, float& y) const;
    // At hell the enemy grows every minute: the army meets it at the castle and goes out only once
    // it is large.
    bool hell() const { return _plan.difficulty == "hell"; }
    std::string difficultyWord() const;
    bool missionSays(const std::string& key) const;
    bool chooseStage(long frame, const Look& seen);

    bool tapControl(long frame, const Look& seen, const std::string& nameEnd);
    bool tapText(long frame, const Look& seen, const std::string& words);
    void tap(long frame, float x, float y);
    // The finger lifts `hold` frames after it reached the end.
    void drag(long frame, float fromX, float fromY, float toX, float toY, int steps, int hold = 0);
    void pressBack(long frame);
    void touch(int phase, double x, double y);
    void say(long frame, const std::string& what);

    Plan _plan;
    ember::host::Host& _host;
    ember::host::InputRecorder& _recorder;
    MonkeyReferee& _referee;
    ToView _toView;
    std::deque<Event> _events;
    long _nextLook = 0;
    long _looks = 0;
    bool _writeNext = false;
    // Where the play is: the menus, the battle, its result on the way back, or done.
    enum class Phase { MENU, BATTLE, RESULT, DONE } _phase = Phase::MENU;
    // A menu screen looked at again and again unchanged is left with the back key.
    size_t _lastSignature = 0;
    int _sameLooks = 0;
    int _difficultyTaps = 0;
    int _registration = 0;
    // Where the stage list's rows stood at the last look: a list still moving is not tapped.
    float _listMark = -1;
    // A worker selected for a place out of sight, by the place's side and id.
    struct Pending {
        std::string side;
        int unit = -1;
        int worker = -1;
        long since = 0;
    };
    // What one battle keeps from look to look; a new battle starts it afresh.
    struct Battle {
        bool speedTried = false;
        // The own units seen alive, by id (1 for a building), and those of them gone since.
        std::map<int, int> ownSeen;
        std::set<int> lost;
        // The radial menu's buttons still to tap, by the word each shows, and the building placed.
        std::vector<std::string> menuSteps;
        std::string placing;
        int placeTries = 0;
        // Workers sent to work and when; each one's job (1 gold, 2 lumber); builders and when.
        std::map<int, long> sent;
        std::map<int, int> jobs;
        std::map<int, long> builders;
        // The worker last tapped to build, and those whose tap opened no build button.
        int lastBuilder = -1;
        std::set<int> failedBuilders;
        // Where each worker stood when last seen moving, and since when it stands there.
        struct Stand {
            float x = 0, y = 0;
            long since = 0;
        };
        std::map<int, Stand> stands;
        // When the battle first showed: an army waits from then, not from before the battle.
        long started = 0;
        long lastAttack = -100000;
        long lastTrain = -100000;
        long lastBuild = -100000;
        // The point the view was last dragged toward, and when.
        float lookX = 0, lookY = 0;
        long lookFrame = -100000;
        long lastHands = -100000;
        // The workers seen when the last one was asked for, and the game clock then.
        size_t handsSeen = 0;
        long lastTrainTap = -100000;
        double handsClock = -1000;
        // The barracks last trained at, by id.
        int lastBarracks = -1;
        int attacks = 0;
        // The largest army since the last attack, and when it grew to that.
        size_t armyPeak = 0;
        long armyPeakFrame = 0;
        int trainings = 0;
        // The tutorial's prompt acted on last, and when.
        std::string prompt;
        long promptActed = -100000;
        long resultSeen = -1;
        double resultClock = 0;
        // Since when a radial menu shows with none of its buttons still to tap.
        long radialSince = -1;
        Pending pending;
    } _battle;
    // What the mission board said, in lower case.
    std::string _mission;
    double _clock = 0;
    // The stage under way and the times it was lost.
    int _stage = 0;
    int _defeats = 0;
    // Whether the play passed through the menus, or started in a battle (--stage).
    bool _menuSeen = false;
};
