/*
 * Date arithmetic on time values, doubles in milliseconds with NaN as the invalid date, which is
 * passed on instead of raising an error. Text output picks a pattern by form, breaks the time into
 * fields and lets Format merge the two, so field lists and patterns must agree in order. Parsing
 * runs the other way: DateParser scans the text once, filling year to zone by the shape and
 * position of each token, then builds the time value through FromComponents for local time or
 * directly when a zone was given. Setters rebuild a time from replaced and kept components.
 */
#include "vm/DateNatives.h"

#include <cmath>
#include <cstring>

#include "foundation/Assert.h"
#include "vm/DateTime.h"
#include "vm/NumberFormat.h"

namespace qvx {

using namespace DateTime;

namespace {

constexpr double kTwoDigitYearBase = 1900;
constexpr double kTwoDigitYearEnd = 100;

const char kWeekdayNames[] = "SunMonTueWedThuFriSat";
const char kMonthNames[] = "JanFebMarAprMayJunJulAugSepOctNovDec";

// The parser's words: the months at 0 to 11, words accepted without effect at 12 to 19
// (the weekdays and the daylight-time marker, whose offset the zone rule decides), and the
// zone word at 20, which makes the text UTC.
constexpr int kWordCount = 21;
constexpr int kFirstPlainWord = 12;
constexpr int kZoneWord = 20;
const char* const kWords[kWordCount] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct",
                                        "Nov", "Dec", "Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "DST",
                                        "GMT"};

const char kInvalidDate[] = "Invalid Date";

// One field of a text form's pattern.
struct TextField {
    double number = 0;
    const char* name = nullptr;  // %3: three letters; %s: zero-terminated
    char unit = 0;               // %c
};

const char* const kPatterns[kDateTextFormCount] = {
    "%3 %3 %d %2:%2:%2 GMT%c%2%2 %d",  // weekday, month, date, h, m, s, sign, oh, om, year
    "%3 %3 %d %d",                     // weekday, month, date, year
    "%2:%2:%2 GMT%c%2%2",              // h, m, s, sign, oh, om
    "%3 %3 %d %d %d:%2:%2 %cM",        // weekday, month, date, year, 12-h, m, s, A or P
    "%3 %3 %d %d",
    "%d:%2:%2 %cM",                    // 12-h, m, s, A or P
    "%3 %3 %d %2:%2:%2 %d GMT",        // weekday, month, date, h, m, s, year in UTC
};

size_t PutAscii(const char* text, size_t count, char16_t* out) {
    for (size_t i = 0; i < count; ++i) out[i] = static_cast<unsigned char>(text[i]);
    return count;
}

size_t Format(const char* pattern, const TextField* fields, int fieldCount, char16_t* out) {
    size_t n = 0;
    int f = 0;
    for (const char* p = pattern; *p; ++p) {
        if (*p != '%' || !p[1]) {
            out[n++] = static_cast<unsigned char>(*p);
            continue;
        }
        ++p;
        QVX_ASSERT(f < fieldCount);
        const TextField& field = fields[f++];
        switch (*p) {
            case '2': {
                int v = static_cast<int>(field.number);
                out[n++] = static_cast<char16_t>(u'0' + v / 10 % 10);
                out[n++] = static_cast<char16_t>(u'0' + v % 10);
                break;
            }
            case '3': n += PutAscii(field.name, 3, out + n); break;
            case 's': n += PutAscii(field.name, std::strlen(field.name), out + n); break;
            case 'c': out[n++] = static_cast<unsigned char>(field.unit); break;
            default: n += NumberToString(field.number, kNumberShortest, 0, out + n); break;
        }
    }
    return n;
}

TextField Number(double v) { TextField f; f.number = v; return f; }
// The names are packed three letters apiece, so weekday 2 starts at offset 6, Tue. No zero follows
// a name, which is why it must go through %3 and not %s.
TextField Name(const char* groups, double index) { TextField f; f.name = groups + 3 * static_cast<int>(index); return f; }
TextField Unit(char c) { TextField f; f.unit = c; return f; }

// The value's year, month ... as text fields, for forms 1 to 5 in local time, 6 in UTC.
size_t FormatTime(double t, int form, char16_t* out) {
    double utc = t;
    double local = form == kDateTextUtc ? t : LocalTime(t);
    double month = MonthFromTime(local);
    double weekday = WeekDay(local);
    // Phrased as negated ranges so that NaN fails too; otherwise a bad month or weekday would
    // index outside the name tables.
    if (!(month >= 0 && month <= 11) || !(weekday >= 0 && weekday <= 6))
        return PutAscii(kInvalidDate, sizeof kInvalidDate - 1, out);
    // Minutes by which local time is ahead of UTC: 90 prints as GMT+0130, from sign +, 90 / 60 = 1
    // and remainder 30.
    double offset = std::trunc((local - utc) / kMsPerMinute);
    char sign = offset >= 0 ? '+' : '-';
    double magnitude = std::fabs(offset);
    double hours = HourFromTime(local);
    double clock12 = std::fmod(hours, 12) == 0 ? 12 : std::fmod(hours, 12);
    char half = hours < 12 ? 'A' : 'P';
    TextField day = Name(kWeekdayNames, weekday), mon = Name(kMonthNames, month);
    TextField date = Number(DateFromTime(local)), year = Number(YearFromTime(local));
    TextField h = Number(hours), m = Number(MinFromTime(local)), s = Number(SecFromTime(local));
    TextField oh = Number(std::floor(magnitude / 60)), om = Number(std::fmod(magnitude, 60));
    TextField h12 = Number(clock12), ap = Unit(half), sg = Unit(sign);
    const char* pattern = kPatterns[form];
    switch (form) {
        case kDateTextFull: {
            TextField f[] = {day, mon, date, h, m, s, sg, oh, om, year};
            return Format(pattern, f, 10, out);
        }
        case kDateTextDate: case kDateTextLocaleDate: {
            TextField f[] = {day, mon, date, year};
            return Format(pattern, f, 4, out);
        }
        case kDateTextTime: {
            TextField f[] = {h, m, s, sg, oh, om};
            return Format(pattern, f, 6, out);
        }
        case kDateTextLocale: {
            TextField f[] = {day, mon, date, year, h12, m, s, ap};
            return Format(pattern, f, 8, out);
        }
        case kDateTextLocaleTime: {
            TextField f[] = {h12, m, s, ap};
            return Format(pattern, f, 4, out);
        }
        default: {
            TextField f[] = {day, mon, date, h, m, s, year};
            return Format(pattern, f, 7, out);
        }
    }
}

// 99 becomes 1999 and 100 stays. Negative years are below the limit too, so -5 becomes 1895, while
// NaN fails the comparison and passes unchanged.
double WithTwoDigitYear(double year) {
    return year < kTwoDigitYearEnd ? year + kTwoDigitYearBase : year;
}

// The parser's state over one text.
class DateParser {
public:
    DateParser(const char16_t* units, size_t count) : text(units), end(count) {}
    double Run();

private:
    static constexpr double kUnset = -1;
    static bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
    static bool IsAsciiLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
    static bool IsSeparator(char16_t c) { return c <= 0x20 || c == u',' || c == u'-'; }
    bool Number(size_t* i);
    bool Word(size_t* i);
    bool TakeYear(double n, char16_t follower, bool atEnd);

    const char16_t* text;
    size_t end;
    double year = kUnset, month = kUnset, date = kUnset;
    double hours = kUnset, minutes = kUnset, seconds = kUnset;
    double zone = kUnset;
    int slashNumbers = 0;
    // The sign, slash or colon last seen before a number. Separators do not clear it; the next
    // number or word does.
    char16_t mark = 0;
};

bool DateParser::TakeYear(double n, char16_t follower, bool atEnd) {
    if (year != kUnset) return false;
    if (!atEnd && !IsSeparator(follower) && follower != u'/') return false;
    year = WithTwoDigitYear(n);
    return true;
}

// The tests run from most to least specific: a signed offset, a year, a slash part, a clock part,
// and last a bare number placed by what is still unset. Run calls this only at a digit, so at
// least one is consumed.
bool DateParser::Number(size_t* i) {
    double n = 0;
    size_t j = *i;
    while (j < end && IsDigit(text[j])) n = n * 10 + (text[j++] - u'0');
    bool atEnd = j == end;
    char16_t follower = atEnd ? text[j - 1] : text[j];
    *i = j;
    char16_t m = mark;
    mark = 0;
    if (m == u'+' || m == u'-') {
        // Below 24 the number means hours, otherwise hours and minutes run together: 5 gives 300
        // and 0530 gives 5 * 60 + 30 = 330. A plus is negated because the zone is what must be
        // added to reach UTC, so +0100 is -60 and 14:30 becomes 13:30.
        double offset = n < 24 ? n * 60 : std::floor(n / 100) * 60 + std::fmod(n, 100);
        if (m == u'+') offset = -offset;
        // A zone of 0 may be replaced, which lets GMT be followed by an offset as in GMT+0100; a
        // second offset after a nonzero one fails.
        if (zone != kUnset && zone != 0) return false;
        zone = offset;
        return true;
    }
    if (n >= 70) return TakeYear(n, follower, atEnd);
    // Catches short years: in 2/20/07 the 07 comes after a slash with month and date known and
    // becomes 1907. Without this test it would be rejected, the date being taken.
    if (m == u'/' && month != kUnset && date != kUnset && year == kUnset) return TakeYear(n, follower, atEnd);
    if (!atEnd && follower == u'/') {
        ++slashNumbers;
        if (slashNumbers == 1) month = n - 1;
        else if (slashNumbers == 2) date = n;
        else return false;
        return true;
    }
    if (!atEnd && follower == u':') {
        if (hours == kUnset) hours = n;
        else if (minutes == kUnset) minutes = n;
        else return false;
        return true;
    }
    if (!atEnd && !IsSeparator(follower)) return false;
    // In 14:30:00 the last 00 finds hours and minutes set and becomes seconds. In Feb 20 14:30 the
    // 20 comes before any clock part and becomes the date; a bare number after 14:30 would be
    // taken as seconds instead.
    if (hours != kUnset && minutes == kUnset) minutes = n;
    else if ((hours != kUnset || minutes != kUnset) && seconds == kUnset) seconds = n;
    else if (date == kUnset) date = n;
    else return false;
    return true;
}

bool DateParser::Word(size_t* i) {
    // Whatever character stands here is consumed, so stray punctuation becomes a one-character
    // word and fails on length. Matching is case-sensitive.
    size_t start = *i;
    size_t j = start + 1;
    while (j < end && IsAsciiLetter(text[j])) ++j;
    *i = j;
    mark = 0;
    size_t length = j - start;
    if (length == 2) {
        bool am = text[start] == u'A' && text[start + 1] == u'M';
        bool pm = text[start] == u'P' && text[start + 1] == u'M';
        // The hours must already be known, since the unset -1 fails the range. 12 AM becomes 0, 12
        // PM stays 12 and 2 PM becomes 14.
        if ((!am && !pm) || !(hours >= 0 && hours <= 12)) return false;
        if (am && hours == 12) hours = 0;
        if (pm && hours != 12) hours += 12;
        return true;
    }
    if (length != 3) return false;
    for (int w = 0; w < kWordCount; ++w) {
        const char* word = kWords[w];
        if (text[start] != char16_t(word[0]) || text[start + 1] != char16_t(word[1]) ||
            text[start + 2] != char16_t(word[2]))
            continue;
        if (w < kFirstPlainWord) month = w;
        else if (w == kZoneWord) zone = 0;
        return true;
    }
    return false;
}

double DateParser::Run() {
    size_t i = 0;
    while (i < end) {
        char16_t c = text[i];
        if (IsSeparator(c)) {
            // A hyphen is an offset sign only right before a digit. 2007-02-20 therefore reads 02
            // as an offset, then fails at 20 as a second one.
            if (c == u'-' && i + 1 < end && IsDigit(text[i + 1])) mark = u'-';
            ++i;
        } else if (c == u'/' || c == u':' || c == u'+') {
            mark = c;
            ++i;
        } else if (IsDigit(c)) {
            if (!Number(&i)) return NAN;
        } else if (!Word(&i)) {
            return NAN;
        }
    }
    if (year == kUnset || month == kUnset || date == kUnset) return NAN;
    double h = hours == kUnset ? 0 : hours, m = minutes == kUnset ? 0 : minutes;
    double s = seconds == kUnset ? 0 : seconds;
    // Without a zone the fields are local time. FromComponents applies the two-digit rule again
    // without effect, as TakeYear has already raised the year to at least 70 + 1900 or left it at
    // 100 or more, and short slash years to 1900 or later.
    if (zone == kUnset) {
        double parts[] = {year, month, date, h, m, s};
        return DateNatives::FromComponents(parts, 6, false);
    }
    return MakeDate(MakeDay(year, month, date), MakeTime(h, m, s, 0)) + zone * kMsPerMinute;
}

}  // namespace

double DateNatives::FromComponents(const double* values, int count, bool utc) {
    double parts[kComponentCount] = {NAN, 0, 1, 0, 0, 0, 0};
    for (int i = 0; i < count && i < kComponentCount; ++i) parts[i] = values[i];
    double year = WithTwoDigitYear(parts[0]);
    double t = MakeDate(MakeDay(year, parts[1], parts[2]), MakeTime(parts[3], parts[4], parts[5], parts[6]));
    return utc ? t : Utc(t);
}

double DateNatives::GetComponent(double t, int index) {
    if (std::isnan(t)) return NAN;
    if (index == kDateTimezoneOffset) return (t - LocalTime(t)) / kMsPerMinute;
    if (index == kDateTimeValue) return t;
    if (index < 0 || index >= kDateTimezoneOffset) return 0;
    double v = index >= kDateLocalOffset ? LocalTime(t) : t;
    // Index 12 takes the local time above and leaves 12 % 8 = 4, the hours.
    switch (index % kDateLocalOffset) {
        case kDateFullYear: return YearFromTime(v);
        case kDateMonth: return MonthFromTime(v);
        case kDateDate: return DateFromTime(v);
        case kDateDay: return WeekDay(v);
        case kDateHours: return HourFromTime(v);
        case kDateMinutes: return MinFromTime(v);
        case kDateSeconds: return SecFromTime(v);
        default: return MsFromTime(v);
    }
}

// An index of -4 with values 10 and 30 sets the UTC hours and minutes; an index out of range
// returns the time unchanged.
double DateNatives::SetComponents(double t, int signedIndex, const double* values, int count) {
    constexpr int kFirstTimeComponent = 4;
    bool utc = signedIndex < 0;
    int first = utc ? -signedIndex : signedIndex;
    if (first < 1 || first > kComponentCount) return t;
    // Components 1 to 7 at 0 to 6; NaN keeps the component.
    double given[kComponentCount] = {NAN, NAN, NAN, NAN, NAN, NAN, NAN};
    for (int i = 0; i < count && first - 1 + i < kComponentCount; ++i) {
        // NaN marks an untouched component in given, so a NaN argument must be stopped here or it
        // would silently keep the old value.
        if (std::isnan(values[i])) return NAN;
        given[first - 1 + i] = values[i];
    }
    auto pick = [&given](int component, double kept) {
        return std::isnan(given[component]) ? kept : given[component];
    };
    double local;
    double result;
    if (first < kFirstTimeComponent) {
        // An invalid date can be revived only by setting its year; month, date and clock then
        // start from time value 0, 1 January at midnight.
        if (std::isnan(t) && std::isnan(given[0])) return t;
        local = std::isnan(t) ? 0 : (utc ? t : LocalTime(t));
        double day = MakeDay(pick(0, YearFromTime(local)), pick(1, MonthFromTime(local)), pick(2, DateFromTime(local)));
        result = MakeDate(day, TimeWithinDay(local));
    } else {
        if (std::isnan(t)) return t;
        local = utc ? t : LocalTime(t);
        double time = MakeTime(pick(3, HourFromTime(local)), pick(4, MinFromTime(local)), pick(5, SecFromTime(local)),
                               pick(6, MsFromTime(local)));
        result = MakeDate(Day(local), time);
    }
    return TimeClip(utc ? result : Utc(result));
}

size_t DateNatives::ToText(double t, int form, char16_t* out) {
    // The form is checked before it can index kPatterns. Callers must use the returned length, as
    // no terminator is written.
    if (std::isnan(t) || form < 0 || form >= kDateTextFormCount)
        return PutAscii(kInvalidDate, sizeof kInvalidDate - 1, out);
    return FormatTime(t, form, out);
}

double DateNatives::Parse(const char16_t* units, size_t count) {
    DateParser parser(units, count);
    return parser.Run();
}

}  // namespace qvx
