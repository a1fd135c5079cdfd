#pragma once

// One hero, unit or building: what it is, its level and rank, where it stands and, for a
// building under construction, when the work ends. Owned by whoever receives it.
struct UnitRecord {
    int unitType = -1;
    int level = 0;
    int rank = 0;
    float x = -1.0f;
    float y = -1.0f;
    double endTime = 0.0;
    int constructionState = 0;
};
