/*
 * Runs tables of expected results against the number, array and date natives and compares the
 * outcome row by row. Number and array rows are turned into VM values, run under Catch and
 * compared as UTF-8 text. Array rows call methods by their public names, which is why SetUp loads
 * the builtins first. Date rows skip the VM values: they pass plain doubles to DateNatives while
 * the row's time zone is injected.
 */
#pragma once
// The checks of the rows that tests/vm/node-rows.js writes into NodeRowsTest.cpp: number
// formats, radix texts, array methods through the library's names, and date components,
// setters and component forms in injected zones.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "TestZones.h"
#include "VmTestFiles.h"
#include "vm/ArraySort.h"
#include "vm/DateNatives.h"
#include "vm/NumberNatives.h"
#include "vm/VmArray.h"
#include "vm/VmRuntime.h"

namespace qvx {

enum FormatKind { kFixed, kExponential, kPrecision };
struct FormatRow {
    FormatKind kind;
    double value;
    int digits;
    const char* text;
};
struct RadixRow {
    double value;
    int radix;
    const char* text;
};
// Arguments as texts: a number, "[a,b]" an array, "numeric" or "descending numeric" the
// sort options that order distinct numbers as those comparison functions do, else a text.
struct ArrayRow {
    const char* name;
    std::vector<const char*> args;
    const char* result;  // "[...]" for an array
    const char* after;   // the receiver afterwards
};
enum DateRowKind { kGet, kSet, kLocal, kUtcComponents };
struct DateRow {
    const TimeZoneInfo* zone;
    // Read for kGet and kSet only. The two component forms build their time from values alone.
    double t;
    DateRowKind kind;
    int index;                   // the setter's signed first component
    // A kGet row needs nine entries: eight components in the order that follows kDateLocalOffset,
    // then the time zone offset at index 8.
    std::vector<double> values;  // kGet: local components and the offset; else the arguments
    double expected;
};

class NodeRowsTest : public ::testing::Test {
protected:
    // A failed load is fatal, so no row is checked against a host without its library.
    void SetUp() override { ASSERT_EQ(vmtest::Catch(host, [&] { host.LoadBuiltins(); }), 0); }

    // N is deduced from the array, so a table needs no separate count. A throwing row ends the
    // whole check through ASSERT, while a wrong text is reported and the next row still runs.
    template <size_t N>
    void CheckFormats(const FormatRow (&rows)[N]) {
        for (const FormatRow& r : rows) {
            VmString* volatile text = nullptr;
            VmValue digits = MakeIntegerWord(r.digits);
            ASSERT_EQ(vmtest::Catch(host, [&] {
                // Precision is the fallback branch, so a kind added to FormatKind would land there
                // unless it gets a branch of its own.
                text = r.kind == kFixed         ? NumberNatives::ToFixed(&host, r.value, digits)
                       : r.kind == kExponential ? NumberNatives::ToExponential(&host, r.value, digits)
                                                : NumberNatives::ToPrecision(&host, r.value, digits);
            }), 0);
            EXPECT_EQ(Utf8(host.StringValue(text)), r.text) << r.kind << " " << r.value << " " << r.digits;
        }
    }

    template <size_t N>
    void CheckRadixTexts(const RadixRow (&rows)[N]) {
        for (const RadixRow& r : rows) {
            VmString* volatile text = nullptr;
            ASSERT_EQ(vmtest::Catch(host, [&] { text = NumberNatives::ToStringRadix(&host, r.value, MakeIntegerWord(r.radix)); }), 0);
            EXPECT_EQ(Utf8(host.StringValue(text)), r.text) << r.value << " " << r.radix;
        }
    }

    template <size_t N>
    void CheckArrays(const ArrayRow (&rows)[N]) {
        // The two-digit numbers make text order and numeric order differ: as texts the elements
        // sort to 1,10,22,3,4,5,9, as numbers to 1,3,4,5,9,10,22.
        const std::vector<int> base = {5, 1, 4, 10, 3, 22, 9};
        for (const ArrayRow& r : rows) {
            // Built anew for each row, because a method may change its receiver and the next row
            // has to start from the same elements.
            VmValue array = Ints(base);
            std::vector<VmValue> args;
            for (const char* a : r.args) args.push_back(Argument(a));
            volatile VmValue result = 0;
            ASSERT_EQ(vmtest::Catch(host, [&] {
                result = host.CallPropertyOf(array, Public(r.name), static_cast<int>(args.size()), args.data());
            }), 0) << r.name;
            // The brackets let a row tell a returned array from a returned string that has the
            // same text.
            std::string got = IsObjectValue(result) ? "[" + Text(result) + "]" : Text(result);
            EXPECT_EQ(got, r.result) << r.name;
            EXPECT_EQ(Text(array), r.after) << r.name;
        }
    }

    template <size_t N>
    void CheckDates(const DateRow (&rows)[N]) {
        for (const DateRow& r : rows) {
            // Lives until the end of this iteration, so each row is computed in its own zone.
            zonetest::InjectedZone zone(*r.zone);
            switch (r.kind) {
                case kGet:
                    for (int c = 0; c < 8; ++c)
                        EXPECT_EQ(DateNatives::GetComponent(r.t, kDateLocalOffset + c), r.values[c]) << r.t << " " << c;
                    EXPECT_EQ(DateNatives::GetComponent(r.t, kDateTimezoneOffset), r.values[8]) << r.t;
                    break;
                case kSet:
                    EXPECT_EQ(DateNatives::SetComponents(r.t, r.index, r.values.data(), static_cast<int>(r.values.size())),
                              r.expected) << r.t << " " << r.index;
                    break;
                default:
                    // kLocal and kUtcComponents share this call and differ only in the last
                    // argument. The failure message reads values[0] and values[1], so such a row
                    // needs at least two values.
                    EXPECT_EQ(DateNatives::FromComponents(r.values.data(), static_cast<int>(r.values.size()),
                                                          r.kind == kUtcComponents),
                              r.expected) << r.values[0] << "/" << r.values[1];
            }
        }
    }

private:
    NameRef Public(const char* text) {
        NameRef ref;
        ref.flags = kNameQualified;
        ref.name = host.InternUtf8(text);
        ref.ns = host.PublicNamespace();
        return ref;
    }
    VmValue Ints(const std::vector<int>& values) {
        std::vector<VmValue> words;
        for (int v : values) words.push_back(MakeIntegerWord(v));
        VmArray* volatile array = nullptr;
        vmtest::Catch(host, [&] { array = VmArray::NewFrom(&host, words.data(), static_cast<uint32_t>(words.size())); });
        return TagPointer(array, kTagObject);
    }
    VmValue Argument(const std::string& a) {
        // The option words are tested before anything is parsed; otherwise they would be passed on
        // as ordinary strings.
        if (a == "numeric") return MakeIntegerWord(kSortNumeric);
        if (a == "descending numeric") return MakeIntegerWord(kSortNumeric | kSortDescending);
        if (!a.empty() && a[0] == '[') {
            std::vector<int> values;
            // For "[4,10]" the first pass finds the comma at 2 and stores 4, the second starts at
            // 3, finds the bracket at 5 and stores 10, and i = 6 ends the loop. The closing
            // bracket is required, since it ends the last number.
            for (size_t i = 1; i < a.size();) {
                size_t end = a.find_first_of(",]", i);
                values.push_back(std::atoi(a.substr(i, end - i).c_str()));
                i = end + 1;
            }
            return Ints(values);
        }
        char* end = nullptr;
        long n = std::strtol(a.c_str(), &end, 10);
        // Only a text consumed to its end counts as a number: "-2" becomes an integer, while "2.5"
        // stops at the point and stays a string. The empty text is excluded by hand because it
        // also leaves end at the terminator.
        if (!a.empty() && !*end) return MakeIntegerWord(static_cast<int32_t>(n));
        return host.StringValue(host.NewStringUtf8(a.c_str()));
    }
    std::string Utf8(VmValue value) {
        // A text no row would expect, so a result of the wrong type shows up as a readable
        // mismatch.
        if (!IsStringValue(value)) return "<not a string>";
        char* text = PointerOf<VmString>(value)->ToUtf8();
        std::string out = text ? text : "";
        // ToUtf8 hands over a malloc buffer that the caller has to free. Freeing null is harmless,
        // so the failed case needs no branch.
        std::free(text);
        return out;
    }
    std::string Text(VmValue value) {
        volatile VmValue text = 0;
        vmtest::Catch(host, [&] { text = host.StringValue(host.ToString(value)); });
        return Utf8(text);
    }

    VmTestHost host;
};

}  // namespace qvx
