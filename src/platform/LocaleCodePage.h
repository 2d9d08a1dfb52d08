#pragma once
// The user's locale as the environment names it, and the default ANSI code page that
// goes with a locale, as the system would answer it: decimal text.

#include <string>

// LC_ALL, else LC_CTYPE, else LANG: the first that is set and not empty; empty when
// none is.
std::string UserLocaleName();
// The default ANSI code page of a locale name such as "ja_JP.UTF-8" or "sr_RS@latin"
// (language, territory, code set and modifier), as decimal text: by language and, for
// Chinese, territory; "C" and "POSIX" are Western. Empty for an empty name.
std::string LocaleDefaultAnsiCodePageText(const std::string& localeName);
