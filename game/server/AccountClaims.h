#pragma once

#include <cstdint>
#include <string>

#include <rapidjson/document.h>

// The rewards an account took, as its server records them: a claim names a period (a day, a
// month's round of missions) and what of it was taken, as the bits of a mask. The server takes a
// claim only when it adds to the account's record, so a reward is paid once per account whichever
// device asks. The device keeps the account's claims it last read or had recorded, and sends each
// new claim with the save that pays its reward.
class AccountClaims {
public:
    struct Claim {
        int64_t period = -1;
        int64_t mask = 0;
        bool has(int bit) const { return (mask >> bit) & 1; }
        // "PERIOD/MASK", the account field's text.
        std::string text() const;
        static Claim read(const std::string& text);
    };

    // The account fields.
    static constexpr const char* kAttendance = "gift_day";
    static constexpr const char* kRoulette = "roulette_day";
    static constexpr const char* kDailyMissions = "mission_claim";
    static constexpr const char* kMonthlyEvent = "monthly_claim";
    static constexpr const char* kBaseTour = "base_tour";

    // The account's claim of a field as this device knows it; period -1 when none is known.
    static Claim known(const char* field);
    // A claim the server recorded or answered, kept as the account's.
    static void keep(const char* field, const Claim& claim);
    // The save's form field for a claim; the day's and the attendance claims go as plain numbers.
    static std::string formField(const char* field, const Claim& claim);
    // The claims among an account reply's members, kept; the attendance's day and count also
    // become the device's when they are later than its own.
    static void apply(const rapidjson::Value& reply);
    // The device's records of what its account took, forgotten when another account comes to the
    // device (a reset, a restore): they are not the next account's.
    static void forget();

    // Whole days since 1970 on the server's clock: the period of a day's claims.
    static int64_t today();
    // The monthly event's period: the server month's index, three rounds of missions a month.
    static int64_t monthlyPeriod(int receiveCount);
};
