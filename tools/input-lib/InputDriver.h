#pragma once
// Hands timed input events to a headless player as its window would: stage pixels
// become window pixels through the player's view, window key codes become key records
// through the window program's key translation, each event through the player's own
// input entry. The window has the focus from the first event on.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "input-lib/InputScript.h"

class HeadlessMoviePlayer;

class InputDriver {
public:
    // `events` in frame order, as ParseInputScript gives them.
    InputDriver(HeadlessMoviePlayer& player, std::vector<InputEvent> events);

    // Delivers, in order, the events of every frame up to `frame` not delivered yet.
    void DeliverThrough(int32_t frame);
    // Delivers one event now.
    void Deliver(const InputEvent& event);

    // Window pixels of a stage pixel, through the player's view now.
    int32_t WindowX(int32_t stageX) const;
    int32_t WindowY(int32_t stageY) const;

private:
    void DeliverKey(const InputEvent& event);
    void DeliverText(const std::string& text);
    // The window gains or loses the keyboard focus.
    void SetFocus(bool focused);

    HeadlessMoviePlayer& player;
    std::vector<InputEvent> events;
    size_t next = 0;
    // Where the pointer is, in stage pixels: the events without a position happen there.
    int32_t pointerX = 0;
    int32_t pointerY = 0;
};
