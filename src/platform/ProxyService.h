#pragma once
// Which proxy a transfer goes through. The settings come from the environment, read
// once when the service is made, in the way the transfer library reads them: "http_proxy"
// (lower case only) for http, "https_proxy" or "HTTPS_PROXY" for https, then "all_proxy"
// or "ALL_PROXY"; "no_proxy" or "NO_PROXY" lists the hosts reached directly ("*" for
// all; a name covers its subdomains). Loopback hosts are always reached directly.

#include <functional>
#include <string>
#include <vector>

class ProxyService {
public:
    // Answers an environment variable, null when unset.
    using Lookup = std::function<const char*(const char*)>;

    ProxyService();  // the process environment
    explicit ProxyService(const Lookup& lookup);

    // The proxy for a URL ("host:port" or a URL, as the variable gave it); empty for a
    // direct connection.
    std::string ProxyFor(const std::string& url) const;

    // The service of a process that has no core globals; made on first use.
    static const ProxyService& ProcessDefault();

    // The host of a URL in lower case, without brackets or port; empty when none.
    static std::string HostOf(const std::string& url);
    static bool IsLoopbackHost(const std::string& host);

private:
    bool Bypassed(const std::string& host) const;

    std::string httpProxy;
    std::string httpsProxy;
    std::string allProxy;
    bool bypassAll = false;
    std::vector<std::string> bypassHosts;
};
