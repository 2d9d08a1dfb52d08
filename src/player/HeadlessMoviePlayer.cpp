/*
 * Stands in for the window side of the player by storing timer periods and recording requests, so
 * time passes only when a caller runs it.
 */
#include "player/HeadlessMoviePlayer.h"

#include "movie/Definition.h"
#include "system/Clock.h"

void RecordedSounds::StartButtonSound(Definition& sound, const SoundInfo&, int32_t) { buttonSounds.push_back(sound.id); }

int HeadlessMoviePlayer::StartFrameTimer(uint32_t frameMs, uint32_t caretMs) {
    timerPeriod = frameMs;
    caretPeriod = caretMs;
    timerStarts++;
    return 1;
}

int HeadlessMoviePlayer::StopFrameTimer() {
    timerPeriod = 0;
    return 1;
}

void HeadlessMoviePlayer::RunFor(TestPlayerClock& clock, uint32_t milliseconds) {
    // The period is read again on each round, so a tick that stops the timer ends the run. With a
    // period of 40 and 100 milliseconds, it ticks at 40 and 80; the remaining 20 are not carried
    // over.
    for (uint32_t passed = 0; timerPeriod && passed + timerPeriod <= milliseconds; passed += timerPeriod) {
        clock.Advance(timerPeriod);
        timing.Tick(true);
    }
}

void HeadlessMoviePlayer::RightClick(int32_t x, int32_t y) {
    contextMenus.push_back("context menu at " + std::to_string(x) + " " + std::to_string(y));
    input.SetCursorVisible(true);
    contextMenuItems.push_back(DescribeContextMenu(contextMenu.BuildContextMenu(false, x, y)));
    contextMenu.Clear();
}

void HeadlessMoviePlayer::SetPlatformFullScreen(bool on) {
    if (fullScreen == on) return;
    fullScreen = on;
    fullScreenSwitches++;
    view.UpdateViewScale(2);
    BroadcastFullScreen(on);
}
