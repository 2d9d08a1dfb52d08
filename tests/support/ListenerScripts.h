#pragma once
// Script pieces for tests of input dispatch: a listener object that traces what it hears,
// and a clip-action record that traces a text.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "asm-lib/ActionAssembler.h"
#include "asm-lib/MovieWriter.h"

// Action source: _global[name] becomes an object whose broadcastMessage traces
// "name.event", followed by its two other arguments when withArguments is set.
inline std::string ListenerSource(const std::string& name, bool withArguments = false) {
    std::string body = "Push \"" + name + ".\" \"e\"\nGetVariable\nAdd\n";
    if (withArguments)
        body += "Push \" \"\nAdd\nPush \"a\"\nGetVariable\nAdd\nPush \" \"\nAdd\nPush \"b\"\nGetVariable\nAdd\n";
    return "Push \"_global\"\nGetVariable\nPush \"" + name + "\" 0\nMakeObject\nSetMember\n"
           "Push \"_global\"\nGetVariable\nPush \"" + name + "\"\nGetMember\nPush \"broadcastMessage\"\n"
           "DefineFunction (e, a, b) {\n" + body + "Trace\n}\nSetMember\n";
}

// A clip-action record for the events that traces the text.
inline ClipActionRecord TraceRecord(uint32_t events, const std::string& text) {
    return {events, 0, ActionAssembler::AssembleOrDie("Push \"" + text + "\"\nTrace")};
}

// Defines sprite 1 (a grey square of 1000 twips, shape 2) and places it as "c" at depth
// 1, moved by (x, y) twips, with a record a pair that traces "c." and the text for its
// events.
inline MovieWriter& PlaceTracingClip(MovieWriter& w, int version, int32_t x, int32_t y,
                                     const std::vector<std::pair<uint32_t, std::string>>& traced) {
    MovieWriter square(version);
    square.PlaceObject(2, 1, Matrix()).ShowFrame();
    w.RectangleShape(2, Rect::Of(0, 1000, 0, 1000), 0x80, 0x80, 0x80).DefineSprite(1, square);
    PlaceRecord c;
    c.flags = 0x2 | 0x4 | 0x20 | 0x80;
    c.id = 1;
    c.name = "c";
    c.matrix = Matrix::Fixed(0x10000, 0, 0, 0x10000, x, y);
    std::vector<ClipActionRecord> records;
    for (const auto& [events, text] : traced) records.push_back(TraceRecord(events, "c." + text));
    c.clipActions = MovieWriter::ClipActionData(version, records);
    return w.Place(c);
}
