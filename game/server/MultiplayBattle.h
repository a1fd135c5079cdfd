#pragma once

// What the PvP link needs of a running PvP battle; the battle world implements it and
// registers itself with MultiplayManager while it runs.
class MultiplayBattle {
public:
    virtual ~MultiplayBattle() = default;
    // The battle's simulation tick count.
    virtual int getBattleFrame() const = 0;
    // True while the lockstep counts frames: each batch then tells the opponent this side's frame.
    virtual bool runsLockstep() const { return false; }
    // The link is gone: the battle ends without a result, with the network-fail message.
    virtual void endBattleOnLostLink() = 0;
    // The opponent's game sent what no game sends (a frame it cannot have reached), and the link
    // was dropped: the battle ends without a result, saying why.
    virtual void endBattleOnBrokenRule() = 0;
};
