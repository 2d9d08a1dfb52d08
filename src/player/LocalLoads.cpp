// Loads of local files: a URL stream per load reads its file on the main thread in
// blocks of 64 KB, the frame tick a bounded number of blocks for all loads, until the
// movie takes no more (its file is in, or its data was refused) or the file ends.

#include <iterator>
#include <memory>
#include <new>

#include "platform/OsServices.h"
#include "player/LoadRequest.h"
#include "player/LoaderNetwork.h"
#include "player/LoaderTarget.h"
#include "player/MoviePlayer.h"
#include "player/PlayerLoading.h"
#include "player/UrlStream.h"

struct PlayerLoading::LocalLoad {
    LocalLoad() = default;
    ~LocalLoad() { MovieLifeHandle::Release(target); }
    LocalLoad(const LocalLoad&) = delete;
    LocalLoad& operator=(const LocalLoad&) = delete;

    // The movie the data goes to: the loader's once it made one.
    Movie* TargetMovie() const { return loader ? loader->TargetMovie() : target ? target->movie : nullptr; }

    UrlStream stream;
    MovieLifeHandle* target = nullptr;  // counted: the movie may go first
    std::unique_ptr<LoaderTarget> loader;
};

PlayerLoading::PlayerLoading(MoviePlayer& owner) : player(owner), loadInits(owner) {}

PlayerLoading::~PlayerLoading() = default;

bool PlayerLoading::LoadLocalFile(Movie* movie, const Url& url) {
    if (!movie || url.kind != Url::kLocalFile) return false;
    PrepareLoadTarget(movie, true);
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

bool PlayerLoading::LoadLocalFileFor(const Url& url, std::unique_ptr<LoaderTarget> loader) {
    if (!loader) return false;
    std::unique_ptr<LocalLoad> load(new (std::nothrow) LocalLoad);
    if (!load || url.kind != Url::kLocalFile || !load->stream.Open(url.path.Text())) {
        loader->DeliverLoadedData(0, player.GetScriptVersion());
        return false;
    }
    if (std::unique_ptr<PlatformFile> file{PlatformFile::OpenRegularForRead(load->stream.Path())})
        loader->SetExpectedLength(int32_t(std::min<int64_t>(file->Size(), INT32_MAX)));
    load->loader = std::move(loader);
    load->stream.loadStream = load->loader.get();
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
    const bool networkArrived = ServiceNetworkLoads();
    if (localLoads.empty()) return networkArrived;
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
    return localBytesRead != before || networkArrived;
}

PlayerLoading::LocalRead PlayerLoading::ReadLocalBlocks(LocalLoad& load) {
    UrlStream& stream = load.stream;
    const uint32_t epoch = localLoadEpoch;
    for (;;) {
        if (load.loader) {
            if (load.loader->TargetGone()) return LocalRead::kGone;
            if (!load.loader->TakesMoreData() || stream.Finished() || player.IsAbortRequested())
                return LocalRead::kEnded;
        }
        Movie* movie = load.TargetMovie();
        // A movie that went, or waits to be deleted, hears nothing more.
        if (!load.loader && (!movie || !movie->GetScene())) return LocalRead::kGone;
        if (!load.loader && (!movie->TakesMoreData() || stream.Finished() || player.IsAbortRequested()))
            return LocalRead::kEnded;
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
    if (load.loader ? load.loader->Refused() : load.target->movie && load.target->movie->GetStatus() != Movie::kStatusOk)
        stream.Fail();
    if (!stream.Failed()) StreamComplete(stream);
    if (load.loader) {
        if (Movie* movie = load.loader->TargetMovie()) movie->NotifyStreamClosed();
    }
    return StreamClosed(stream);
}

void PlayerLoading::CloseLocalLoads() {
    localLoadEpoch++;
    CloseNetworkLoads();
    std::vector<std::unique_ptr<LocalLoad>> loads;
    loads.swap(localLoads);
}

void PlayerLoading::CloseLocalLoadsInto(const Movie* movie) {
    size_t kept = 0;
    for (std::unique_ptr<LocalLoad>& load : localLoads) {
        if (load->TargetMovie() == movie) {
            load.reset();
            continue;
        }
        localLoads[kept++] = std::move(load);
    }
    localLoads.resize(kept);
}
