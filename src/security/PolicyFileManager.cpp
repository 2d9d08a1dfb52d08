/*
 * Decides whether content may read from or connect to another host, by consulting policy files
 * fetched on demand. CheckPolicy settles what needs no file and passes the rest to Request, which
 * scans the known files and then answers, queues the check on an unfinished file, or registers the
 * target's default one. Service starts the registered files and moves their transfers on. An ended
 * file passes through Finish, which settles its state and sends its waiting checks through Request
 * again, so one check may wait on several files in turn. Completion routines can therefore run
 * inside Service or Deliver.
 */
#include "security/PolicyFileManager.h"

#include <strings.h>

#include <cassert>
#include <cstring>

#include "platform/HttpTransfer.h"
#include "security/AdminConfig.h"
#include "security/PolicySocket.h"
#include "security/Url.h"
#include "security/UrlPolicy.h"

namespace {

// The tenth redirect is still followed; the eleventh fails the fetch.
constexpr int32_t kMaxPolicyRedirects = 10;

bool StartsWithNoCase(const std::string& text, const char* prefix) {
    return strncasecmp(text.c_str(), prefix, std::strlen(prefix)) == 0;
}

bool IsSocketUrl(const std::string& url) { return StartsWithNoCase(url, "xmlsocket://"); }

bool IsLocalTarget(const std::string& url) {
    Url parsed;
    parsed.SetRelative(url.c_str(), nullptr, false);
    return parsed.kind == Url::kLocalFile;
}

}  // namespace

// A URL file the manager fetches itself.
struct PolicyFileManager::UrlFetch {
    PolicyFile* file = nullptr;
    std::unique_ptr<HttpTransfer> transfer;
    std::string url;
    std::vector<uint8_t> data;
    int32_t status = 0;
    int32_t redirects = 0;

    bool Begin() {
        HttpRequest request;
        request.url = url;
        request.maxBodyBytes = PolicyFile::kMaxUrlFileBytes;
        transfer = HttpTransfer::Start(request);
        return transfer != nullptr;
    }

    // Moves the fetch on; true once it ended, with `ok` telling how.
    bool Step(bool& ok) {
        HttpEvent event;
        while (transfer && transfer->Poll(event)) {
            switch (event.kind) {
                case HttpEvent::kResponse:
                    status = event.status;
                    if (status >= 300 && status <= 399 && !event.location.empty()) {
                        // Only a redirect within the file's own domain is followed: a
                        // file from elsewhere would speak for a host it does not own.
                        if (++redirects > kMaxPolicyRedirects ||
                            !DomainMatch(event.location.c_str(), file->url.c_str(), true)) {
                            ok = false;
                            return true;
                        }
                        // Only the fetch's own URL changes. file->url stays as registered, so
                        // later hops are still compared with the first domain and Deliver can find
                        // the file.
                        url = event.location;
                        data.clear();
                        if (!Begin()) {
                            ok = false;
                            return true;
                        }
                    }
                    break;
                case HttpEvent::kData: data.insert(data.end(), event.data.begin(), event.data.end()); break;
                case HttpEvent::kComplete:
                    // With any other status, such as 404, the body is dropped unparsed.
                    ok = status == 200;
                    return true;
                case HttpEvent::kFailed: ok = false; return true;
            }
        }
        return false;
    }
};

PolicyFileManager::PolicyFileManager(PolicyFileLoader* policyLoader) : loader(policyLoader) {}

PolicyFileManager::~PolicyFileManager() {
    for (auto& file : files)
        for (SecurityCheck* check : file->waiting) delete check;
}

// Whole URLs are compared ignoring case. Both callers of Register look here first, so no two files
// share a URL under this comparison.
PolicyFile* PolicyFileManager::Find(const std::string& url) const {
    for (const auto& file : files)
        if (strcasecmp(file->url.c_str(), url.c_str()) == 0) return file.get();
    return nullptr;
}

size_t PolicyFileManager::WaitingChecks() const {
    size_t count = 0;
    for (const auto& file : files) count += file->waiting.size();
    return count;
}

PolicyFile* PolicyFileManager::Register(const std::string& url, bool isSocket) {
    files.push_back(std::make_unique<PolicyFile>(url, isSocket));
    return files.back().get();
}

bool PolicyFileManager::LoadPolicyFile(const std::string& url, int32_t sandboxType, bool settingsDomain) {
    if (Find(url)) return true;
    std::string host;
    int32_t port = 0;
    const bool socket = ParseSocketUrl(url, host, port);
    if (!socket && !UrlSchemeTable::MatchesAnyPrefixNoCase(url.c_str())) return false;
    Url resolved;
    resolved.SetRelative(url.c_str(), nullptr, false);
    SchemeCheck gate;
    gate.text = url.c_str();
    gate.resolved = &resolved;
    gate.sandboxType = sandboxType;
    gate.settingsDomain = settingsDomain;
    bool ask = false;
    if (CheckUrlScheme(gate, &ask) != kSchemeAllowed) return false;
    Register(url, socket);
    return true;
}

// Ends the check's life: the result is stored, the routine runs, and the check is freed on return,
// so callers must not use it or references into it afterwards.
int32_t PolicyFileManager::Complete(std::unique_ptr<SecurityCheck> check, bool allowed) {
    check->result = allowed ? SecurityCheck::kAllowed : SecurityCheck::kRefused;
    if (check->done) check->done(allowed);
    return check->result;
}

int32_t PolicyFileManager::CheckPolicy(std::unique_ptr<SecurityCheck> check) {
    if (check->settingsDomain || check->sandboxType == kSandboxLocalWithFile ||
        check->sandboxType == kSandboxLocalTrusted)
        return Complete(std::move(check), true);
    const std::string& target = check->targetUrl;
    // The caller resolved the target against its movie: a text still without a scheme
    // names nothing of another domain.
    if (target.find(':') == std::string::npos) return Complete(std::move(check), true);
    const bool localWithNetwork = check->sandboxType == kSandboxLocalWithNetwork;
    const bool networkTarget = UrlSchemeTable::MatchesAnyPrefixNoCase(target.c_str());
    const bool localTarget = !networkTarget && !IsSocketUrl(target) && IsLocalTarget(target);
    if (!networkTarget && !(localTarget && localWithNetwork)) {
        std::string host;
        int32_t port = 0;
        if (!ParseSocketUrl(target, host, port)) return Complete(std::move(check), false);
        check->lowPort = port < PolicyFile::kFirstUserPort;
    }
    if (localWithNetwork) {
        if (localTarget) return Complete(std::move(check), true);
        return Request(std::move(check));
    }
    const bool httpsTarget = StartsWithNoCase(target, "https:");
    const bool httpsRequester = StartsWithNoCase(check->requesterUrl, "https:");
    // Equal hosts are not enough here: plain http content asking for https data of its own host
    // still needs a policy file that admits it.
    if (check->IsExact() && httpsTarget && !httpsRequester) return Request(std::move(check));
    // A low port skips the same-domain shortcut: content connecting to port 80 of its own host
    // still goes to the policy files.
    if (!check->lowPort && SameUrlDomain(check->requesterUrl.c_str(), target.c_str(), check->IsExact()))
        return Complete(std::move(check), true);
    return Request(std::move(check));
}

// Runs afresh each time a file the check waited on has ended, so the facts below are derived again
// from the check itself.
int32_t PolicyFileManager::Request(std::unique_ptr<SecurityCheck> check) {
    const std::string& target = check->targetUrl;
    const bool localWithNetwork = check->sandboxType == kSandboxLocalWithNetwork;
    const std::string domain = localWithNetwork ? "*" : ReduceUrlToDomain(check->requesterUrl.c_str(), true);
    const bool insecure = !StartsWithNoCase(check->requesterUrl, "https:") && StartsWithNoCase(target, "https:");
    std::string socketHost;
    int32_t socketPort = 0;
    const bool socketTarget = ParseSocketUrl(target, socketHost, socketPort);
    // Unlike check->lowPort, this is false for a socketMaster check, which may therefore register
    // its default file even for a low port.
    const bool lowPort = socketTarget && socketPort < PolicyFile::kFirstUserPort && !check->socketMaster;
    const std::string defaultUrl = DefaultPolicyUrl(target, check->socketMaster);

    PolicyFile* pending = nullptr;
    bool defaultCovers = false;
    bool loadedRefused = false;
    // One loaded file that allows settles the check, whatever other files say or however many are
    // unfinished. Failing that, the last unfinished file covering the target is the one to wait
    // on.
    for (const auto& file : files) {
        if (!file->Covers(target)) continue;
        if (strcasecmp(file->url.c_str(), defaultUrl.c_str()) == 0) defaultCovers = true;
        switch (file->state) {
            case PolicyFile::kLoaded: {
                bool match;
                // For a socket target, a file got by URL counts only from kFirstUserPort up, while
                // a socket file is asked about the port itself.
                if (!socketTarget)
                    match = file->RulesMatch(domain, insecure, 0);
                else if (!file->isSocket)
                    match = socketPort >= PolicyFile::kFirstUserPort && file->RulesMatch(domain, insecure, 0);
                else
                    match = file->Allows(domain, false, socketPort);
                if (match) return Complete(std::move(check), true);
                loadedRefused = true;
                break;
            }
            case PolicyFile::kNotRequested:
            case PolicyFile::kRequested: pending = file.get(); break;
            case PolicyFile::kFailed: break;
        }
    }
    // Must come before anything is queued or registered: a synchronous check is freed on return,
    // so no file may hold it. Undecided means that a covering file is unfinished, or that the
    // default file is not among those known to cover the target.
    if (check->synchronous) {
        if (!pending && (defaultCovers || lowPort)) return Complete(std::move(check), false);
        check->result = SecurityCheck::kUndecided;
        return SecurityCheck::kUndecided;
    }
    if (pending) {
        pending->waiting.push_back(check.release());
        return SecurityCheck::kUndecided;
    }
    // No covering file is unfinished at this point. The Find test keeps an ended default file from
    // being registered twice.
    if (!Find(defaultUrl) && !defaultUrl.empty() && !lowPort) {
        PolicyFile* file = Register(defaultUrl, IsSocketUrl(defaultUrl));
        file->waiting.push_back(check.release());
        return SecurityCheck::kUndecided;
    }
    // A loaded file that did not allow is a refusal. The legacy decision is reached only when the
    // covering files all failed or there are none.
    if (loadedRefused || lowPort) return Complete(std::move(check), false);
    return DecideLegacyAccess(std::move(check));
}

// Allows only a kKindLegacy check whose two hosts agree in reduced form, and then only with the
// administrator's setting on.
int32_t PolicyFileManager::DecideLegacyAccess(std::unique_ptr<SecurityCheck> check) {
    if (shuttingDown) return SecurityCheck::kUndecided;
    if (check->sandboxType == kSandboxLocalWithNetwork || check->kind != SecurityCheck::kKindLegacy)
        return Complete(std::move(check), false);
    if (!SameUrlDomain(check->requesterUrl.c_str(), check->targetUrl.c_str(), false))
        return Complete(std::move(check), false);
    return Complete(std::move(check), legacyMatching == kTriSetOn);
}

int32_t PolicyFileManager::CheckDataAccessByPolicy(int32_t sandboxType, bool settingsDomain,
                                                   const std::string& requesterUrl, const std::string& targetUrl) {
    auto check = std::make_unique<SecurityCheck>();
    check->sandboxType = sandboxType;
    check->settingsDomain = settingsDomain;
    check->requesterUrl = requesterUrl;
    check->targetUrl = targetUrl;
    check->kind = SecurityCheck::kKindExact;
    check->synchronous = true;
    return CheckPolicy(std::move(check));
}

void PolicyFileManager::Service(uint32_t nowMs) {
    if (shuttingDown) return;
    // By index: finishing a file may register new ones.
    for (size_t i = 0; i < files.size(); i++)
        if (files[i]->state == PolicyFile::kNotRequested) StartFile(*files[i], nowMs);
    ServiceFetches(nowMs);
}

void PolicyFileManager::StartFile(PolicyFile& file, uint32_t nowMs) {
    if (file.isSocket) {
        // The file stays kNotRequested, so each later Service tries it again until a slot is free.
        if (socketFetches >= kMaxSocketFetches) return;
        // State and slot count change before Start, because Finish asserts the one and gives back
        // the other if the start fails.
        file.state = PolicyFile::kRequested;
        socketFetches++;
        file.socket = std::make_unique<PolicySocket>();
        if (!file.socket->Start(file.host, file.port, nowMs)) Finish(file, false, nullptr, 0);
        return;
    }
    // Set before the loader is called: Deliver drops bytes for a file that is not kRequested, and
    // a loader may answer within the call.
    file.state = PolicyFile::kRequested;
    if (loader) {
        if (!loader->LoadPolicyUrl(file.url)) Finish(file, false, nullptr, 0);
        return;
    }
    auto fetch = std::make_unique<UrlFetch>();
    fetch->file = &file;
    fetch->url = file.url;
    if (!fetch->Begin()) return Finish(file, false, nullptr, 0);
    fetches.push_back(std::move(fetch));
}

void PolicyFileManager::ServiceFetches(uint32_t nowMs) {
    for (size_t i = 0; i < files.size(); i++) {
        PolicyFile& file = *files[i];
        if (!file.socket || file.state != PolicyFile::kRequested || !file.socket->Service(nowMs)) continue;
        // Taken out of the file, the socket lives to the end of this turn, so the document it owns
        // outlasts Finish.
        const std::unique_ptr<PolicySocket> socket = std::move(file.socket);
        Finish(file, !socket->Failed(), socket->Document().data(), socket->Document().size());
    }
    for (size_t i = 0; i < fetches.size();) {
        bool ok = false;
        if (!fetches[i]->Step(ok)) {
            i++;
            continue;
        }
        std::unique_ptr<UrlFetch> fetch = std::move(fetches[i]);
        // Erasing brings the next fetch to index i, so i does not advance. It comes before
        // Deliver, whose completion routines may call back into the manager.
        fetches.erase(fetches.begin() + ptrdiff_t(i));
        // The bytes take the one way in that a loader's would.
        Deliver(fetch->file->url, ok, fetch->data.data(), fetch->data.size());
    }
}

void PolicyFileManager::Deliver(const std::string& url, bool ok, const uint8_t* data, size_t length) {
    PolicyFile* file = Find(url);
    // Late, repeated or unknown answers are ignored, so a file ends only once.
    if (!file || file->isSocket || file->state != PolicyFile::kRequested) return;
    Finish(*file, ok, data, length);
}

void PolicyFileManager::Finish(PolicyFile& file, bool ok, const uint8_t* data, size_t length) {
    assert(file.state == PolicyFile::kRequested);
    // A false ok skips Parse, which is why the failure calls can pass null data. The state must
    // leave kRequested before the checks run again, or Request would queue them on this same file.
    if (!ok || !file.Parse(data, length)) file.state = PolicyFile::kFailed;
    if (file.isSocket) {
        socketFetches--;
        assert(socketFetches >= 0);
    }
    std::deque<SecurityCheck*> waiting;
    // Emptying the file's queue first leaves each pointer with one owner while Request decides the
    // check or queues it elsewhere.
    waiting.swap(file.waiting);
    for (SecurityCheck* check : waiting) Request(std::unique_ptr<SecurityCheck>(check));
}
