/*
 * Works out the movie's origin URL, asks a security context table for the context that URL gets,
 * and prints its sandbox with the trust answer and trust folder. The globals are acquired before
 * the environment and table are built on them.
 */
#include "InspectSecurity.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "movie/Movie.h"
#include "security/CoreGlobals.h"
#include "security/SecurityContextTable.h"
#include "security/SecurityEnvironment.h"
#include "security/Url.h"
#include "security/UrlPolicy.h"

void PrintSecurity(const Movie& movie, const char* path, const char* fromUrl) {
    std::string url;
    if (fromUrl) {
        url = fromUrl;
    } else {
        char absolute[PATH_MAX];
        url = std::string("file://") + (realpath(path, absolute) ? absolute : path);
    }
    CoreGlobals globals;
    globals.Acquire();
    SecurityEnvironment environment(&globals);
    SecurityContextTable table(environment);
    Url origin;
    origin.SetRelative(url.c_str(), nullptr, false);
    bool asksNetwork = (movie.GetAttributes() & Movie::kAttributeNetworkAccess) != 0;
    // The movie's network attribute matters only for a local file; other origins make the local
    // request.
    int32_t request = origin.kind == Url::kLocalFile && asksNetwork ? SecurityContextTable::kRequestNetwork
                                                                      : SecurityContextTable::kRequestLocal;
    SecurityContext* context =
        table.FindOrCreateWithVersion(url.c_str(), movie.GetVersion(), movie.IsSecondEngineMovie(), request);
    std::printf("origin: %s\n", url.c_str());
    std::printf("sandbox: %s\n", context ? SandboxTypeName(context->GetSandboxType()) : "none");
    std::printf("trusted: %s\n",
                globals.IsTrustedLocalPath(url.c_str()) == CoreGlobals::kTrustedLocalPath ? "yes" : "no");
    std::printf("trust-folder: %s\n", globals.TrustFolder().c_str());
    globals.Release();
}
