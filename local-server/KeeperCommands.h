#pragma once

#include <string>
#include <utility>

#include "GameDatabase.h"

namespace skirmora {

// What a server keeper does to the stored accounts from the command line, never through the
// game's commands: put a post into an account's post box, close the colosseum season.
class KeeperCommands {
public:
    // `name` is the database's file, which the lines on stderr name.
    explicit KeeperCommands(GameDatabase& database, std::string name = "")
        : _db(database), _name(std::move(name)) {}

    // A record "gem-COUNT-MESSAGE" or "unit-TYPE/LEVELRANK_...-MESSAGE"; false (and a message on
    // stderr) for an unknown account or a record the game could not read. Done, it says so.
    bool addPost(const std::string& accountId, const std::string& record);
    // Every ranked account gets its place and the number ranked ("PLACE_TOTAL", place from 0) as
    // its season reward, and the ranking starts again; one line says so.
    bool endColosseumSeason();

    static bool isPostRecord(const std::string& record);

private:
    GameDatabase& _db;
    std::string _name;
};

} // namespace skirmora
