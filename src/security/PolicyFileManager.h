#pragma once
// The player's one keeper of cross-domain policy files: the default file of each target
// host, fetched on demand, and the files movies register. A check that needs a policy
// waits on the file that may answer it; when the file has arrived (or failed) the
// waiting checks are decided again. URL files are fetched over HTTP by the manager
// itself (only same-domain redirects are followed) unless a loader takes them; either
// way a file's bytes reach it only through Deliver. Socket files are fetched with the
// policy-file request, at most kMaxSocketFetches at a time, the rest waiting their turn.
// Main thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "security/PolicyFile.h"
#include "security/SecurityCheck.h"

class HttpTransfer;

// Who fetches URL policy files when the manager should not: it is told the URL, and
// answers through PolicyFileManager::Deliver.
class PolicyFileLoader {
public:
    virtual ~PolicyFileLoader() = default;
    // False when the load could not start (the file fails).
    virtual bool LoadPolicyUrl(const std::string& url) = 0;
};

class PolicyFileManager {
public:
    static constexpr int32_t kMaxSocketFetches = 2;

    explicit PolicyFileManager(PolicyFileLoader* loader = nullptr);
    // Who fetches the URL files from now on (null: the manager itself).
    void SetLoader(PolicyFileLoader* policyLoader) { loader = policyLoader; }
    // Frees the files and every check still waiting (their routines are not called).
    ~PolicyFileManager();
    PolicyFileManager(const PolicyFileManager&) = delete;
    PolicyFileManager& operator=(const PolicyFileManager&) = delete;

    // A file a movie names: a network URL of the scheme table or "xmlsocket://host:port"
    // that passes the scheme gate for the movie's sandbox. True when registered now or
    // already known.
    bool LoadPolicyFile(const std::string& url, int32_t sandboxType, bool settingsDomain);
    // The policy decision for a check: allowed or refused at once (the routine is
    // called and the check freed), or kUndecided while it waits on a file (the manager
    // keeps it). A synchronous check never waits.
    int32_t CheckPolicy(std::unique_ptr<SecurityCheck> check);
    // The part of the decision that consults the known files.
    int32_t Request(std::unique_ptr<SecurityCheck> check);
    // Each frame: starts the files not yet requested and moves the fetches on.
    void Service(uint32_t nowMs);
    // A URL file's bytes arrived, or its load failed; found by URL ignoring case.
    void Deliver(const std::string& url, bool ok, const uint8_t* data, size_t length);
    // A synchronous check of kind 1: kAllowed, kRefused or kUndecided.
    int32_t CheckDataAccessByPolicy(int32_t sandboxType, bool settingsDomain, const std::string& requesterUrl,
                                    const std::string& targetUrl);

    // The administrator's legacy domain matching (AdminConfig's tri-state): off refuses,
    // on allows; unset refuses too, as no one can be asked yet.
    void SetLegacyDomainMatching(int32_t setting) { legacyMatching = setting; }
    // No fetches start while the player shuts down.
    void SetShuttingDown() { shuttingDown = true; }

    int32_t SocketFetches() const { return socketFetches; }
    size_t FileCount() const { return files.size(); }
    const PolicyFile* File(size_t index) const { return files[index].get(); }
    // The file of that URL (ignoring case), or null.
    PolicyFile* Find(const std::string& url) const;
    size_t WaitingChecks() const;

private:
    struct UrlFetch;
    PolicyFile* Register(const std::string& url, bool isSocket);
    void Finish(PolicyFile& file, bool ok, const uint8_t* data, size_t length);
    void StartFile(PolicyFile& file, uint32_t nowMs);
    void ServiceFetches(uint32_t nowMs);
    int32_t Complete(std::unique_ptr<SecurityCheck> check, bool allowed);
    int32_t DecideLegacyAccess(std::unique_ptr<SecurityCheck> check);

    PolicyFileLoader* loader;
    std::vector<std::unique_ptr<PolicyFile>> files;
    std::vector<std::unique_ptr<UrlFetch>> fetches;
    int32_t socketFetches = 0;
    int32_t legacyMatching = 0;
    bool shuttingDown = false;
};
