#pragma once
// Native 12, System.security: 0 allowDomain and 1 allowInsecureDomain (grants of the
// calling movie's context; true when one was made), 2 loadPolicyFile's entry (true when
// a text was given), 3 and 4 for the settings page only (its dialogs, and a URL escaped
// for it), 5 sandboxType (the running movie's sandbox as text).

struct NativeCall;

constexpr unsigned kNativeSecurity = 12;

void SecurityDispatcher(NativeCall& call);
