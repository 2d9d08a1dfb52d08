// Loads of local files: a URL stream per load reads its file on the main thread in
// blocks of 64 KB, the frame tick a bounded number of blocks for all loads, until the
// movie takes no more (its file is in, or its data was refused) or the file ends.

#include <iterator>
#include <memory>
#include <new>

#include "player/MoviePlayer.h"
#include "player/PlayerLoading.h"
#include "player/UrlStream.h"

struct PlayerLoading::LocalLoad {
    LocalLoad() = default;
    ~LocalLoad() { MovieLifeHandle::Release(target); }
    LocalLoad(const LocalLoad&) = delete;
    LocalLoad& operator=(const LocalLoad&) = delete;

    UrlStream stream;
    MovieLifeHandle* target = nullptr;  // counted: the movie may go first
};

PlayerLoading::PlayerLoading(MoviePlayer& owner) : player(owner) {}

PlayerLoading::~PlayerLoading() = default;

bool PlayerLoading::LoadLocalFile(Movie* movie, const Url& url) {
    if (!movie || url.kind != Url::kLocalFile) return false;
    // The movie's content was cleared for this load: an older one into it ends.
    CloseLocalLoadsInto(movie);
    // Read from a file: its network request in the file attributes counts.
    MovieLoadOrigin origin = movie->GetLoadOrigin();
    origin.isLocalFile = true;
    movie->SetLoadOrigin(origin);
    MovieLifeHandle* life = movie->GetLifeHandle();
    std::unique_ptr<LocalLoad> load(life ? new (std::nothrow) LocalLoad : nullptr);
    if (!load) return false;
    life->count++;
    load->target = life;
    load->stream.movie = movie;
    if (!load->stream.Open(url.path.Text())) return false;
    load->stream.SetReadLimit(movie->GetMaxTotalLength());
    const uint32_t epoch = localLoadEpoch;
    const LocalRead state = ReadLocalBlocks(*load);
    if (state == LocalRead::kGoesOn) {
        localLoads.push_back(std::move(load));
        return true;
    }
    return state == LocalRead::kEnded && localLoadEpoch == epoch && EndLocalLoad(*load);
}

bool PlayerLoading::ServiceLocalLoads() {
    localBlocksLeft = kLocalBlocksPerTick;
    if (localLoads.empty()) return false;
    const int64_t before = localBytesRead;
    const uint32_t epoch = localLoadEpoch;
    // Taken whole: loads that start meanwhile join behind those that go on.
    std::vector<std::unique_ptr<LocalLoad>> loads;
    loads.swap(localLoads);
    std::vector<std::unique_ptr<LocalLoad>> kept;
    for (std::unique_ptr<LocalLoad>& load : loads) {
        // A reset in a callback ended every load, these too.
        const LocalRead state = localLoadEpoch == epoch ? ReadLocalBlocks(*load) : LocalRead::kGone;
        if (state == LocalRead::kGoesOn && localLoadEpoch == epoch) {
            kept.push_back(std::move(load));
            continue;
        }
        if (state == LocalRead::kEnded && localLoadEpoch == epoch) EndLocalLoad(*load);
        load.reset();
    }
    if (localLoadEpoch == epoch) {
        kept.insert(kept.end(), std::make_move_iterator(localLoads.begin()), std::make_move_iterator(localLoads.end()));
        localLoads.swap(kept);
    } else {
        kept.clear();
    }
    return localBytesRead != before;
}

PlayerLoading::LocalRead PlayerLoading::ReadLocalBlocks(LocalLoad& load) {
    UrlStream& stream = load.stream;
    const uint32_t epoch = localLoadEpoch;
    for (;;) {
        Movie* movie = load.target->movie;
        // A movie that went, or waits to be deleted, hears nothing more.
        if (!movie || !movie->GetScene()) return LocalRead::kGone;
        if (!movie->TakesMoreData() || stream.Finished() || player.IsAbortRequested()) return LocalRead::kEnded;
        const bool levelZeroWaits = movie == player.levels.MainMovie() && !player.timing.IsTimingActive();
        if (localBlocksLeft <= 0 && !levelZeroWaits) return LocalRead::kGoesOn;
        const int32_t n = stream.ReadBlock();
        if (n <= 0) return LocalRead::kEnded;
        if (localBlocksLeft > 0) localBlocksLeft--;
        localBytesRead += n;
        StreamData(stream, stream.Block(), n);
        if (localLoadEpoch != epoch) return LocalRead::kGone;
    }
}

bool PlayerLoading::EndLocalLoad(LocalLoad& load) {
    UrlStream& stream = load.stream;
    // A refused header or a size past the cap fails the load like a read error; the
    // end of the file or of the movie completes it.
    if (Movie* movie = load.target->movie)
        if (movie->GetStatus() != Movie::kStatusOk) stream.Fail();
    if (!stream.Failed()) StreamComplete(stream);
    return StreamClosed(stream);
}

void PlayerLoading::CloseLocalLoads() {
    localLoadEpoch++;
    std::vector<std::unique_ptr<LocalLoad>> loads;
    loads.swap(localLoads);
}

void PlayerLoading::CloseLocalLoadsInto(const Movie* movie) {
    size_t kept = 0;
    for (std::unique_ptr<LocalLoad>& load : localLoads) {
        if (load->target->movie == movie) {
            load.reset();
            continue;
        }
        localLoads[kept++] = std::move(load);
    }
    localLoads.resize(kept);
}
