#pragma once
// The default ANSI code page of the user's locale, which texts of encoding id 5 are
// read in, and the hook that gives it to the foundation's conversions.

#include <cstdint>
#include <string>

// The code page of the user's locale (the platform's decimal text), 0 when it cannot be
// read.
uint32_t LocaleAnsiCodePage();
// The same for a named locale.
uint32_t LocaleAnsiCodePageOf(const std::string& localeName);
// Makes the foundation's locale conversions follow LocaleAnsiCodePage; where it gives 0
// or a code page the conversions do not know, they keep the system code page.
void InstallLocaleCodePage();
