// Loads over the network for the loaders: a URL stream per load, fetched by its worker
// and polled at the tick on the main thread; its response, redirects, body blocks and end
// go to the load's target. A redirect is followed only when the requester may reach the
// new URL; a failed stream (a 404 among them) fails the load, which then replaces nothing.

#include <memory>
#include <new>
#include <string>
#include <strings.h>

#include "foundation/TextHelpers.h"
#include "movie/Movie.h"
#include "player/LoadRequest.h"
#include "player/LoaderNetwork.h"
#include "player/LoaderTarget.h"
#include "player/MoviePlayer.h"
#include "player/PlayerLoading.h"
#include "player/UrlStream.h"

namespace {

// Time limits of a loader's transfer: connecting, and a transfer that stops moving.
constexpr int32_t kConnectLimitMs = 20000;
constexpr int32_t kStallLimitMs = 30000;

// The query of the first URL goes on a redirect's URL without one.
std::string KeepQuery(const std::string& first, std::string next) {
    const size_t query = first.find('?');
    if (query != std::string::npos && next.find('?') == std::string::npos) next += first.substr(query);
    return next;
}

}  // namespace

bool PlayerLoading::StartNetworkLoad(const std::string& url, std::unique_ptr<LoaderTarget> loader,
                                     const LoadRequest* request) {
    std::unique_ptr<NetworkLoad> load(new (std::nothrow) NetworkLoad);
    if (!load) {
        loader->DeliverLoadedData(0, player.GetScriptVersion());
        return false;
    }
    UrlStream& stream = load->stream;
    stream.SetTimeLimits(kConnectLimitMs, kStallLimitMs);
    if (request) {
        const LoadRequest::Fields& f = request->fields;
        load->context = f.context;
        load->dataLoad = (f.flags & LoadRequest::kDataLoad) != 0;
        // A post: its body, and the header block's content type and lines.
        if ((f.flags & LoadRequest::kMethodPost) && request->PostData()) {
            const uint8_t* body = request->PostData();
            stream.SetPostData(std::vector<uint8_t>(body, body + request->PostLength()));
            const std::string block = request->Headers() ? request->Headers() : "";
            size_t at = 0;
            for (bool first = true; at <= block.size(); first = false) {
                const size_t end = std::min(block.find("\r\n", at), block.size());
                const std::string line = block.substr(at, end - at);
                if (first && !line.empty()) stream.AddHeader("Content-Type: " + line);
                if (!first && !line.empty()) stream.AddHeader(line);
                at = end + 2;
            }
        }
    }
    load->firstUrl = url;
    if (!stream.Open(url)) {
        loader->DeliverLoadedData(0, player.GetScriptVersion());
        return false;
    }
    if (load->dataLoad) stream.SetReadLimit(UrlStream::kMaxTextBytes);
    load->loader = std::move(loader);
    stream.loadStream = load->loader.get();
    networkLoads.push_back(std::move(load));
    return true;
}

bool PlayerLoading::FollowsRedirect(NetworkLoad& load, const std::string& target) {
    // Script and data URLs are never loaded.
    if (MatchPrefixNoCase(target.c_str(), "javascript:") || MatchPrefixNoCase(target.c_str(), "data:")) return false;
    const std::string next = KeepQuery(load.firstUrl, target);
    if (load.context && !player.CheckNavigationUrl(next.c_str(), load.context,
                                                   load.dataLoad ? PlayerHost::kNavigateForData
                                                                 : PlayerHost::kNavigateOther))
        return false;
    return load.stream.FollowRedirect(next);
}

// Polls one load until it has nothing new; false once it ended.
bool PlayerLoading::PollNetworkLoad(NetworkLoad& load) {
    UrlStream& stream = load.stream;
    LoaderTarget& loader = *load.loader;
    for (;;) {
        switch (stream.Poll()) {
        case UrlStream::Event::kNothing: return true;
        case UrlStream::Event::kResponse:
            loader.SetHttpStatus(stream.HttpStatus());
            if (stream.ExpectedLength() >= 0 && stream.ExpectedLength() <= INT32_MAX)
                loader.SetExpectedLength(int32_t(stream.ExpectedLength()));
            break;
        case UrlStream::Event::kRedirect:
            if (!FollowsRedirect(load, stream.RedirectUrl())) {
                stream.Fail();
                loader.DeliverLoadedData(0, player.GetScriptVersion());
                return false;
            }
            break;
        case UrlStream::Event::kData:
            networkBytesRead += stream.BlockLength();
            loader.ProcessData(stream.Block(), stream.BlockLength());
            if (loader.Refused() || loader.TargetGone()) {
                stream.Fail();
                loader.DeliverLoadedData(0, player.GetScriptVersion());
                return false;
            }
            break;
        case UrlStream::Event::kComplete:
            StreamComplete(stream);
            if (Movie* movie = loader.TargetMovie()) movie->NotifyStreamClosed();
            // A held load outlives its stream until its check answers.
            if (loader.Holding() && !loader.Finished()) {
                stream.loadStream = nullptr;
                heldLoaders.push_back(std::move(load.loader));
            }
            return false;
        case UrlStream::Event::kFailed:
            loader.SetHttpStatus(stream.HttpStatus());
            stream.done = true;
            loader.DeliverLoadedData(0, player.GetScriptVersion());
            return false;
        }
    }
}

bool PlayerLoading::ServiceNetworkLoads() {
    if (networkLoads.empty()) return false;
    const int64_t before = networkBytesRead;
    // Taken whole: loads started by the events join behind those that go on.
    std::vector<std::unique_ptr<NetworkLoad>> loads;
    loads.swap(networkLoads);
    std::vector<std::unique_ptr<NetworkLoad>> kept;
    const uint32_t epoch = localLoadEpoch;
    for (std::unique_ptr<NetworkLoad>& load : loads) {
        if (localLoadEpoch != epoch) break;  // a reset ended them all
        if (PollNetworkLoad(*load)) kept.push_back(std::move(load));
    }
    if (localLoadEpoch == epoch) {
        for (std::unique_ptr<NetworkLoad>& load : networkLoads) kept.push_back(std::move(load));
        networkLoads.swap(kept);
    }
    return networkBytesRead != before;
}

void PlayerLoading::CloseNetworkLoads() {
    std::vector<std::unique_ptr<NetworkLoad>> loads;
    loads.swap(networkLoads);
    std::vector<std::unique_ptr<LoaderTarget>> held;
    held.swap(heldLoaders);
}
