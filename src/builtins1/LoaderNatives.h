#pragma once
// The loader natives. 301, the variable loader: 0 load into this, 1 send this's
// variables, 2 send and load the response into another object, 3 decode URL-encoded
// text into this, 4 this's variables URL-encoded (its text form). 112, the clip loader:
// 0 the constructor, 100 load into a clip or level, 101 a clip's progress, 102 unload.
// 15, the URL permission probe: answers through "onResolveSuccess" or
// "onResolveFailure". 2341, keyed loopback connections: 1 close, 5 open, 19 exchange.

struct NativeCall;

constexpr unsigned kNativeUrlPermission = 15;
constexpr unsigned kNativeClipLoader = 112;
constexpr unsigned kNativeVariableLoader = 301;
constexpr unsigned kNativeKeyedConnections = 2341;

void VariableLoaderDispatcher(NativeCall& call);
void ClipLoaderDispatcher(NativeCall& call);
void UrlPermissionDispatcher(NativeCall& call);
void KeyedConnectionDispatcher(NativeCall& call);
