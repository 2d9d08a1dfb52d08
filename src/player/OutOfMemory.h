#pragma once
// The player's out-of-memory flag: set where an allocation failed (or a script passed a
// cap) and a null would otherwise be left behind. The player owns one, stops the running
// scripts when it is set, and clears it once it has acted on it.

// Told at once when the flag goes up, so that nothing needs to poll it.
class OutOfMemoryListener {
public:
    virtual void OutOfMemoryRaised() = 0;

protected:
    ~OutOfMemoryListener() = default;
};

class OutOfMemoryFlag {
public:
    OutOfMemoryFlag() = default;
    explicit OutOfMemoryFlag(OutOfMemoryListener* listener) : listener(listener) {}
    // Cold and out of line: every caller is a failure path inside code that must stay small.
    __attribute__((cold)) void Raise();
    bool IsRaised() const { return raised; }
    void Clear() { raised = false; }

private:
    bool raised = false;
    OutOfMemoryListener* listener = nullptr;
};
