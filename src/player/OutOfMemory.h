#pragma once
// The player's out-of-memory flag: set where an allocation failed and the Part's
// failure path would otherwise leave a null behind. The player owns one, stops the
// running script when it is set, and clears it once it has acted on it.

class OutOfMemoryFlag {
public:
    void Raise() { raised = true; }
    bool IsRaised() const { return raised; }
    void Clear() { raised = false; }

private:
    bool raised = false;
};
