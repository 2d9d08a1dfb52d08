#pragma once
// One load over the network: its stream and the target its bytes go to.

#include <memory>
#include <string>

#include "player/LoaderTarget.h"
#include "player/PlayerLoading.h"
#include "player/UrlStream.h"

struct PlayerLoading::NetworkLoad {
    UrlStream stream;
    std::unique_ptr<LoaderTarget> loader;
    SecurityContext* context = nullptr;  // the requester's (not owned)
    bool dataLoad = false;
    std::string firstUrl;  // its query goes on a redirect's URL without one
};
