#pragma once
// Native 14, the host-call bridge: 0 announces to the host that scripts may call it
// (once per player), 1 the host's object id (null), 2 registers a callback (name,
// function), 3 and 4 call the host (null without one), 5 and 6 escape and unescape XML
// text, 7 quotes text for a script string, 100 answers false.

struct NativeCall;

constexpr unsigned kNativeHostCalls = 14;

void HostCallDispatcher(NativeCall& call);
