#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One PvP message: a code, its subject, up to five integers and the battle frame at
// which the receiver applies it.
struct MultiplayMessage {
    std::string code;
    std::string subject;
    int32_t value0 = 0;
    int32_t value1 = 0;
    int32_t value2 = 0;
    int32_t value3 = 0;
    int32_t value4 = 0;
    int32_t frameStamp = 0;

    // The record of a unit made: its id as the subject, then its type and place.
    static MultiplayMessage unitCreated(int32_t unitId, int32_t unitType, int32_t x, int32_t y, int32_t frameStamp);
    // The message's text in a batch; empty for a code the batch does not carry.
    std::string toBatchText() const;
    // The messages' texts joined by "/".
    static std::string writeBatch(const std::vector<MultiplayMessage>& messages);
    // One received part; false (logged) when it is empty or has fewer fields than its code needs.
    static bool parse(const std::string& part, MultiplayMessage& message);
};
