#pragma once
// Sets the TZ of the C library for its life and puts back what was there, so that local
// times do not depend on the machine running the tests.

#include <cstdlib>
#include <ctime>
#include <string>
#include <sys/stat.h>

class PinnedTimeZone {
public:
    explicit PinnedTimeZone(const char* zone) {
        const char* old = std::getenv("TZ");
        hadZone = old != nullptr;
        if (old) previous = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~PinnedTimeZone() {
        if (hadZone)
            setenv("TZ", previous.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    PinnedTimeZone(const PinnedTimeZone&) = delete;
    PinnedTimeZone& operator=(const PinnedTimeZone&) = delete;

    // The zone database's name when the machine has the database, else the same rule as a
    // TZ string (which has no history before its rule).
    static const char* Zone(const char* name, const char* rule) {
        struct stat s;
        return stat((std::string("/usr/share/zoneinfo/") + name).c_str(), &s) == 0 ? name : rule;
    }

private:
    bool hadZone = false;
    std::string previous;
};

// Central Europe, with daylight saving from the last Sunday of March to the last of
// October: as a rule for every year, and as the database's zone with its history.
constexpr const char* kCentralEuropeRule = "CET-1CEST,M3.5.0,M10.5.0/3";
inline const char* BerlinZone() { return PinnedTimeZone::Zone("Europe/Berlin", kCentralEuropeRule); }
// Nine hours east of UTC, with no daylight saving and no history.
constexpr const char* kJapanRule = "JST-9";
// Five and a half hours east of UTC, no daylight saving.
constexpr const char* kIndiaRule = "IST-5:30";
