/*
 * Times a movie's opening up to its first loaded frame and takes the process's peak memory before
 * and after, in a child process started from the same executable. The parent connects the child's
 * standard output to a pipe, reads it to the end, waits for the exit and parses the three numbers.
 * The child polls the player under a test clock while a steady clock measures real time, and
 * prints its line only if the frame arrived. A failure on either side reaches the caller as a
 * result whose ok is false.
 */
#include "FirstFrameChild.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "player/HeadlessMoviePlayer.h"
#include "system/Clock.h"

extern char** environ;

namespace {

constexpr int kWaitMs = 60000;

// The "VmHWM" line of this process's status: its peak resident memory in KB.
int64_t PeakResidentKb() {
    // The result is -1 if the file cannot be opened or has no such line.
    FILE* status = std::fopen("/proc/self/status", "r");
    if (!status) return -1;
    char line[256];
    int64_t kb = -1;
    while (std::fgets(line, sizeof line, status))
        if (std::strncmp(line, "VmHWM:", 6) == 0) kb = std::strtoll(line + 6, nullptr, 10);
    std::fclose(status);
    return kb;
}

}  // namespace

int RunFirstFrameChild(const char* movie) {
    // Read before the player is built. A peak does not fall again, so this is the baseline for the
    // second reading.
    const int64_t before = PeakResidentKb();
    TestPlayerClock clock(1000);
    PlayerClock* previous = PlayerClock::Install(&clock);
    const auto start = std::chrono::steady_clock::now();
    bool arrived = false;
    {
        // The inner block destroys the player before the previous clock is put back, so the test
        // clock stays installed for the player's whole life.
        HeadlessMoviePlayer player;
        player.Open(movie, true);
        const auto deadline = start + std::chrono::milliseconds(kWaitMs);
        for (;;) {
            Movie* main = player.levels.MainMovie();
            if (main && main->GetFramesLoaded() >= 1) {
                arrived = true;
                break;
            }
            if (std::chrono::steady_clock::now() > deadline) break;
            // As the tools wait for a network movie: the loads serviced, then a short sleep.
            const bool moved = player.loading.ServiceNetworkLoads() | player.loading.ServiceLocalLoads();
            // The single | above makes both kinds of load get serviced on each pass; || would skip
            // the local ones whenever a network load moved. The sleep is taken only when neither
            // did.
            if (!moved) std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        // Taken before the memory is read and before the player is destroyed, so neither counts.
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        if (arrived) std::printf("%.3f %lld %lld\n", ms, (long long)before, (long long)PeakResidentKb());
    }
    PlayerClock::Install(previous);
    return arrived ? 0 : 1;
}

FirstFrameResult MeasureFirstFrameInChild(const std::string& movie) {
    FirstFrameResult result;
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // In the child, standard output becomes the pipe's write end, so anything else printed there
    // would reach the parent too and could spoil the parsing.
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    std::string self = "/proc/self/exe";
    // argv needs writable char pointers, so the constant flag and the movie are copied into
    // strings that live until the spawn.
    std::string flag = kFirstFrameFlag;
    std::string target = movie;
    std::vector<char*> argv = {self.data(), flag.data(), target.data(), nullptr};
    pid_t pid = 0;
    const bool spawned = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    // The parent's copy of the write end must go before reading: while it is open, read would wait
    // for more instead of reporting the end.
    close(pipeFds[1]);
    std::string output;
    char buffer[256];
    ssize_t got;
    while (spawned && (got = read(pipeFds[0], buffer, sizeof buffer)) > 0) output.append(buffer, size_t(got));
    close(pipeFds[0]);
    int status = 0;
    // Reached after the pipe is drained, so the child cannot be stuck writing while the parent
    // waits. With no child started, the first test skips waitpid.
    if (!spawned || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return result;
    long long before = 0, peak = 0;
    // The time goes straight into the result, so it may be set even when a later number is
    // missing; callers must check ok first.
    if (std::sscanf(output.c_str(), "%lf %lld %lld", &result.milliseconds, &before, &peak) != 3) return result;
    result.peakBeforeKb = before;
    result.peakKb = peak;
    result.ok = true;
    return result;
}
