#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Keep-alive clients that register, then save and load their accounts on the local game
// server over raw sockets for a while, and afterwards read every account back: each save
// writes one version number into several fields, so a read shows whether an account holds
// one whole save (and not an older one than the last acknowledged).
class ServerLoad {
public:
    struct Options {
        std::string host = "127.0.0.1";
        int port = 0;
        int clients = 200;
        double seconds = 60.0;
        // Called once, halfway through, on the thread that runs the load (to kill and restart the server).
        std::function<void()> midway;
        // When set, the load runs by counts instead of by the clock alone: midway waits until every
        // client has had this many saves acknowledged, and the run ends only once each has had as
        // many after midway, so a slow machine still puts saves on both sides of the kill. Either
        // wait gives up after `countLimitSeconds`.
        size_t savesEachSide = 0;
        double countLimitSeconds = 120.0;
        // Clients beside the load that each register an account with a password and then guess it
        // (`restoreuser` with wrong passwords, 20 a second each) for as long as the load runs.
        int guessers = 0;
    };
    struct Command {
        std::string name;
        size_t count = 0;
        double p50Milliseconds = 0.0;
        double p99Milliseconds = 0.0;
    };
    struct Result {
        double seconds = 0.0;
        size_t requests = 0;
        double requestsPerSecond = 0.0;
        std::vector<Command> commands;
        size_t accounts = 0;
        size_t acknowledgedSaves = 0;
        // Accounts whose last read is older than their last acknowledged save.
        size_t lost = 0;
        // Reads (during the run or after it) that mixed fields of two saves.
        size_t torn = 0;
        // Reads during the run older than the save acknowledged before them.
        size_t staleReads = 0;
        // Requests without an answer (the server gone) or with a refusal.
        size_t failures = 0;
        // Guesses answered, and those refused for too many tries.
        size_t guesses = 0;
        size_t guessesLimited = 0;
    };

    struct Account {
        std::string id, rid, secret;
        long acknowledged = 0;
        long sent = 0;
    };
    // One client's way to the accounts: the game server over HTTP, or a database directly.
    class Client {
    public:
        virtual ~Client() = default;
        // False when there was no answer; `account` is filled when the registration was taken.
        virtual bool registerAccount(const std::string& name, Account& account) = 0;
        // True when the save was acknowledged.
        virtual bool save(const Account& account, const std::string& version) = 0;
        // The version all saved fields hold, -1 when they differ (a torn account), -2 without an answer.
        virtual long load(const Account& account) = 0;
    };
    // The client of the given index.
    using ClientMaker = std::function<std::unique_ptr<Client>(size_t index)>;

    // Clients on the game server at options.host:port.
    static Result run(const Options& options);
    static Result run(const Options& options, const ClientMaker& makeClient);
    // The fields each save writes, all with the save's version.
    static const std::vector<std::string>& savedFields();
    // The loopback address client `index` comes from: 127.0.2.1 and on.
    static std::string clientAddress(size_t index);
    static std::string describe(const Result& result);
};
