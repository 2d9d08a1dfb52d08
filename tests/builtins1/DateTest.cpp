// The Date class through scripts, with the time zone pinned: text forms and offsets, the
// getters and setters in local time and UTC, the constructor's forms, Date.UTC and the
// rules that change with the movie's version.

#include <gtest/gtest.h>

#include "player/ActionObject.h"
#include "player/NativeFixture.h"
#include "player/GlobalObject.h"
#include "player/PropertyEntry.h"
#include "player/ValueStack.h"
#include "support/PinnedTimeZone.h"
#include "support/ScriptCases.h"
#include "system/Clock.h"

namespace {

// r1 = new Date(...), the arguments pushed last first and then their count.
#define NEW_DATE(args) "Push " args " \"Date\"\nNewObject\nStoreRegister r1\nPop\n"
// Traces r1.method(...).
#define CALL(args, method) "Push " args " r1 \"" method "\"\nCallMethod\nTrace\n"
// Calls r1.method(...) and drops the result.
#define DO(args, method) "Push " args " r1 \"" method "\"\nCallMethod\nPop\n"
// r1[name] = VLnative(103, index).
#define METHOD(name, index) "Push r1 \"" name "\" " index " 103 2 \"VLnative\"\nCallFunction\nSetMember\n"
// Traces Date.UTC(...).
#define UTC(args) "Push " args " \"Date\"\nGetVariable\nPush \"UTC\"\nCallMethod\nTrace\n"

// Checks scripted dates by running small assembled action programs and comparing the lines they
// trace with the expected ones. The date under test stays in r1, so a case builds it first and
// then chains getters and setters on it; a later setter starts from the time the earlier one left.
// The results depend on the local zone, so the zone is pinned before a script runs, by the fixture
// for the tables and inside the loop for the list of zones. The last tests swap the player's clock
// and look at the class's members without a script.
class BerlinTest : public ScriptCaseTest {
    // A member, so the zone is set when gtest builds the fixture and lasts until that test's
    // fixture is destroyed. The script in the test body therefore runs wholly inside it.
    PinnedTimeZone pinned{BerlinZone()};
};
// The same arrangement for a zone east of UTC without a summer change, so its offset is nine hours
// in January and July alike.
class JapanTest : public ScriptCaseTest {
    PinnedTimeZone pinned{kJapanRule};
};

// Rows hold a name, a script, the expected traces and, where it matters, the movie's version.
// Arguments read backwards: "1 0 2007 3" is new Date(2007, 0, 1). That is midnight at GMT+0100,
// one hour before UTC midnight: 1167609600000 - 3600000 = 1167606000000. In NegativeTimeWithinDay
// the time is -1, on 31 December 1969, so setUTCDate(31) keeps the day. Version 8 adds the time of
// day 86399999 to -86400000 and gets -1; version 7 adds the remainder -1 and gets -86400001.
const TraceCase kBerlinCases[] = {
    // new Date(2007, 0, 1) and new Date(2007, 0)
    {"NewYearText", NEW_DATE("1 0 2007 3") CALL("0", "toString"), {"Mon Jan 1 00:00:00 GMT+0100 2007"}},
    {"YearAndMonthForm", NEW_DATE("0 2007 2") CALL("0", "getTime") CALL("0", "getTimezoneOffset"),
     {"1167606000000", "-60"}},
    {"SummerIsTwoHoursAhead",
     NEW_DATE("1 6 2007 3") CALL("0", "toString") CALL("0", "getTime") CALL("0", "getTimezoneOffset"),
     {"Sun Jul 1 00:00:00 GMT+0200 2007", "1183240800000", "-120"}},
    {"AllComponents", NEW_DATE("400 30 20 5 31 11 2007 7") CALL("0", "toString") CALL("0", "getMilliseconds"),
     {"Mon Dec 31 05:20:30 GMT+0100 2007", "400"}},
    {"TwoDigitYears", NEW_DATE("31 11 99 3") CALL("0", "getFullYear") CALL("0", "getMonth") CALL("0", "getDate"),
     {"1999", "11", "31"}},
    {"NegativeYearGets1900", NEW_DATE("0 -1 2") CALL("0", "getFullYear"), {"1899"}},
    {"LocalAndUtcGetters",
     NEW_DATE("1.1676096e12 1") CALL("0", "getHours") CALL("0", "getUTCHours") CALL("0", "getDay")
         CALL("0", "getUTCDay") CALL("0", "getUTCFullYear") CALL("0", "getYear") CALL("0", "getUTCYear")
             CALL("0", "getUTCMonth") CALL("0", "getUTCDate") CALL("0", "valueOf"),
     {"1", "0", "1", "1", "2007", "107", "107", "0", "1", "1167609600000"}},
    {"UtcGettersBefore1970",
     NEW_DATE("-1 1") CALL("0", "getUTCFullYear") CALL("0", "getUTCMonth") CALL("0", "getUTCDate")
         CALL("0", "getUTCDay") CALL("0", "getUTCHours") CALL("0", "getUTCMinutes") CALL("0", "getUTCSeconds")
             CALL("0", "getUTCMilliseconds"),
     {"1969", "11", "31", "3", "23", "59", "59", "999"}},
    {"InvalidDate", NEW_DATE("nan 1") CALL("0", "getHours") CALL("0", "getUTCDate") CALL("0", "toString"),
     {"NaN", "NaN", "Invalid Date"}},
    {"InfiniteTimeIsKeptButInvalid", NEW_DATE("inf 1") CALL("0", "getTime") CALL("0", "getFullYear") CALL("0", "toString"),
     {"Infinity", "NaN", "Invalid Date"}},
    // The player's clock (the test clock stands at 1000 ms) is the current time.
    {"NowIsTheClock",
     NEW_DATE("0") CALL("0", "getTime") "Push 0 \"Date\"\nCallFunction\nTrace\nPush 0 2007 2 \"Date\"\nCallFunction\nTrace\n",
     {"1000", "Thu Jan 1 01:00:01 GMT+0100 1970", "Thu Jan 1 01:00:01 GMT+0100 1970"}},
    {"DateUtcNeedsTwoArguments", UTC("2007 1") UTC("0 2007 2") UTC("0 99 2") UTC("25 1 0 2007 4"),
     {"undefined", "1167609600000", "915148800000", "1167699600000"}},
    {"DateUtcIsNotClipped",
     "Push 0 300000 2 \"Date\"\nGetVariable\nPush \"UTC\"\nCallMethod\nPush 8.64e15\nGreater\nTrace\n", {"true"}},

    // Setters: missing optional arguments keep the current components.
    {"SetMinutesKeepsSecondsAndMilliseconds",
     NEW_DATE("400 30 20 5 1 0 2007 7") DO("10 1", "setMinutes") CALL("0", "getHours") CALL("0", "getMinutes")
         CALL("0", "getSeconds") CALL("0", "getMilliseconds"),
     {"5", "10", "30", "400"}},
    {"SetMinutesWithNaNInvalidates", NEW_DATE("1 0 2007 3") CALL("nan 10 2", "setMinutes") CALL("0", "toString"),
     {"NaN", "Invalid Date"}},
    {"SetterWithoutArgumentsInvalidates", NEW_DATE("1 0 2007 3") CALL("0", "setDate"), {"NaN"}},
    {"ArgumentsStopAtTheFirstUndefined",
     NEW_DATE("30 20 0 1 0 2007 6") DO("7 undefined 5 3", "setHours") CALL("0", "getHours") CALL("0", "getMinutes")
         CALL("0", "getSeconds"),
     {"5", "20", "30"}},
    {"SetterAnswersTheNewTime", NEW_DATE("1 0 2007 3") CALL("2 1", "setDate"), {"1167692400000"}},
    {"MinutesOverflowIntoHours", NEW_DATE("20 5 1 0 2007 5") DO("125 1", "setMinutes") CALL("0", "getHours")
                                     CALL("0", "getMinutes"),
     {"7", "5"}},
    {"DateZeroIsTheLastDayBefore", NEW_DATE("15 2 2007 3") DO("0 1", "setDate") CALL("0", "getMonth") CALL("0", "getDate"),
     {"1", "28"}},
    {"MonthTwelveIsNextJanuary", NEW_DATE("15 0 2007 3") DO("12 1", "setMonth") CALL("0", "getFullYear")
                                     CALL("0", "getMonth"),
     {"2008", "0"}},
    {"MonthMinusOneIsLastDecember", NEW_DATE("15 0 2007 3") DO("-1 1", "setMonth") CALL("0", "getFullYear")
                                        CALL("0", "getMonth"),
     {"2006", "11"}},
    {"NaNMonthIsJanuary", NEW_DATE("15 6 2007 3") DO("nan 1", "setMonth") CALL("0", "getMonth"), {"0"}},
    {"NegativeHoursGoBackADay",
     NEW_DATE("1 0 2007 3") DO("-1 1", "setHours") CALL("0", "getFullYear") CALL("0", "getDate") CALL("0", "getHours"),
     {"2006", "31", "23"}},
    {"NegativeMilliseconds", NEW_DATE("1 0 2007 3") DO("-1 1", "setMilliseconds") CALL("0", "getFullYear")
                                 CALL("0", "getMilliseconds"),
     {"2006", "999"}},
    {"UtcSetterIgnoresTheZone", NEW_DATE("0 1") CALL("48 1", "setUTCHours") CALL("0", "getUTCDate"),
     {"172800000", "3"}},
    // Local times the spring change skips, and those the autumn change repeats.
    {"SkippedHourOfSpring", NEW_DATE("30 2 25 2 2007 5") CALL("0", "getHours") CALL("0", "getTimezoneOffset"),
     {"1", "-60"}},
    {"RepeatedHourOfAutumn", NEW_DATE("30 2 28 9 2007 5") CALL("0", "getHours") CALL("0", "getTimezoneOffset"),
     {"2", "-60"}},
    {"LocalHourKeptAcrossTheSpringChange",
     NEW_DATE("12 24 2 2007 4") DO("26 1", "setDate") CALL("0", "getHours") CALL("0", "getTimezoneOffset"),
     {"12", "-120"}},
    {"SetFullYearOnAnInvalidDateStartsFrom1970", NEW_DATE("nan 1") CALL("2007 1", "setFullYear"), {"1167606000000"}},
    {"SetFullYearWithMonthAndDate", NEW_DATE("1 0 2007 3") DO("4 6 2008 3", "setFullYear") CALL("0", "toString"),
     {"Fri Jul 4 00:00:00 GMT+0200 2008"}},
    {"SetYearAddsOnlyToTwoDigitYears",
     NEW_DATE("1 0 2007 3") DO("99 1", "setYear") CALL("0", "getFullYear") DO("100 1", "setYear")
         CALL("0", "getFullYear") DO("-1 1", "setYear") CALL("0", "getFullYear"),
     {"1999", "100", "-1"}},
    {"SetTimeClips",
     NEW_DATE("0 1") CALL("1.7 1", "setTime") CALL("8.640000000000001e15 1", "setTime") CALL("-1.7 1", "setTime"),
     {"1", "NaN", "-1"}},

    // setMonth(1) on 31 January: from version 7 the day stays within February.
    {"SetMonthKeepsTheDayInTheMonth", NEW_DATE("31 0 2007 3") DO("1 1", "setMonth") CALL("0", "getMonth")
                                          CALL("0", "getDate"),
     {"1", "28"}},
    {"SetMonthKeepsTheDayInTheMonthVersion7",
     NEW_DATE("31 0 2008 3") DO("1 1", "setMonth") CALL("0", "getMonth") CALL("0", "getDate"), {"1", "29"}, 7},
    {"SetMonthRunsIntoMarchVersion6", NEW_DATE("31 0 2007 3") DO("1 1", "setMonth") CALL("0", "getMonth")
                                          CALL("0", "getDate"),
     {"2", "3"}, 6},
    {"SetMonthWithADateIsNotLimited", NEW_DATE("1 0 2007 3") DO("31 1 2", "setMonth") CALL("0", "getMonth")
                                          CALL("0", "getDate"),
     {"2", "3"}},
    {"SetUtcMonthKeepsTheDayInTheMonth",
     "Push 31 0 2007 3 \"Date\"\nGetVariable\nPush \"UTC\"\nCallMethod\n" NEW_DATE("1") CALL("0", "getTime")
         DO("1 1", "setUTCMonth") CALL("0", "getUTCMonth") CALL("0", "getUTCDate"),
     {"1170201600000", "1", "28"}},

    // A negative time within its day: version 7 keeps the negative remainder.
    {"NegativeTimeWithinDayVersion7", NEW_DATE("-1 1") CALL("31 1", "setUTCDate"), {"-86400001"}, 7},
    {"NegativeTimeWithinDayVersion8", NEW_DATE("-1 1") CALL("31 1", "setUTCDate"), {"-1"}, 8},

    // Hours round at the hour's edge; minutes do not.
    {"HoursRoundHalfAMillisecondUp",
     NEW_DATE("3599999.5 1") CALL("0", "getUTCHours") CALL("0", "getUTCMinutes") CALL("0", "getUTCMilliseconds"),
     {"1", "59", "999.5"}},

    // Members on anything but a date do nothing.
    {"MembersNeedADate",
     NEW_DATE("0 2007 2") "Push 0\nMakeObject\nStoreRegister r2\nPop\nPush r2 \"f\" r1 \"getTime\"\nGetMember\n"
                          "SetMember\nPush 0 r2 \"f\"\nCallMethod\nTrace\n",
     {"undefined"}},
    // Indexes without a method store the clipped value; the UTC index of toString does nothing.
    {"UnusedIndexesClip",
     NEW_DATE("1.5 1") METHOD("g", "147") CALL("0", "g") CALL("0", "getTime") METHOD("f", "144") CALL("0", "f")
         NEW_DATE("1.5 1") METHOD("f", "50") CALL("0", "f") NEW_DATE("1.5 1") METHOD("f", "200") CALL("0", "f"),
     {"undefined", "1.5", "1", "1", "1"}},
    // 02:30 local of the repeated hour: its first (00:30 UTC) goes to its second.
    {"UnusedLocalIndexesRoundTrip",
     NEW_DATE("1.1935314e12 1") METHOD("f", "178") CALL("0", "f") METHOD("f", "50") CALL("0", "f"),
     {"1193531400000", "1193535000000"}},
};
// The table holds only with this fixture, because its texts, offsets and local times are Berlin's.
// On JapanTest the first row would read GMT+0900.
QVX_SCRIPT_CASES_ON(BerlinDates, BerlinTest, kBerlinCases);

// Local midnight lies nine hours before UTC midnight: 1167609600000 - 32400000 = 1167577200000.
// LocalSetterShiftsTheDay starts at 00:00 UTC on 1 January, which is 09:00 local. setHours(0) goes
// back to local midnight of that same local day, which is 15:00 UTC on 31 December, hence the UTC
// date 31. In LocalHoursRoundLikeUtc the local time is half a millisecond before 10:00, so the
// hour rounds up to 10 while the minute stays 59.
const TraceCase kJapanCases[] = {
    {"NewYear", NEW_DATE("1 0 2007 3") CALL("0", "toString") CALL("0", "getTime") CALL("0", "getTimezoneOffset"),
     {"Mon Jan 1 00:00:00 GMT+0900 2007", "1167577200000", "-540"}},
    {"NoDaylightSaving", NEW_DATE("1 6 2007 3") CALL("0", "toString") CALL("0", "getTimezoneOffset"),
     {"Sun Jul 1 00:00:00 GMT+0900 2007", "-540"}},
    {"Before1970", NEW_DATE("-1 1") CALL("0", "toString"), {"Thu Jan 1 08:59:59 GMT+0900 1970"}},
    {"FirstAndLastDates", NEW_DATE("-8.64e15 1") CALL("0", "toString") NEW_DATE("8.64e15 1") CALL("0", "toString"),
     {"Tue Apr 20 09:00:00 GMT+0900 -271821", "Sat Sep 13 09:00:00 GMT+0900 275760"}},
    {"LocalHoursRoundLikeUtc", NEW_DATE("3599999.5 1") CALL("0", "getHours") CALL("0", "getMinutes"), {"10", "59"}},
    {"LocalSetterShiftsTheDay", NEW_DATE("1.1676096e12 1") CALL("0 1", "setHours") CALL("0", "getUTCDate"),
     {"1167577200000", "31"}},
};
QVX_SCRIPT_CASES_ON(JapanDates, JapanTest, kJapanCases);

// The text form's offset and getTimezoneOffset in zones east and west of UTC.
TEST_F(InterpreterTest, DateOffsetsInEachZone) {
    struct ZoneCase {
        const char* zone;
        // The text form first, then getTimezoneOffset in minutes, in the order in which the script
        // traces them.
        std::vector<std::string> traces;
    };
    // Three signs meet here. In a zone rule the hours count positive to the west, so EST5EDT is
    // five hours behind UTC. The text form turns that round to -0500, and getTimezoneOffset keeps
    // the rule's sign, 300. The date is 1 January, outside that rule's summer time from March to
    // November. In the last row 53 minutes 28 seconds are 53 + 28/60 = 53.4666666666667 minutes,
    // while the text keeps just 0053.
    const ZoneCase kZones[] = {
        {kIndiaRule, {"Mon Jan 1 00:00:00 GMT+0530 2007", "-330"}},
        {"EST5EDT,M3.2.0,M11.1.0", {"Mon Jan 1 00:00:00 GMT-0500 2007", "300"}},
        {"UTC0", {"Mon Jan 1 00:00:00 GMT+0000 2007", "0"}},
        // An offset in seconds: getTimezoneOffset is not rounded, the text truncates.
        {"LMT-0:53:28", {"Mon Jan 1 00:00:00 GMT+0053 2007", "-53.4666666666667"}},
    };
    for (const ZoneCase& z : kZones) {
        // Scoped to one pass, so this zone's pin is gone before the next one is made and two pins
        // never overlap.
        PinnedTimeZone pinned(z.zone);
        // One player serves all the zones, so the lines of the zone before must not be left in the
        // comparison.
        player.traces.clear();
        EXPECT_EQ(Run(NEW_DATE("1 0 2007 3") CALL("0", "toString") CALL("0", "getTimezoneOffset")), z.traces) << z.zone;
    }
}

// The current time with a fraction of a millisecond: whole from version 8.
class FractionalClock final : public PlayerClock {
public:
    uint32_t Milliseconds() override { return 1000; }
    // Three quarters, not a half or a quarter, so that rounding (1001) can be told from cutting
    // off (1000) and from keeping the fraction (1000.75).
    double DateMilliseconds() override { return 1000.75; }
};

TEST_F(InterpreterTest, DateOfNowIsAWholeMillisecondFromVersion8) {
    // Both sides of the change are listed: versions 6 and 7 pass the clock's fraction on, and from
    // 8 the time is rounded to the nearest whole millisecond.
    const std::pair<int, const char*> kVersions[] = {{6, "1000.75"}, {7, "1000.75"}, {8, "1001"}, {9, "1001"}};
    FractionalClock fractional;
    // Install answers the clock it replaces. That one has to go back before the function ends,
    // since the fractional clock is a local and the player must not be left with a pointer to it.
    PlayerClock* previous = PlayerClock::Install(&fractional);
    for (const auto& [version, expected] : kVersions) {
        player.traces.clear();
        // EXPECT, not ASSERT, so that a wrong version doesn't leave the function before the former
        // clock is put back.
        EXPECT_EQ(Run(NEW_DATE("0") CALL("0", "getTime"), version), std::vector<std::string>{expected}) << version;
    }
    PlayerClock::Install(previous);
}

class DateClassTest : public NativeTest {};

// Works on the objects directly instead of through a script, and tests hiding twice: by the
// attribute on a sample of members and by a real enumeration of both objects.
TEST_F(DateClassTest, MembersAreHiddenFromEnumeration) {
    ActionObject* date = OwnObject(player.globals.GetGlobalObject(true), "Date");
    // The objects are used as pointers further on, so a missing one has to end the test here.
    ASSERT_NE(date, nullptr);
    ActionObject* prototype = OwnObject(date, "prototype");
    ASSERT_NE(prototype, nullptr);
    // A sample that covers a getter, both conversions and two UTC setters.
    for (const char* name : {"getTime", "valueOf", "toString", "setUTCMilliseconds", "setUTCYear"}) {
        EXPECT_NE(OwnObject(prototype, name), nullptr) << name;
        // Masked first, so that a member may carry other attributes as well without failing.
        EXPECT_EQ(AttributesOf(prototype, name) & kAttrDontEnum, uint32_t(kAttrDontEnum)) << name;
    }
    // UTC belongs to the class object itself and not to the prototype. Its presence matters for
    // the enumeration below, which would prove nothing about an object without members.
    EXPECT_NE(OwnObject(date, "UTC"), nullptr);
    ValueStack names(&player.collector, &player.outOfMemory);
    // Both enumerations add to one stack, so a count of zero at the end means that neither object
    // gave up a name.
    prototype->Enumerate(names);
    date->Enumerate(names);
    EXPECT_EQ(names.Count(), 0u);
}

}  // namespace
