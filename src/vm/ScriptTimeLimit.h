#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace qvx {

class VmRuntime;

// A host's script time limit: a watchdog thread raises the runtime's interrupt flag once an
// armed limit has passed, and the interrupt answers in two stages, 1502 (catchable) and,
// after one more limit, the uncatchable 1503.
class ScriptTimeLimit {
public:
    explicit ScriptTimeLimit(std::atomic<uint32_t>& interruptFlag);
    ~ScriptTimeLimit();
    ScriptTimeLimit(const ScriptTimeLimit&) = delete;
    ScriptTimeLimit& operator=(const ScriptTimeLimit&) = delete;

    void Arm(int milliseconds);
    // Also lowers the flag: a limit that ran out as a script ended must not stop the next.
    void Cancel();
    // What the runtime's interrupt does: 1502 the first time, arming the limit again, then
    // 1503.
    [[noreturn]] void Expire(VmRuntime* runtime, int milliseconds);

    bool timedOutOnce = false;

private:
    void Loop();

    std::atomic<uint32_t>& flag;
    std::mutex lock;
    std::condition_variable wake;
    bool stop = false;
    bool armed = false;
    std::chrono::steady_clock::time_point due;
    std::thread thread;  // last: it starts once everything it reads is set up
};

}  // namespace qvx
