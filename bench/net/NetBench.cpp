// Transfers from the loopback server: a 20 MB body through a URL stream, taken as the
// tick takes it, and 1,000 small variable-sized bodies one after another; each beside
// the curl program fetching the same URLs to /dev/null in the same run (the anchor:
// the cost of the transfer alone, with a process start for the 20 MB case and one for
// all 1,000 small ones). The small loads run once more opened all at once.

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "player/UrlStream.h"
#include "support/LoopbackHttpServer.h"

extern char** environ;

namespace {

constexpr size_t kLargeBytes = 20u << 20;
constexpr int kSmallLoads = 1000;
constexpr const char* kCurl = "/usr/bin/curl";

qvx::test::LoopbackHttpServer& Server() {
    static qvx::test::LoopbackHttpServer* server = [] {
        auto* s = new qvx::test::LoopbackHttpServer;
        s->Route("/large", qvx::test::LoopbackResponse::Ok(qvx::test::PatternBytes(kLargeBytes)));
        s->Route("/vars", qvx::test::LoopbackResponse::Ok("name=value&count=12&text=a%20b%20c"));
        return s;
    }();
    return *server;
}

// Bytes of one stream read to its end; -1 when it failed.
int64_t Fetch(const std::string& url) {
    UrlStream stream;
    if (!stream.Open(url)) return -1;
    int64_t bytes = 0;
    for (;;) {
        switch (stream.Poll()) {
            case UrlStream::Event::kData: bytes += stream.BlockLength(); break;
            case UrlStream::Event::kComplete: return bytes;
            case UrlStream::Event::kFailed:
            case UrlStream::Event::kRedirect: return -1;
            case UrlStream::Event::kResponse: break;
            case UrlStream::Event::kNothing: std::this_thread::sleep_for(std::chrono::microseconds(50)); break;
        }
    }
}

bool RunCurl(std::vector<std::string> args) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(kCurl));
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid;
    if (posix_spawn(&pid, kCurl, nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void BM_UrlStreamLarge(benchmark::State& state) {
    const std::string url = Server().Url("/large");
    for (auto _ : state)
        if (Fetch(url) != int64_t(kLargeBytes)) state.SkipWithError("the stream failed");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kLargeBytes));
}

void BM_CurlLarge(benchmark::State& state) {
    const std::string url = Server().Url("/large");
    for (auto _ : state)
        if (!RunCurl({"-s", "-f", "--noproxy", "*", "-o", "/dev/null", url})) state.SkipWithError("curl failed");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kLargeBytes));
}

void BM_UrlStreamSmall(benchmark::State& state) {
    const std::string url = Server().Url("/vars");
    for (auto _ : state)
        for (int i = 0; i < kSmallLoads; i++)
            if (Fetch(url) <= 0) state.SkipWithError("the stream failed");
    state.SetItemsProcessed(int64_t(state.iterations()) * kSmallLoads);
}

// The 1,000 small loads opened at once, as a movie that asks for them in one frame
// would, and polled together until all have ended; the network service runs them on
// its bounded pool of workers.
void BM_UrlStreamSmallTogether(benchmark::State& state) {
    const std::string url = Server().Url("/vars");
    for (auto _ : state) {
        std::vector<std::unique_ptr<UrlStream>> streams;
        for (int i = 0; i < kSmallLoads; i++) {
            streams.push_back(std::make_unique<UrlStream>());
            if (!streams.back()->Open(url)) return state.SkipWithError("a stream did not open");
        }
        size_t open = streams.size();
        while (open > 0) {
            bool moved = false;
            for (auto& stream : streams) {
                if (!stream) continue;
                const UrlStream::Event event = stream->Poll();
                if (event == UrlStream::Event::kNothing) continue;
                moved = true;
                if (event == UrlStream::Event::kComplete || event == UrlStream::Event::kFailed ||
                    event == UrlStream::Event::kRedirect) {
                    if (event != UrlStream::Event::kComplete) state.SkipWithError("a stream failed");
                    stream.reset();
                    open--;
                }
            }
            if (!moved) std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSmallLoads);
}

void BM_CurlSmall(benchmark::State& state) {
    // One curl for all the loads, its URLs from a config file.
    const std::string config = "/tmp/qvx-bench-net-" + std::to_string(getpid()) + ".cfg";
    FILE* f = std::fopen(config.c_str(), "w");
    if (!f) return state.SkipWithError("no config file");
    for (int i = 0; i < kSmallLoads; i++) std::fprintf(f, "url = \"%s\"\noutput = \"/dev/null\"\n", Server().Url("/vars").c_str());
    std::fclose(f);
    for (auto _ : state)
        if (!RunCurl({"-s", "-f", "--noproxy", "*", "-K", config})) state.SkipWithError("curl failed");
    std::remove(config.c_str());
    state.SetItemsProcessed(int64_t(state.iterations()) * kSmallLoads);
}

BENCHMARK(BM_UrlStreamLarge)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CurlLarge)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_UrlStreamSmall)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_UrlStreamSmallTogether)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CurlSmall)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
