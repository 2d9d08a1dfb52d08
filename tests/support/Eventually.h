#pragma once
// Waits for something another thread brings about: true as soon as `done` answers true,
// false when the time runs out first.

#include <chrono>
#include <thread>

namespace qvx::test {

template <class Done>
bool Eventually(Done done, int ms = 10000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace qvx::test
