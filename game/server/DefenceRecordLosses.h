#pragma once

#include <string>

// What the raids of a defence record took from the base, counted over the records that a newer
// copy of the record holds beyond an older one (the server drops the oldest past its limit).
class DefenceRecordLosses {
public:
    // Adds to gold and lumber the losses (zero or below) of the records `arrived` holds that
    // `known` did not.
    static void since(const std::string& known, const std::string& arrived, int& gold, int& lumber);
};
