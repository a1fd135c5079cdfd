#include "game/shell/CampaignPlayer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <utility>

#include "ember/core/Log.h"
#include "ember/platform/host/Host.h"
#include "ember/platform/host/InputRecorder.h"
#include "ember/platform/host/InputScript.h"
#include "game/shell/LanguageManager.h"
#include "game/shell/MonkeyReferee.h"
#include "game/shell/SessionDump.h"
#include "game/shell/StageListMove.h"

namespace {

// Frames between two looks: what a tap starts shows by then.
constexpr int kLookPause = 12;
constexpr int kMenuPause = 40;
constexpr int kHandOverPause = 32;
// One look in this many is written out for the screen check; the others stay in memory.
constexpr int kLooksPerWrittenDump = 25;
constexpr int kPlayerFinger = 1;
// Frames between the tap that selects a unit and the tap that gives it its order.
constexpr int kOrderDelay = 6;
// Frames after which a worker sent to work and idle again is sent anew.
constexpr long kWorkerPatience = 240;
// Looks at the same menu screen after which the player presses back.
constexpr int kStuckLooks = 12;
// Frames between two workers trained to make up for those lost, while the barracks train too.
constexpr long kHandsPause = 400;
// Game seconds a worker takes to come out of the castle, and a little more.
constexpr double kHandSeconds = 12;
// Places tried for a building's outline before it is given up.
constexpr int kPlaceTries = 24;
// Defeats in a row on one stage after which the player gives up.
constexpr int kDefeatsAtMost = 3;
// How far off the middle of the screen (a share of its sides) a unit whose radial is to open may be.
constexpr float kRadialMargin = 0.2f;
// How near the castle (world points) an enemy counts as an attack on the base.
constexpr float kBaseRadius = 450.0f;
// How near an own building an enemy standing still counts as one at the walls.
constexpr float kWallRadius = 250.0f;
// The largest army waited for before an attack, and the frames without a new soldier after which
// an army counts as grown as far as it will.
constexpr size_t kArmyAtMost = 20;
constexpr long kArmyGrowingFrames = 900;
// How near an enemy's building or a guard standing still a tree counts as one in its camp.
constexpr float kCampRadius = 500.0f;

// What the orcs build and train in place of the humans' farm, swordman and archer.
const std::pair<const char*, const char*> kOrcNames[] = {
    {"farm", "barbecue"}, {"swordman", "orc axe"}, {"archer", "orc spear"}};

constexpr int kWorkerTypes[] = {0, 45};
constexpr int kCastleTypes[] = {7, 29};
constexpr int kMineType = 11;
// A worker's order while it digs gold and carries it home.
constexpr int kGoldOrder = 5;
constexpr int kTreeTypes[] = {22};
constexpr int kFarmTypes[] = {9, 46};
constexpr int kBarracksTypes[] = {6, 42};
// Units that fly, and the own ones that shoot and so hit them.
constexpr int kAirTypes[] = {4, 82};
constexpr int kHitsAirTypes[] = {2, 4, 24, 40};

template <size_t N>
bool cpOneOf(int type, const int (&types)[N]) {
    return std::find(std::begin(types), std::end(types), type) != std::end(types);
}

bool cpEndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

bool cpHolds(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A dumped node's path as the dumped screen names its controls: no scene, no "#number" after a name.
std::string cpPlainPath(const std::string& path) {
    std::string out;
    for (size_t at = path.compare(0, 1, "/") == 0 ? 1 : 0; at < path.size();) {
        const size_t end = std::min(path.find('/', at), path.size());
        const std::string segment = path.substr(at, std::min(path.find('#', at), end) - at);
        if (!(at <= 1 && segment == "Scene")) out += (out.empty() ? "" : "/") + segment;
        at = end + 1;
    }
    return out;
}

std::string cpLower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

float cpNumber(const rapidjson::Value& value, const char* key, float otherwise = 0) {
    if (!value.IsObject() || !value.HasMember(key) || !value[key].IsNumber()) return otherwise;
    return value[key].GetFloat();
}

bool cpFlag(const rapidjson::Value& value, const char* key) {
    return value.IsObject() && value.HasMember(key) && value[key].IsBool() && value[key].GetBool();
}

bool cpPoint(const rapidjson::Value& value, const char* key, float& x, float& y) {
    if (!value.IsObject() || !value.HasMember(key) || !value[key].IsArray() || value[key].Size() != 2 ||
        !value[key][0].IsNumber() || !value[key][1].IsNumber())
        return false;
    x = value[key][0].GetFloat();
    y = value[key][1].GetFloat();
    return true;
}

float cpApart(float ax, float ay, float bx, float by) { return std::hypot(ax - bx, ay - by); }

} // namespace

// What one look read from its dump.
struct CampaignPlayer::Look {
    struct Text {
        std::string name, text;
        float x = 0, y = 0;
    };
    struct Unit {
        int id = 0, type = 0, hp = 0, order = 0, target = -1;
        std::string side;
        bool building = false, built = true;
        float worldX = 0, worldY = 0;
        // Where a tap finds it: its figure's middle, on the screen, and the figure's box.
        float x = 0, y = 0;
        float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        bool visible = true;
        // Standing with no order, or resting where its last one left it.
        bool idle() const { return order == 0 || order == 4; }
    };
    // A button of a radial menu over the field, by the words it shows: its picture's name and its title.
    struct Radial {
        std::string words;
        float x = 0, y = 0;
    };
    DumpedScreen screen;
    std::vector<Text> texts;
    std::vector<Radial> radial;
    bool inBattle = false;
    std::vector<Unit> units;
    std::vector<int> selected;
    std::vector<std::string> popups;
    int gold = 0, lumber = 0, foodUsed = 0, foodCap = 0, speed = 1;
    double clock = 0;
    bool frozen = false, paused = false;
    bool talk = false, talkComplete = false;
    bool outline = false, outlineValid = false;
    float outlineX = 0, outlineY = 0, outlineHalf[2] = {0, 0};
    bool resultOpen = false, won = false;
    // The stage's chest over the result: its open button, at its foot, clear of a radial left open above it.
    bool chestOpen = false;
    float chestX = 0, chestY = 0;
    float zoom = 1;
    std::vector<std::string> radialPaths;
    // Controls that see a tap and pass it on to the field under them (the tutorial's dimming).
    std::set<std::string> passThrough;
    // The minimap's corners on the screen, when it shows.
    float minimapFrom[2] = {0, 0}, minimapTo[2] = {-1, -1};

    // A point of the outline a finger can take it by: its middle, or (under the counters at the
    // screen's foot, as at 4:3) the part of it nearest the middle that stands on the field.
    bool outlineGrip(float& x, float& y) const {
        for (int ring = 0; ring <= 4; ++ring)
            for (int i = -ring; i <= ring; ++i)
                for (int j = -ring; j <= ring; ++j) {
                    if (std::max(std::abs(i), std::abs(j)) != ring) continue;
                    x = outlineX + outlineHalf[0] * static_cast<float>(i) / 4;
                    y = outlineY + outlineHalf[1] * static_cast<float>(j) / 4;
                    if (onField(x, y)) return true;
                }
        return false;
    }

    bool read(const std::string& dump, std::string& error) {
        if (!DumpedScreen::read(dump, screen, error)) return false;
        rapidjson::Document json;
        json.Parse(dump.c_str());
        if (json.HasParseError() || !json.IsObject()) {
            error = "not JSON";
            return false;
        }
        if (json.HasMember("texts") && json["texts"].IsArray())
            for (const rapidjson::Value& text : json["texts"].GetArray()) {
                Text seen;
                if (text.HasMember("name") && text["name"].IsString()) seen.name = text["name"].GetString();
                if (text.HasMember("text") && text["text"].IsString()) seen.text = text["text"].GetString();
                seen.x = cpNumber(text, "x");
                seen.y = cpNumber(text, "y");
                texts.push_back(seen);
            }
        if (json.HasMember("nodes") && json["nodes"].IsArray())
            for (const rapidjson::Value& node : json["nodes"].GetArray()) {
                if (!node.HasMember("path") || !node["path"].IsString()) continue;
                const std::string path = node["path"].GetString();
                if (cpFlag(node, "touch") && node.HasMember("swallows") && node["swallows"].IsBool() &&
                    !node["swallows"].GetBool())
                    passThrough.insert(cpPlainPath(path));
                if (cpEndsWith(path, "/campaignChest/btnOpen") && !cpFlag(node, "disabled") &&
                    cpNumber(node, "opacity", 1) > 0 && node.HasMember("box") && node["box"].IsArray() &&
                    node["box"].Size() == 4) {
                    const rapidjson::Value& box = node["box"];
                    chestOpen = true;
                    chestX = (box[0].GetFloat() + box[2].GetFloat()) / 2;
                    chestY = box[1].GetFloat() + (box[3].GetFloat() - box[1].GetFloat()) * 0.2f;
                }
                const size_t menu = path.find("/btnMenu");
                if (!cpHolds(path, "/HelloWorld") || menu == std::string::npos) continue;
                std::string words;
                if (node.HasMember("texture") && node["texture"].IsString()) words = node["texture"].GetString();
                if (node.HasMember("text") && node["text"].IsString()) words = node["text"].GetString();
                if (cpEndsWith(path, "/btn") && node.HasMember("box") && node["box"].IsArray() &&
                    node["box"].Size() == 4) {
                    const rapidjson::Value& box = node["box"];
                    Radial entry;
                    entry.words = cpLower(words);
                    entry.x = (box[0].GetFloat() + box[2].GetFloat()) / 2;
                    entry.y = (box[1].GetFloat() + box[3].GetFloat()) / 2;
                    radialPaths.push_back(path);
                    radial.push_back(entry);
                } else {
                    for (size_t i = 0; i < radialPaths.size(); ++i)
                        if (path.compare(0, radialPaths[i].size() - 3, radialPaths[i], 0, radialPaths[i].size() - 3) == 0)
                            radial[i].words += " " + cpLower(words);
                }
            }
        if (!json.HasMember("battle") || !json["battle"].IsObject()) return true;
        const rapidjson::Value& battle = json["battle"];
        inBattle = true;
        if (battle.HasMember("world")) {
            const rapidjson::Value& world = battle["world"];
            gold = static_cast<int>(cpNumber(world, "gold"));
            lumber = static_cast<int>(cpNumber(world, "lumber"));
            foodUsed = static_cast<int>(cpNumber(world, "foodUsed"));
            foodCap = static_cast<int>(cpNumber(world, "foodCap"));
            clock = cpNumber(world, "elapsedTime");
            speed = static_cast<int>(cpNumber(world, "gameSpeed", 1));
            frozen = cpFlag(world, "frozen");
            paused = cpFlag(world, "paused");
            zoom = cpNumber(world, "zoom", 1);
        }
        if (battle.HasMember("minimap") && cpFlag(battle["minimap"], "shown")) {
            cpPoint(battle["minimap"], "from", minimapFrom[0], minimapFrom[1]);
            cpPoint(battle["minimap"], "to", minimapTo[0], minimapTo[1]);
        }
        if (battle.HasMember("hud") && battle["hud"].HasMember("popups") && battle["hud"]["popups"].IsArray())
            for (const rapidjson::Value& popup : battle["hud"]["popups"].GetArray())
                if (popup.IsString()) popups.push_back(popup.GetString());
        if (battle.HasMember("selected") && battle["selected"].IsArray())
            for (const rapidjson::Value& unit : battle["selected"].GetArray())
                selected.push_back(static_cast<int>(cpNumber(unit, "id")));
        if (battle.HasMember("units") && battle["units"].IsArray())
            for (const rapidjson::Value& value : battle["units"].GetArray()) {
                Unit unit;
                unit.id = static_cast<int>(cpNumber(value, "id"));
                unit.type = static_cast<int>(cpNumber(value, "type"));
                unit.hp = static_cast<int>(cpNumber(value, "hp"));
                unit.order = static_cast<int>(cpNumber(value, "order"));
                unit.target = static_cast<int>(cpNumber(value, "target", -1));
                if (value.HasMember("side") && value["side"].IsString()) unit.side = value["side"].GetString();
                unit.building = cpFlag(value, "building");
                unit.built = !unit.building || !value.HasMember("built") || cpFlag(value, "built");
                unit.visible = cpFlag(value, "visible");
                cpPoint(value, "world", unit.worldX, unit.worldY);
                cpPoint(value, "screen", unit.x, unit.y);
                if (value.HasMember("figure") && value["figure"].IsArray() && value["figure"].Size() == 4) {
                    const rapidjson::Value& box = value["figure"];
                    unit.x0 = box[0].GetFloat(), unit.y0 = box[1].GetFloat();
                    unit.x1 = box[2].GetFloat(), unit.y1 = box[3].GetFloat();
                    unit.x = (unit.x0 + unit.x1) / 2;
                    unit.y = (unit.y0 + unit.y1) / 2;
                    // An own building is tapped high on its walls: workers walk in and out at its foot.
                    if (unit.building && unit.side == "own") unit.y = box[1].GetFloat() + (box[3].GetFloat() - box[1].GetFloat()) * 0.7f;
                }
                units.push_back(unit);
            }
        if (battle.HasMember("outline") && battle["outline"].IsObject()) {
            const rapidjson::Value& outlineValue = battle["outline"];
            float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
            outline = cpPoint(outlineValue, "from", x0, y0) && cpPoint(outlineValue, "to", x1, y1);
            outlineX = (x0 + x1) / 2;
            outlineY = (y0 + y1) / 2;
            outlineHalf[0] = (x1 - x0) / 2;
            outlineHalf[1] = (y1 - y0) / 2;
            outlineValid = cpFlag(outlineValue, "valid");
        }
        if (battle.HasMember("talk") && battle["talk"].IsObject()) {
            talk = true;
            talkComplete = cpFlag(battle["talk"], "complete");
        }
        if (battle.HasMember("result") && battle["result"].IsObject()) {
            resultOpen = cpFlag(battle["result"], "open");
            won = cpFlag(battle["result"], "won");
        }
        return true;
    }

    bool showsText(const std::string& words) const {
        for (const Text& text : texts)
            if (cpHolds(text.text, words)) return true;
        return false;
    }
    // A text that is no line of the mission panel, whose conditions may say the same words.
    bool showsPrompt(const std::string& words) const {
        for (const Text& text : texts)
            if (cpHolds(text.text, words) && text.name.compare(0, 12, "lblCondition") != 0) return true;
        return false;
    }
    const DumpedScreen::Control* control(const std::string& nameEnd) const {
        for (const DumpedScreen::Control& control : screen.controls())
            if (cpEndsWith(control.path, nameEnd)) return &control;
        return nullptr;
    }
    // The own units alive of these types, buildings or not.
    template <size_t N>
    std::vector<const Unit*> own(const int (&types)[N]) const {
        std::vector<const Unit*> out;
        for (const Unit& unit : units)
            if (unit.side == "own" && unit.hp > 0 && cpOneOf(unit.type, types)) out.push_back(&unit);
        return out;
    }
    // Those of them that stand finished: only they train.
    template <size_t N>
    std::vector<const Unit*> ownBuilt(const int (&types)[N]) const {
        std::vector<const Unit*> out;
        for (const Unit* unit : own(types))
            if (unit->built) out.push_back(unit);
        return out;
    }
    std::vector<const Unit*> fighters() const {
        std::vector<const Unit*> out;
        for (const Unit& unit : units)
            if (unit.side == "own" && unit.hp > 0 && !unit.building && !cpOneOf(unit.type, kWorkerTypes))
                out.push_back(&unit);
        return out;
    }
    bool enemyInAir() const {
        for (const Unit& unit : units)
            if (unit.side == "enemy" && unit.hp > 0 && cpOneOf(unit.type, kAirTypes)) return true;
        return false;
    }
    size_t ownHittingAir() const {
        size_t count = 0;
        for (const Unit* unit : fighters())
            if (cpOneOf(unit->type, kHitsAirTypes)) ++count;
        return count;
    }
    const Unit* unit(int id) const {
        for (const Unit& unit : units)
            if (unit.id == id) return &unit;
        return nullptr;
    }
    // Whether a tap at this point reaches the field, not a control of the HUD over it.
    bool onField(float x, float y) const {
        if (x < 40 || y < 40 || x > screen.width() - 40 || y > screen.height() - 40) return false;
        // The minimap is drawn, not a control: a tap on it moves the view to that corner of the map.
        if (x >= minimapFrom[0] - 30 && x <= minimapTo[0] + 30 && y >= minimapFrom[1] - 30 && y <= minimapTo[1] + 30)
            return false;
        const DumpedScreen::Control* over = nullptr;
        for (const DumpedScreen::Control& control : screen.controls())
            if (x >= control.x0 && x <= control.x1 && y >= control.y0 && y <= control.y1 &&
                !passThrough.count(control.path) && (!over || control.rank < over->rank))
                over = &control;
        return !over || cpHolds(over->path, "HelloWorld");
    }
    // Ground a tap gives an order on: on the field and on no figure (a tree there takes the order,
    // a unit there is selected).
    bool bareGround(float x, float y) const {
        if (!onField(x, y)) return false;
        for (const Unit& unit : units)
            if (unit.hp > 0 && x >= unit.x0 && x <= unit.x1 && y >= unit.y0 && y <= unit.y1) return false;
        return true;
    }
};

CampaignPlayer::CampaignPlayer(const Plan& plan, ember::host::Host& host, ember::host::InputRecorder& recorder,
                               MonkeyReferee& referee, ToView toView)
    : _plan(plan), _host(host), _recorder(recorder), _referee(referee), _toView(std::move(toView)),
      _stage(plan.first) {}

CampaignPlayer::~CampaignPlayer() = default;

bool CampaignPlayer::parsePlan(const std::string& text, Plan& plan) {
    const size_t first = text.find(':');
    const size_t second = first == std::string::npos ? std::string::npos : text.find(':', first + 1);
    if (second == std::string::npos) return false;
    auto number = [](const std::string& word, int low, int high, int& out) {
        char* end = nullptr;
        const long value = std::strtol(word.c_str(), &end, 10);
        if (word.empty() || *end || value < low || value > high) return false;
        out = static_cast<int>(value);
        return true;
    };
    const std::string stages = text.substr(second + 1);
    const size_t dash = stages.find('-');
    if (!number(text.substr(0, first), 0, 9, plan.chapter) ||
        !number(stages.substr(0, dash), 0, 11, plan.first) ||
        !number(dash == std::string::npos ? stages : stages.substr(dash + 1), plan.first, 11, plan.last))
        return false;
    plan.difficulty = text.substr(first + 1, second - first - 1);
    return plan.difficulty == "easy" || plan.difficulty == "normal" || plan.difficulty == "hard" ||
           plan.difficulty == "hell";
}

void CampaignPlayer::frameDone(long frame, bool drawn) {
    while (!_events.empty() && _events.front().frame <= frame) {
        const Event event = _events.front();
        _events.pop_front();
        event.deliver();
    }
    if (_phase == Phase::DONE || !_events.empty() || frame < _nextLook || !drawn) return;
    look(frame);
}

// Events stay in frame order: a tap's lift queued behind a later tap would leave two touches down.
void CampaignPlayer::schedule(Event event) {
    const auto at = std::upper_bound(_events.begin(), _events.end(), event.frame,
                                     [](long frame, const Event& queued) { return frame < queued.frame; });
    _events.insert(at, std::move(event));
}

void CampaignPlayer::say(long frame, const std::string& what) {
    ember::log("campaign: frame %ld: %s", frame, what.c_str());
}

void CampaignPlayer::look(long frame) {
    ++_looks;
    const std::string text = SessionDump::describe(frame);
    if ((_looks - 1) % kLooksPerWrittenDump == 0 || _writeNext) {
        _writeNext = false;
        char name[40];
        std::snprintf(name, sizeof name, "campaign-%06ld.json", frame);
        // The replay writes the same dump at the same point, from the line the recording holds.
        _recorder.writeCommand(std::string("dump ") + name);
        SessionDump::write(name, text);
    }
    Look seen;
    std::string error;
    if (!_referee.look(frame, text) || !seen.read(text, error) || seen.screen.inTransition()) {
        _nextLook = frame + kHandOverPause;
        return;
    }
    if (seen.inBattle && _phase == Phase::MENU) {
        _phase = Phase::BATTLE;
        _battle.started = frame;
        say(frame, "the battle shows");
    }
    if (seen.inBattle)
        battle(frame, seen);
    else
        menu(frame, seen);
}

bool CampaignPlayer::tapControl(long frame, const Look& seen, const std::string& nameEnd) {
    const DumpedScreen::Control* control = seen.control(nameEnd);
    if (!control) return false;
    tap(frame, (control->x0 + control->x1) / 2, (control->y0 + control->y1) / 2);
    ember::logDebug("campaign: frame %ld: tap %s", frame, control->path.c_str());
    return true;
}

bool CampaignPlayer::tapText(long frame, const Look& seen, const std::string& words) {
    for (const Look::Text& text : seen.texts)
        if (cpHolds(cpLower(text.text), cpLower(words))) {
            tap(frame, text.x, text.y);
            return true;
        }
    return false;
}

// The menus, the story and the mission board, and after the result the way back to the stage list.
void CampaignPlayer::menu(long frame, const Look& seen) {
    _nextLook = frame + kMenuPause;
    _menuSeen = true;
    const size_t signature = seen.screen.signature();
    _sameLooks = signature == _lastSignature ? _sameLooks + 1 : 0;
    _lastSignature = signature;
    // The result closed and the battle left between two looks: the way back has begun all the same.
    if (_phase == Phase::BATTLE && _battle.resultSeen >= 0) _phase = Phase::RESULT;
    // Back from the result: the stage list, the main menu, or the next stage's board the game opened.
    // The result's OK may lead out of the battle before a look saw it close.
    const bool afterResult = _phase == Phase::RESULT || (_phase == Phase::BATTLE && _battle.resultSeen >= 0);
    if (afterResult && (!StageListMove::rows(seen.screen).empty() || seen.control("/btnPlay") || seen.control("/btnPlayStage"))) {
        say(frame, "back at the menu");
        if (_stage > _plan.last || _defeats >= kDefeatsAtMost) {
            _phase = Phase::DONE;
            _host.requestQuit(0);
            return;
        }
        _phase = Phase::MENU;
        _battle = Battle();
        _mission.clear();
    }
    if (_sameLooks >= kStuckLooks) {
        _sameLooks = 0;
        say(frame, "nothing changes here: the back key");
        pressBack(frame);
        return;
    }
    // A new device's registration: a name and a password typed, each field on its look, then OK.
    if (seen.control("/tfName") && seen.control("/tfPassword")) {
        const char* fields[] = {"/tfName", "/tfPassword", "/tfConfirm"};
        if (_registration < 3) {
            const DumpedScreen::Control* field = seen.control(fields[_registration]);
            const std::string word = _registration == 0 ? "campaign" + std::to_string(_plan.first) : "secret77";
            ++_registration;
            if (!field) return;
            tap(frame, (field->x0 + field->x1) / 2, (field->y0 + field->y1) / 2);
            schedule({frame + 10, [this, word] { _host.deliverInsertText(word); }});
            _nextLook = frame + 20;
            return;
        }
        say(frame, "registers");
        tapControl(frame, seen, "/btnOk");
        return;
    }
    for (const char* first : {"/btnNew", "/btnPlayStage"}) {
        if (!seen.control(first)) continue;
        if (std::strcmp(first, "/btnPlayStage") == 0) {
            std::string board;
            for (const Look::Text& text : seen.texts) board += text.text + " | ";
            _mission = cpLower(board);
            say(frame, "the mission board: " + board);
        }
        tapControl(frame, seen, first);
        return;
    }
    if (chooseStage(frame, seen)) return;
    const std::string chapter = "/btnChapter" + std::to_string(_plan.chapter);
    if (seen.control(chapter)) {
        // The chapter list's title names its difficulty, "Chapter (Normal)"; its button steps to the next.
        if (!seen.showsText("(" + difficultyWord() + ")") && _difficultyTaps < 8) {
            ++_difficultyTaps;
            if (tapControl(frame, seen, "/btnHardMode")) return;
        }
        tapControl(frame, seen, chapter);
        return;
    }
    if (seen.screen.isHome() && seen.screen.layers().empty() && tapControl(frame, seen, "/btnPlay")) return;
    // Whatever else opened over the way (a notice, a reward): its close, OK or no.
    for (const char* out : {"/btnClose", "/btnOk", "/btnNo", "/btnExit", "/btnX"})
        if (tapControl(frame, seen, out)) return;
    if (!seen.screen.layers().empty()) pressBack(frame);
}

// The stage list of the chapter: the stage's row tapped, or the list dragged toward it, once the
// rows stand where they stood at the last look (a list still gliding takes no tap).
bool CampaignPlayer::chooseStage(long frame, const Look& seen) {
    const std::map<int, const DumpedScreen::Control*> rows = StageListMove::rows(seen.screen);
    if (rows.empty()) return false;
    const float mark = static_cast<float>(rows.begin()->first) * 10000.0f + rows.begin()->second->y0;
    const bool settled = mark == _listMark;
    _listMark = mark;
    if (!settled) {
        _nextLook = frame + kLookPause;
        return true;
    }
    const StageListMove move = StageListMove::toward(seen.screen, _stage);
    if (move.kind == StageListMove::Kind::TAP) {
        tap(frame, move.x, move.y);
        say(frame, "taps stage " + std::to_string(_stage + 1));
        return true;
    }
    if (move.kind != StageListMove::Kind::DRAG) return false;
    say(frame, "drags the stage list towards stage " + std::to_string(_stage + 1));
    // The finger rests before it lifts: lifted on the move it flings the list past the row, and
    // the next drag back flings it past again.
    constexpr int kSteps = 24, kHold = 45;
    drag(frame, move.x, move.y, move.toX, move.toY, kSteps, kHold);
    _nextLook = frame + kSteps + kHold + kMenuPause;
    return true;
}

// The difficulty's name as the device's language shows it.
std::string CampaignPlayer::difficultyWord() const {
    return LanguageManager::getInstance()->getString(_plan.difficulty + " mode");
}

// Whether the mission (the board and the panel's conditions) holds the objective of this row of
// the language table, in the device's language; a number it fills in is left out.
bool CampaignPlayer::missionSays(const std::string& key) const {
    const std::string text = cpLower(LanguageManager::getInstance()->getString(key));
    std::string words;
    for (size_t from = 0; from <= text.size();) {
        const size_t to = std::min(text.find("%d", from), text.size());
        if (to - from > words.size()) words = text.substr(from, to - from);
        from = to + 2;
    }
    return !words.empty() && cpHolds(_mission, words);
}

void CampaignPlayer::battle(long frame, const Look& seen) {
    _nextLook = frame + kLookPause;
    _clock = seen.clock;
    // The mission panel's conditions say what wins, as the board did.
    for (const Look::Text& text : seen.texts)
        if (text.name.compare(0, 12, "lblCondition") == 0 && !cpHolds(_mission, cpLower(text.text)))
            _mission += " | " + cpLower(text.text);
    // The units lost: an own unit seen once and now gone or dead.
    std::set<int> alive;
    for (const Look::Unit& unit : seen.units)
        if (unit.side == "own" && unit.hp > 0) alive.insert(unit.id);
    for (const auto& seenBefore : _battle.ownSeen)
        if (!alive.count(seenBefore.first) && !seenBefore.second) _battle.lost.insert(seenBefore.first);
    for (const Look::Unit& unit : seen.units)
        if (unit.side == "own" && unit.hp > 0) _battle.ownSeen[unit.id] = unit.building ? 1 : 0;
    if (seen.resultOpen) {
        if (_battle.resultSeen < 0) {
            _battle.resultSeen = frame;
            _battle.resultClock = seen.clock;
            _writeNext = true;
            char line[200];
            std::snprintf(line, sizeof line, "result: stage %d %s %s at %02d:%02d, %zu units lost", _stage + 1,
                          _plan.difficulty.c_str(), seen.won ? "won" : "lost", static_cast<int>(seen.clock) / 60,
                          static_cast<int>(seen.clock) % 60, _battle.lost.size());
            say(frame, line);
            if (!_menuSeen) {
                // Started in the battle: its result is all there is to play.
                _phase = Phase::DONE;
                _host.requestQuit(0);
                return;
            }
            if (seen.won) {
                ++_stage;
                _defeats = 0;
            } else {
                ++_defeats;
            }
            _nextLook = frame + 60;
            return;
        }
        // Its OK, once its lines have come in; a question over it (rate the game?) answered later,
        // in the device's language.
        if (tapText(frame, seen, LanguageManager::getInstance()->getString("later"))) return;
        if (seen.chestOpen && seen.radial.size() > 0) {
            tap(frame, seen.chestX, seen.chestY);
            _nextLook = frame + kMenuPause;
            return;
        }
        for (const char* ok : {"/btnOpen", "/campaignChest/btnOk", "/btnOk", "/btnNext", "/btnClose"})
            if (tapControl(frame, seen, ok)) {
                _nextLook = frame + kMenuPause;
                return;
            }
        return;
    }
    if (_battle.resultSeen >= 0 && nextBattle(frame, seen)) return;
    if (_battle.resultSeen >= 0) {
        _phase = Phase::RESULT;
        menu(frame, seen);
        return;
    }
    // The story: each line read once it is all there.
    if (seen.talk) {
        if (seen.talkComplete) tap(frame, seen.screen.width() / 2, seen.screen.height() - 84);
        return;
    }
    if (!seen.popups.empty()) {
        // The support offer and any other popup: closed.
        for (const char* out : {"/btnClose", "/btnOk", "/btnNo", "/btnCancel"})
            if (tapControl(frame, seen, out)) return;
        pressBack(frame);
        return;
    }
    if (seen.frozen || seen.paused) return;
    // At hell the game runs at its own pace: at three times it, the waves come between two looks.
    if (seen.speed < 3 && !_battle.speedTried && !hell()) {
        _battle.speedTried = true;
        if (tapControl(frame, seen, "/btn3xFast")) return;
    }
    if (seen.outline) {
        placeOutline(frame, seen);
        return;
    }
    if (followMenuStep(frame, seen)) return;
    if (closeStaleRadial(frame, seen)) return;
    if (followPending(frame, seen)) return;
    if (followPrompt(frame, seen)) return;
    if (fight(frame, seen)) return;
    // Money piled up is spent first, and every other look at least: the workers' rounds may else
    // take every look.
    if ((seen.gold >= 1000 || _looks % 2 == 0) && grow(frame, seen)) return;
    if (sendIdleWorkers(frame, seen)) return;
    if (grow(frame, seen)) return;
}

// The result's OK may lead straight into the next battle (the last stage of a chapter opens the
// next chapter's first): its clock starts again. The play ends there once the plan's last stage
// is won; else that battle is played as the next stage.
bool CampaignPlayer::nextBattle(long frame, const Look& seen) {
    if (seen.resultOpen || (!seen.talk && seen.clock >= _battle.resultClock)) return false;
    if (_stage > _plan.last || _defeats >= kDefeatsAtMost) {
        say(frame, "the next battle shows: the play is over");
        _phase = Phase::DONE;
        _host.requestQuit(0);
        return true;
    }
    say(frame, "the next battle shows");
    _battle = Battle();
    _battle.started = frame;
    _mission.clear();
    _phase = Phase::BATTLE;
    return false;
}

// Where the castle stands on the screen; the middle of the screen when there is none.
void CampaignPlayer::home(const Look& seen, float& x, float& y) const {
    const std::vector<const Look::Unit*> castles = seen.own(kCastleTypes);
    if (castles.empty()) {
        x = seen.screen.width() / 2;
        y = seen.screen.height() / 2;
        return;
    }
    x = castles.front()->x;
    y = castles.front()->y;
}

// Brings a point of the field toward the middle of the screen by dragging the ground, when it
// lies further off the middle than the share of the screen given; true when it was off.
bool CampaignPlayer::lookAt(long frame, const Look& seen, float x, float y, float margin) {
    const float midX = seen.screen.width() / 2, midY = seen.screen.height() / 2;
    const float marginX = seen.screen.width() * margin, marginY = seen.screen.height() * margin;
    if (std::fabs(x - midX) < marginX && std::fabs(y - midY) < marginY && seen.onField(x, y)) return false;
    // The same point where the last drag left it: the view stands at the map's edge and goes no
    // further. The point is taken where it is (or, off the field, left to the caller).
    const bool stuck = frame - _battle.lookFrame < 120 && cpApart(x, y, _battle.lookX, _battle.lookY) < 8.0f;
    _battle.lookX = x, _battle.lookY = y, _battle.lookFrame = frame;
    if (stuck) {
        _battle.lookFrame = -100000;
        return false;
    }
    float dx = std::max(-900.0f, std::min(900.0f, midX - x));
    float dy = std::max(-500.0f, std::min(500.0f, midY - y));
    const float fromX = midX - dx / 2, fromY = midY - dy / 2;
    drag(frame, fromX, fromY, fromX + dx, fromY + dy, 10);
    return true;
}

// The tutorial's prompts, as a player follows them, each acted on once until it changes. A prompt
// is known by its text in the device's language: the language table's row for its step.
bool CampaignPlayer::followPrompt(long frame, const Look& seen) {
    enum class Ask { worker, ground, mine, tree, farm, barracks, swordman, attack };
    static const std::pair<const char*, Ask> kPrompts[] = {
        {"tutorial 0", Ask::worker},   {"tutorial 1", Ask::ground},   {"tutorialHowTo1", Ask::ground},
        {"tutorial 3", Ask::mine},     {"tutorial 4", Ask::tree},     {"tutorial 5", Ask::farm},
        {"tutorial 6", Ask::farm},     {"tutorial 7", Ask::barracks}, {"tutorial 8", Ask::swordman},
        {"tutorial 10", Ask::attack}};
    const char* prompt = nullptr;
    Ask ask = Ask::worker;
    for (const auto& [key, what] : kPrompts) {
        const std::string words = LanguageManager::getInstance()->getString(key);
        if (!words.empty() && seen.showsPrompt(words)) {
            prompt = key;
            ask = what;
        }
    }
    if (!prompt) return false;
    if (_battle.prompt == prompt && frame - _battle.promptActed < 240) return true;
    _battle.prompt = prompt;
    _battle.promptActed = frame;
    say(frame, std::string("follows the prompt ") + prompt);
    float hx = 0, hy = 0;
    home(seen, hx, hy);
    const std::vector<const Look::Unit*> workers = seen.own(kWorkerTypes);
    const Look::Unit* idle = nullptr;
    for (const Look::Unit* worker : workers)
        if (!idle || (worker->idle() && !idle->idle())) idle = worker;
    auto nearestNeutral = [&](bool mine) {
        const Look::Unit* best = nullptr;
        for (const Look::Unit& unit : seen.units) {
            if (unit.side != "neutral" || !seen.onField(unit.x, unit.y)) continue;
            if (mine ? unit.type != kMineType : !cpOneOf(unit.type, kTreeTypes)) continue;
            if (!best || cpApart(unit.x, unit.y, hx, hy) < cpApart(best->x, best->y, hx, hy)) best = &unit;
        }
        return best;
    };
    if (ask == Ask::worker && idle) {
        tap(frame, idle->x, idle->y);
    } else if (ask == Ask::ground && idle) {
        // The worker to move first, when none is selected.
        long at = frame;
        if (seen.selected.empty()) {
            tap(frame, idle->x, idle->y);
            at += kOrderDelay;
        }
        const float x = idle->x + 160 * seen.zoom / 2, y = idle->y - 120 * seen.zoom / 2;
        schedule({at, [this, at, x, y] { tap(at, x, y); }});
    } else if (ask == Ask::mine || ask == Ask::tree) {
        const Look::Unit* place = nearestNeutral(ask == Ask::mine);
        if (!place) return false;
        long at = frame;
        // A worker of its own: the one selected may be at the mine already.
        if (ask == Ask::tree && idle) {
            tap(frame, idle->x, idle->y);
            at += kOrderDelay;
        }
        const float x = place->x, y = place->y;
        schedule({at, [this, at, x, y] { tap(at, x, y); }});
        for (const Look::Unit* worker : workers) _battle.sent[worker->id] = frame;
    } else if (ask == Ask::farm) {
        return startBuilding(frame, seen, "farm");
    } else if (ask == Ask::barracks) {
        return startBuilding(frame, seen, "barracks");
    } else if (ask == Ask::swordman) {
        const std::vector<const Look::Unit*> barracks = seen.ownBuilt(kBarracksTypes);
        if (barracks.empty()) return false;
        return trainAt(frame, seen, barracks.front()->x, barracks.front()->y, "swordman");
    } else if (ask == Ask::attack) {
        if (!tapControl(frame, seen, "/btnSelectAll")) return false;
        const float gx = hx + 300 * seen.zoom / 2, gy = hy - 200 * seen.zoom / 2;
        schedule({frame + 10, [this, frame, gx, gy] { tap(frame + 10, gx, gy); }});
        schedule({frame + 14, [this, frame, gx, gy] { tap(frame + 14, gx, gy); }});
    }
    _nextLook = frame + 24;
    return true;
}

bool CampaignPlayer::sendIdleWorkers(long frame, const Look& seen) {
    std::vector<const Look::Unit*> mines, trees;
    for (const Look::Unit& unit : seen.units) {
        if (unit.side != "neutral" || unit.hp <= 0) continue;
        if (unit.type == kMineType) mines.push_back(&unit);
        if (cpOneOf(unit.type, kTreeTypes)) trees.push_back(&unit);
    }
    const std::vector<const Look::Unit*> workers = seen.own(kWorkerTypes);
    // A miner: one sent to the mine, or (in the later chapters) one whose order is the gold, as a
    // worker the castle trained takes up by itself.
    auto isMiner = [this](const Look::Unit* worker) {
        return (_battle.jobs.count(worker->id) && _battle.jobs[worker->id] == 1) ||
               (_plan.chapter >= 1 && worker->order == kGoldOrder && !_battle.jobs.count(worker->id));
    };
    int miners = 0;
    for (const Look::Unit* worker : workers)
        if (isMiner(worker)) ++miners;
    // Gold piled up while the lumber runs short: a miner goes to the trees.
    const bool lumberShort = seen.lumber < 400 && seen.gold > 1500 && !trees.empty();
    for (const Look::Unit* worker : workers) {
        const bool miner = isMiner(worker);
        // A worker at work that has not moved for long is stuck on its way: it is given its order anew.
        Battle::Stand& stand = _battle.stands[worker->id];
        if (cpApart(stand.x, stand.y, worker->worldX, worker->worldY) > 4.0f) stand = {worker->worldX, worker->worldY, frame};
        const bool stuck = frame - stand.since > kWorkerPatience * 3;
        // A miner sent to the trees for the lumber goes once it has dug a while: else it goes to
        // and fro between the two.
        const auto since = _battle.sent.find(worker->id);
        const bool settled = since == _battle.sent.end() || frame - since->second > kWorkerPatience * 5;
        if (!worker->idle() && !stuck && !(lumberShort && miner && miners > 1 && settled)) continue;
        if (stuck) stand.since = frame;
        const auto sent = _battle.sent.find(worker->id);
        if (sent != _battle.sent.end() && frame - sent->second < kWorkerPatience) continue;
        if (_battle.builders.count(worker->id) && frame - _battle.builders[worker->id] < kWorkerPatience * 4) continue;
        // Gold first; half of the hands to the trees once three dig, more while the lumber is short.
        const int lumberjacks = static_cast<int>(workers.size()) - miners;
        const bool toMine =
            !mines.empty() && (trees.empty() || miners < 2 || (!lumberShort && miners < 4 && lumberjacks >= miners) ||
                               (seen.lumber > 2000 && miners < 6));
        if (toMine && miner && !stuck) continue;
        const std::vector<const Look::Unit*>& places = toMine ? mines : trees;
        const Look::Unit* best = nullptr;
        for (const Look::Unit* place : places)
            if (!best || cpApart(place->worldX, place->worldY, worker->worldX, worker->worldY) <
                             cpApart(best->worldX, best->worldY, worker->worldX, worker->worldY))
                best = place;
        if (!toMine && _plan.chapter >= 1) {
            const int away = treeAwayFromCamps(seen, worker->worldX, worker->worldY);
            for (const Look::Unit* tree : trees)
                if (tree->id == away) best = tree;
        }
        if (!best) continue;
        // One inside the mine is hidden where the screen shows: there is nothing to tap, and the view
        // chasing it panned back and forth. One off the screen is brought into sight below.
        const bool onScreen = worker->x >= 0 && worker->y >= 0 && worker->x <= seen.screen.width() &&
                              worker->y <= seen.screen.height();
        if (_plan.chapter >= 1 && onScreen && !worker->visible) continue;
        if (!seen.onField(worker->x, worker->y)) return lookAt(frame, seen, worker->x, worker->y);
        _battle.sent[worker->id] = frame;
        _battle.jobs[worker->id] = toMine ? 1 : 2;
        if (miner && !toMine) --miners;
        tap(frame, worker->x, worker->y);
        ember::logDebug("campaign: frame %ld: worker %d to the %s %d", frame, worker->id, toMine ? "mine" : "tree",
                        best->id);
        if (seen.onField(best->x, best->y)) {
            const float x = best->x, y = best->y;
            schedule({frame + kOrderDelay, [this, frame, x, y] { tap(frame + kOrderDelay, x, y); }});
            _nextLook = frame + kOrderDelay + kLookPause;
            return true;
        }
        // Out of sight: the view goes there, the worker still selected, and the next look taps it.
        _battle.pending = {best->side, best->id, worker->id, frame};
        const float midX = seen.screen.width() / 2, midY = seen.screen.height() / 2;
        const float dx = std::max(-900.0f, std::min(900.0f, midX - best->x));
        const float dy = std::max(-450.0f, std::min(450.0f, midY - best->y));
        const long at = frame + kOrderDelay;
        schedule({at, [this, at, midX, midY, dx, dy] { drag(at, midX - dx / 2, midY - dy / 2, midX + dx / 2, midY + dy / 2, 10); }});
        _nextLook = at + 12 + kLookPause;
        return true;
    }
    return false;
}

// In the later chapters the trees by the castle are cut before the stage ends, and the nearest
// ones after them may stand in an enemy's camp, whose guards kill every hand sent there: the
// nearest tree away from the camps is taken, a farther walk; its id, or -1 when every tree
// stands in one (the nearest is taken then).
int CampaignPlayer::treeAwayFromCamps(const Look& seen, float x, float y) const {
    std::vector<const Look::Unit*> camps;
    for (const Look::Unit& unit : seen.units)
        if (unit.side == "enemy" && unit.hp > 0 && (unit.building || unit.idle())) camps.push_back(&unit);
    const Look::Unit* best = nullptr;
    for (const Look::Unit& tree : seen.units) {
        if (tree.side != "neutral" || tree.hp <= 0 || !cpOneOf(tree.type, kTreeTypes)) continue;
        const bool inCamp = std::any_of(camps.begin(), camps.end(), [&tree](const Look::Unit* camp) {
            return cpApart(tree.worldX, tree.worldY, camp->worldX, camp->worldY) < kCampRadius;
        });
        if (!inCamp && (!best || cpApart(tree.worldX, tree.worldY, x, y) < cpApart(best->worldX, best->worldY, x, y)))
            best = &tree;
    }
    return best ? best->id : -1;
}

// A radial menu left open after its last button: it moves with the field, so a drag that starts on
// it pans nothing and a tap meant for the ground under it hits a button. A tap on bare ground,
// away from its buttons and the units, closes it.
bool CampaignPlayer::closeStaleRadial(long frame, const Look& seen) {
    if (seen.radial.empty() || !_battle.menuSteps.empty()) {
        _battle.radialSince = -1;
        return false;
    }
    if (_plan.chapter < 1) return false;
    if (_battle.radialSince < 0) _battle.radialSince = frame;
    if (frame - _battle.radialSince < 3 * kLookPause) return false;
    float bestX = 0, bestY = 0, bestRoom = 0;
    for (float y = 160; y < seen.screen.height() - 160; y += 80)
        for (float x = 160; x < seen.screen.width() - 160; x += 80) {
            if (!seen.onField(x, y) || seen.screen.controlAt(x, y)) continue;
            float room = 1e9f;
            for (const Look::Radial& button : seen.radial) room = std::min(room, cpApart(x, y, button.x, button.y) / 2);
            for (const Look::Unit& unit : seen.units) room = std::min(room, cpApart(x, y, unit.x, unit.y));
            if (room > bestRoom) {
                bestX = x;
                bestY = y;
                bestRoom = room;
            }
        }
    if (bestRoom < 60) return false;
    _battle.radialSince = -1;
    tap(frame, bestX, bestY);
    ember::logDebug("campaign: frame %ld: closes the radial menu by a tap on the ground", frame);
    return true;
}

// The order a worker was selected for, its place brought into sight since: tapped once it shows.
bool CampaignPlayer::followPending(long frame, const Look& seen) {
    if (_battle.pending.unit < 0) return false;
    const Pending pending = _battle.pending;
    const bool selected = std::find(seen.selected.begin(), seen.selected.end(), pending.worker) != seen.selected.end();
    const Look::Unit* place = nullptr;
    for (const Look::Unit& unit : seen.units)
        if (unit.side == pending.side && unit.id == pending.unit && unit.hp > 0) place = &unit;
    if (!selected || !place || frame - pending.since > 600) {
        _battle.pending = Pending();
        return false;
    }
    if (seen.onField(place->x, place->y)) {
        tap(frame, place->x, place->y);
        _battle.pending = Pending();
        return true;
    }
    const float midX = seen.screen.width() / 2, midY = seen.screen.height() / 2;
    const float dx = std::max(-900.0f, std::min(900.0f, midX - place->x));
    const float dy = std::max(-450.0f, std::min(450.0f, midY - place->y));
    drag(frame, midX - dx / 2, midY - dy / 2, midX + dx / 2, midY + dy / 2, 10);
    _nextLook = frame + 12 + kLookPause;
    return true;
}

// Farms before the food runs out, a barracks, then soldiers from each barracks and workers from the castle.
bool CampaignPlayer::grow(long frame, const Look& seen) {
    const std::vector<const Look::Unit*> workers = seen.own(kWorkerTypes);
    const std::vector<const Look::Unit*> barracks = seen.own(kBarracksTypes);
    const std::vector<const Look::Unit*> farms = seen.own(kFarmTypes);
    // A stage won by building (the first stage's two farms and a barracks) is a race: one building
    // is begun soon after the other, the farms whether the food is short or not.
    const bool race = missionSays("objective build farm");
    const bool building = frame - _battle.lastBuild < (race ? 250 : 600);
    const bool farmsWanted = seen.foodCap - seen.foodUsed <= 2 || (race && farms.size() < 2);
    if (!building && farmsWanted && seen.gold >= 400 && seen.lumber >= 200 && !workers.empty())
        return startBuilding(frame, seen, "farm");
    // Gold piling up goes into a third barracks, as each trains one soldier at a time; not in the
    // race, whose enemies come before a third would stand.
    const size_t barracksWanted = seen.gold > 4000 && !race ? 3u : seen.gold > 2000 ? 2u : 1u;
    if (!building && barracks.size() < barracksWanted && seen.gold >= 800 && seen.lumber >= 400 && !workers.empty())
        return startBuilding(frame, seen, "barracks");
    if (seen.foodUsed < seen.foodCap && frame - _battle.lastTrain > 40) {
        const std::vector<const Look::Unit*> training = seen.ownBuilt(kBarracksTypes);
        // No lumber for an orc soldier (gold piles up meanwhile): the castle trains hands for the trees.
        const bool noLumber = _plan.chapter == 1 && seen.lumber < 100;
        const bool soldiers = !training.empty() && seen.gold >= 300 && !noLumber;
        if (trainHands(frame, seen, soldiers)) return true;
        if (soldiers) {
            _battle.lastTrain = frame;
            // Ids are counted by side: the barracks is looked up among the own.
            const int next = nextBarracks(seen);
            const Look::Unit* at = training.front();
            for (const Look::Unit* unit : training)
                if (unit->id == next) at = unit;
            ++_battle.trainings;
            // Fliers fall only to shooters: against them every other soldier is one.
            const bool shooters = _plan.chapter >= 1 && seen.enemyInAir() && seen.ownHittingAir() < 8 &&
                                  seen.lumber >= 200 && _battle.trainings % 2 == 0;
            return trainAt(frame, seen, at->x, at->y,
                           shooters || (_battle.trainings % 3 == 0 && seen.lumber >= 600) ? "archer" : "swordman");
        }
    }
    return false;
}

// The barracks to train at: each of those the view shows in turn, as each trains one soldier at a
// time; the one nearest the middle of the screen when it shows none, as taking one far off in turn
// the view would go to one and then to the other, and never tap.
int CampaignPlayer::nextBarracks(const Look& seen) {
    const std::vector<const Look::Unit*> barracks = seen.ownBuilt(kBarracksTypes);
    const float midX = seen.screen.width() / 2, midY = seen.screen.height() / 2;
    std::vector<const Look::Unit*> inView;
    for (const Look::Unit* unit : barracks)
        if (std::fabs(unit->x - midX) < seen.screen.width() * kRadialMargin &&
            std::fabs(unit->y - midY) < seen.screen.height() * kRadialMargin && seen.onField(unit->x, unit->y))
            inView.push_back(unit);
    if (inView.empty())
        return (*std::min_element(barracks.begin(), barracks.end(), [&](const Look::Unit* a, const Look::Unit* b) {
                   return cpApart(a->x, a->y, midX, midY) < cpApart(b->x, b->y, midX, midY);
               }))->id;
    std::sort(inView.begin(), inView.end(), [](const Look::Unit* a, const Look::Unit* b) { return a->id < b->id; });
    const auto next = std::find_if(inView.begin(), inView.end(),
                                   [this](const Look::Unit* unit) { return unit->id > _battle.lastBarracks; });
    const Look::Unit* at = next == inView.end() ? inView.front() : *next;
    _battle.lastBarracks = at->id;
    return at->id;
}

// Workers from the castle: while no barracks trains, up to eight; while one does, the hands a fight
// took are made up first, one at a time, as without them the lumber and with it the farms stop.
bool CampaignPlayer::trainHands(long frame, const Look& seen, bool soldiers) {
    const std::vector<const Look::Unit*> castles = seen.ownBuilt(kCastleTypes);
    const size_t workers = seen.own(kWorkerTypes).size();
    if (castles.empty() || workers >= handsWanted(seen, soldiers) || seen.gold < 200) return false;
    if (soldiers && frame - _battle.lastHands < kHandsPause) return false;
    // One asked for and not out yet: asking again queues more hands than wanted, and their food
    // and gold go short for the soldiers.
    if (workers <= _battle.handsSeen && seen.clock - _battle.handsClock < kHandSeconds) return false;
    _battle.lastTrain = frame;
    if (!trainAt(frame, seen, castles.front()->x, castles.front()->y, "worker")) return false;
    // Only a tap on the castle asked for one; a drag of the view toward it did not.
    if (_battle.lastTrainTap == frame) {
        _battle.lastHands = frame;
        _battle.handsSeen = workers;
        _battle.handsClock = seen.clock;
    }
    return true;
}

// The later chapters' soldiers cost lumber and their trees stand far: while gold piles up and the
// lumber stays short, more hands go to the trees.
size_t CampaignPlayer::handsWanted(const Look& seen, bool soldiers) const {
    if (_plan.chapter >= 1 && seen.gold >= 3000 && seen.lumber < 600) return 12;
    return soldiers ? 5 : 8;
}

bool CampaignPlayer::startBuilding(long frame, const Look& seen, const std::string& what) {
    // A worker the view shows, the one that mines least: one out of sight takes a drag of the view,
    // and the next look, its wants changed with the money, may drag it back to the barracks. Only
    // with the castle in view too, as the building's place is looked for around it.
    const Look::Unit* builder = nullptr;
    int builderScore = -1;
    std::vector<const Look::Unit*> workers = seen.own(kWorkerTypes);
    if (std::all_of(workers.begin(), workers.end(),
                    [this](const Look::Unit* worker) { return _battle.failedBuilders.count(worker->id) > 0; }))
        _battle.failedBuilders.clear();
    const float midX = seen.screen.width() / 2, midY = seen.screen.height() / 2;
    float hx = 0, hy = 0;
    home(seen, hx, hy);
    const bool homeInView = std::fabs(hx - midX) < seen.screen.width() * 0.3f &&
                            std::fabs(hy - midY) < seen.screen.height() * 0.3f;
    for (const Look::Unit* worker : workers) {
        // One inside the mine or the castle is not there to tap.
        if (_battle.failedBuilders.count(worker->id) || !worker->visible) continue;
        const bool inView = homeInView && std::fabs(worker->x - midX) < seen.screen.width() * kRadialMargin &&
                            std::fabs(worker->y - midY) < seen.screen.height() * kRadialMargin &&
                            seen.onField(worker->x, worker->y);
        const int score = (inView ? 2 : 0) + (_battle.jobs[worker->id] == 2 ? 1 : 0);
        if (score > builderScore) {
            builder = worker;
            builderScore = score;
        }
    }
    if (!builder) return false;
    // Its radial opens around it: by the screen's edge, under the HUD, its buttons are out of reach.
    if (lookAt(frame, seen, builder->x, builder->y, kRadialMargin)) return true;
    if (!seen.onField(builder->x, builder->y)) {
        _battle.failedBuilders.insert(builder->id);
        return false;
    }
    _battle.lastBuild = frame;
    _battle.builders[builder->id] = frame;
    _battle.lastBuilder = builder->id;
    _battle.placing = what;
    _battle.placeTries = 0;
    tap(frame, builder->x, builder->y);
    // Its radial's build, then the building's button, each found on the look after the tap.
    _battle.menuSteps = {"build", what};
    _nextLook = frame + kOrderDelay + 2;
    say(frame, "builds a " + what);
    return true;
}

bool CampaignPlayer::trainAt(long frame, const Look& seen, float x, float y, const std::string& what) {
    // The building's radial opens around it: near the screen's edge its buttons fall off the screen
    // or under the HUD.
    if (lookAt(frame, seen, x, y, kRadialMargin)) return true;
    if (!seen.onField(x, y)) return false;
    tap(frame, x, y);
    _battle.lastTrainTap = frame;
    _battle.menuSteps = {what};
    _nextLook = frame + kOrderDelay + 2;
    say(frame, "trains a " + what);
    return true;
}

// The next button of a radial menu the last tap opened, found by the word it shows or its name.
bool CampaignPlayer::followMenuStep(long frame, const Look& seen) {
    if (_battle.menuSteps.empty()) return false;
    const std::string word = _battle.menuSteps.front();
    _battle.menuSteps.erase(_battle.menuSteps.begin());
    // A button shows its title in the device's language: the word's and the orcs' name for it, translated.
    std::vector<std::string> names{word};
    for (const auto& [human, orc] : kOrcNames)
        if (word == human) names.push_back(orc);
    for (size_t i = 0, count = names.size(); i < count; ++i)
        names.push_back(cpLower(LanguageManager::getInstance()->getString(names[i])));
    auto named = [&](const std::string& words) {
        return std::any_of(names.begin(), names.end(),
                           [&](const std::string& name) { return !name.empty() && cpHolds(words, name); });
    };
    for (const Look::Radial& button : seen.radial)
        if (named(button.words) && !(word == "build" && cpHolds(button.words, "better"))) {
            tap(frame, button.x, button.y);
            ember::logDebug("campaign: frame %ld: tap the radial's %s (%s)", frame, word.c_str(), button.words.c_str());
            _nextLook = frame + kOrderDelay + 4;
            return true;
        }
    say(frame, "finds no " + word + " to tap");
    // The tap that was to open a builder's radial opened none: the next try takes another worker.
    if (word == "build") _battle.failedBuilders.insert(_battle.lastBuilder);
    _battle.menuSteps.clear();
    return false;
}

bool CampaignPlayer::placeOutline(long frame, const Look& seen) {
    if (_battle.placeTries >= kPlaceTries) {
        say(frame, "finds no place for the " + _battle.placing);
        _battle.placeTries = 0;
        if (!tapControl(frame, seen, "/btnCancelBuilding")) pressBack(frame);
        return true;
    }
    float hx = 0, hy = 0;
    home(seen, hx, hy);
    // Rings around the castle, each try the next place on them.
    const int ring = 1 + _battle.placeTries / 8, step = _battle.placeTries % 8;
    const float angle = static_cast<float>(step) * 0.785398f + static_cast<float>(ring) * 0.4f;
    const float radius = (200.0f + 160.0f * static_cast<float>(ring)) * seen.zoom;
    float x = hx + std::cos(angle) * radius, y = hy + std::sin(angle) * radius;
    ++_battle.placeTries;
    if (!seen.onField(x, y)) {
        _nextLook = frame + 2;
        return true;
    }
    float gripX = seen.outlineX, gripY = seen.outlineY;
    if (!seen.outlineGrip(gripX, gripY)) {
        // None of it on the field: the view goes to it first.
        lookAt(frame, seen, seen.outlineX, seen.outlineY);
        _nextLook = frame + 20;
        return true;
    }
    drag(frame, gripX, gripY, x + gripX - seen.outlineX, y + gripY - seen.outlineY, 8);
    _nextLook = frame + 20;
    return true;
}

bool CampaignPlayer::fight(long frame, const Look& seen) {
    const std::vector<const Look::Unit*> army = seen.fighters();
    if (army.empty()) return false;
    float hx = 0, hy = 0;
    home(seen, hx, hy);
    // The enemy nearest to any own building: one by the base is an attack to answer at once.
    const Look::Unit* nearest = nullptr;
    const Look::Unit* coming = nullptr;
    float nearestDistance = 1e9f, comingDistance = 1e9f;
    // A flier is no target for an army that cannot hit it: it waits for the shooters.
    const bool skipAir = _plan.chapter >= 1 && seen.ownHittingAir() == 0;
    for (const Look::Unit& unit : seen.units) {
        if (unit.side != "enemy" || unit.hp <= 0) continue;
        if (skipAir && cpOneOf(unit.type, kAirTypes)) continue;
        // With no building left, none is near: the enemy is there to be found.
        float d = 1e8f;
        for (const Look::Unit& own : seen.units)
            if (own.side == "own" && own.building && own.hp > 0)
                d = std::min(d, cpApart(unit.worldX, unit.worldY, own.worldX, own.worldY));
        if (d < nearestDistance) {
            nearest = &unit;
            nearestDistance = d;
        }
        // An enemy that stands in its own camp near the base attacks nothing: the army is not
        // sent into the camp for it, only at one on the move or at the walls.
        if ((!unit.building && !unit.idle()) || d < kWallRadius) {
            if (d < comingDistance) {
                coming = &unit;
                comingDistance = d;
            }
        }
    }
    if (!nearest) return false;
    const bool threat = comingDistance < kBaseRadius;
    if (threat) nearest = coming;
    // A stage to survive is held at home; one to protect is held until the army is large.
    const bool destroy = missionSays("objective destroy them all");
    // So is one whose soldiers are to be kept alive (the first stage's "Swordmen alive").
    const bool survive =
        !destroy && (missionSays("objective survive") || missionSays("objective train swordsman"));
    const bool protect = missionSays("objective protect all");
    const size_t strength =
        static_cast<size_t>(std::min(4 + 2 * _battle.attacks, 10) + (protect ? 4 : 0) + (hell() ? 4 : 0));
    // An army that has stopped growing (no food, no money) goes as it is; one that guards a building
    // waits until it is strong.
    const bool growing = armyGrowing(frame, seen);
    const bool waited = !protect && frame - std::max(_battle.lastAttack, _battle.started) > 1200 &&
                        army.size() >= (hell() ? 8u : 4u) && !growing;
    if (!threat && (survive || (army.size() < std::max(strength, armyWanted(seen)) && !waited))) return false;
    if (frame - _battle.lastAttack < (threat ? 90 : 240)) return false;
    float x = nearest->x, y = nearest->y;
    bool byTheWalls = false;
    // An enemy on its way is met by the walls, under the base's own fire, not on its way out
    // by its camp's guards.
    if (threat && comingDistance > kWallRadius) {
        const Look::Unit* wall = nullptr;
        for (const Look::Unit& own : seen.units)
            if (own.side == "own" && own.building && own.hp > 0 &&
                (!wall || cpApart(own.worldX, own.worldY, nearest->worldX, nearest->worldY) <
                              cpApart(wall->worldX, wall->worldY, nearest->worldX, nearest->worldY)))
                wall = &own;
        // At hell the army meets it at the castle itself, all together, not strung out on the way.
        const std::vector<const Look::Unit*> castles = seen.own(kCastleTypes);
        if (hell() && !castles.empty()) wall = castles.front();
        if (wall) {
            const float apart = cpApart(wall->worldX, wall->worldY, nearest->worldX, nearest->worldY);
            const float t = hell() ? 100.0f / std::max(1.0f, apart) : kWallRadius / 2 / std::max(1.0f, comingDistance);
            x = wall->x + (nearest->x - wall->x) * t;
            y = wall->y + (nearest->y - wall->y) * t;
            byTheWalls = true;
        }
    }
    if (!seen.onField(x, y)) return lookAt(frame, seen, x, y);
    if (!tapControl(frame, seen, "/btnSelectAll")) return false;
    _battle.lastAttack = frame;
    if (!threat) {
        ++_battle.attacks;
        _battle.armyPeak = 0;
    }
    // An army by an enemy building is set on it with one tap: the ground under a building finds
    // no way there, and an attack there halts short of it.
    // One hidden in the fog takes no tap: the army is sent beside it and finds it there.
    const bool there = nearest->building && nearest->visible &&
                       std::any_of(army.begin(), army.end(), [nearest](const Look::Unit* unit) {
                           return cpApart(unit->worldX, unit->worldY, nearest->worldX, nearest->worldY) < 600.0f;
                       });
    // Else a double tap by the enemy: attack there, fighting whatever comes on the way; by a
    // building, beside it on the side toward home, as its own ground finds no way there.
    // Ground that takes no order (a tree, a wall) may lie there: each try after the first stands
    // a little farther and turned the other way.
    if (nearest->building && !there && !byTheWalls) besideBuilding(seen, hx, hy, x, y);
    schedule({frame + 8, [this, frame, x, y] { tap(frame + 8, x, y); }});
    if (!there) schedule({frame + 12, [this, frame, x, y] { tap(frame + 12, x, y); }});
    say(frame, (threat ? "defends against enemy " : "attacks enemy ") + std::to_string(nearest->id) + " with " +
                   std::to_string(army.size()));
    _nextLook = frame + 30;
    return true;
}

// An army sent out no larger than the enemy's soldiers falls to them one group after the other
// (an orc outfights a swordman), and their counterattack then finds the base bare: it goes out
// half as large again as they are.
size_t CampaignPlayer::armyWanted(const Look& seen) const {
    size_t enemies = 0;
    for (const Look::Unit& unit : seen.units)
        if (unit.side == "enemy" && unit.hp > 0 && !unit.building) ++enemies;
    return std::min(enemies * 3 / 2 + 2, kArmyAtMost);
}

// Whether the army grew of late: one still growing waits to be as large as wanted; one that has
// stopped (no food, no money) goes as it is.
bool CampaignPlayer::armyGrowing(long frame, const Look& seen) {
    const size_t army = seen.fighters().size();
    if (army > _battle.armyPeak) {
        _battle.armyPeak = army;
        _battle.armyPeakFrame = frame;
    }
    return frame - _battle.armyPeakFrame < kArmyGrowingFrames;
}

// Bare ground beside an enemy building for a double tap: on the side toward home first, each
// attack after the first a little farther and turned the other way, and past the trees and
// figures that would take the tap.
void CampaignPlayer::besideBuilding(const Look& seen, float hx, float hy, float& x, float& y) const {
    const float cx = x, cy = y;
    const int tries = _battle.attacks % 4;
    const float apart = std::max(1.0f, cpApart(x, y, hx, hy));
    const float dx = (hx - x) / apart, dy = (hy - y) / apart;
    const float firstTurn = tries == 0 ? 0.0f : (tries % 2 ? 0.5f : -0.5f);
    for (int ring = 0; ring < 4; ++ring)
        for (int step = 0; step < 12; ++step) {
            const float reach = (150.0f + 50.0f * static_cast<float>(tries + ring)) * seen.zoom;
            const float turn = firstTurn + (step % 2 ? 1.0f : -1.0f) * static_cast<float>((step + 1) / 2) * 0.5236f;
            const float bx = cx + (dx * std::cos(turn) - dy * std::sin(turn)) * reach;
            const float by = cy + (dx * std::sin(turn) + dy * std::cos(turn)) * reach;
            if (seen.bareGround(bx, by)) {
                x = bx, y = by;
                return;
            }
        }
}

void CampaignPlayer::touch(int phase, double x, double y) {
    _toView(x, y);
    const ember::host::HostTouch finger{kPlayerFinger, static_cast<float>(x), static_cast<float>(y), 0.0f, 0.0f};
    _host.deliverTouches(static_cast<ember::host::TouchPhase>(phase), &finger, 1);
}

void CampaignPlayer::tap(long frame, float x, float y) {
    _referee.touched(frame, x, y);
    touch(static_cast<int>(ember::host::TouchPhase::BEGAN), x, y);
    schedule({frame + 1, [this, x, y] { touch(static_cast<int>(ember::host::TouchPhase::ENDED), x, y); }});
}

void CampaignPlayer::drag(long frame, float fromX, float fromY, float toX, float toY, int steps, int hold) {
    _referee.touched(frame, fromX, fromY);
    touch(static_cast<int>(ember::host::TouchPhase::BEGAN), fromX, fromY);
    for (int step = 1; step <= steps; ++step) {
        const float t = static_cast<float>(step) / static_cast<float>(steps);
        const float x = fromX + (toX - fromX) * t, y = fromY + (toY - fromY) * t;
        schedule(
            {frame + step, [this, x, y] { touch(static_cast<int>(ember::host::TouchPhase::MOVED), x, y); }});
    }
    schedule({frame + steps + 1 + hold,
              [this, toX, toY] { touch(static_cast<int>(ember::host::TouchPhase::ENDED), toX, toY); }});
}

void CampaignPlayer::pressBack(long frame) {
    int key = 0;
    ember::host::InputScript::keyCodeFor("Escape", key);
    _referee.backPressed(frame);
    _host.deliverKey(key, true);
    schedule({frame + 1, [this, key] { _host.deliverKey(key, false); }});
}
