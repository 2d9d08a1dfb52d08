/*
 * A completion holds a counted reference to its link, so the link outlives the finished channel
 * even if the script object is collected before the tick delivers.
 */
#include "player/PlayerSoundObject.h"

#include <new>

#include "player/FinishedSound.h"
#include "player/MoviePlayer.h"
#include "player/ScriptRuntime.h"

namespace {

class SoundCompletion final : public FinishedSound {
public:
    explicit SoundCompletion(SoundObjectLink* link) : link(link) { link->AddRef(); }
    ~SoundCompletion() override { link->Release(); }

    void Deliver(MoviePlayer& player) override {
        ActionObject* object = link->Object();
        if (object) CallSoundHandler(player, object, "onSoundComplete");  // else collected meanwhile
    }

private:
    SoundObjectLink* link;
};

}  // namespace

void CallSoundHandler(MoviePlayer& player, ActionObject* object, const char* name) {
    // Taken before the call, so that anything the handler leaves above this depth is cut off
    // afterwards.
    const uint32_t depth = player.actionStack.Count();
    if (player.script.CallNamedMethod(object, name, 0)) player.RunActions(1);
    player.TruncateStack(depth);
}

void SoundObjectLink::Release() {
    // Acquire-release lets the last releaser see the other threads' writes before it deletes.
    if (references.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

FinishedSound* SoundObjectLink::NewCompletion() { return new (std::nothrow) SoundCompletion(this); }
