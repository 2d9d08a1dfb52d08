#pragma once
// Tables of scripts: each case is assembled as the first frame's actions of a movie of
// its version, run in a headless player, and must trace exactly the expected texts,
// leave nothing on the action stack and not stop the player.
//
//   const TraceCase kCases[] = {{"RoundsHalfUp", "Push 2.5 1 \"Math\"\n...", {"3"}}, ...};
//   QVX_SCRIPT_CASES(MathRound, kCases)

#include <gtest/gtest.h>

#include <string>

#include "support/InterpreterTest.h"

class ScriptCaseTest : public InterpreterTest, public ::testing::WithParamInterface<TraceCase> {
protected:
    void RunCase(const TraceCase& c) {
        EXPECT_EQ(Run(c.source, c.version), c.traces) << "version " << c.version;
        EXPECT_FALSE(player.IsAborting());
        EXPECT_EQ(player.actionStack.Count(), 0u) << "the outermost run leaves no values behind";
    }
};

inline std::string ScriptCaseName(const ::testing::TestParamInfo<TraceCase>& info) { return info.param.name; }

// A test suite named Suite over the table.
#define QVX_SCRIPT_CASES(Suite, table) QVX_SCRIPT_CASES_ON(Suite, ScriptCaseTest, table)
// The same on a fixture derived from ScriptCaseTest (one that pins the time zone, say).
#define QVX_SCRIPT_CASES_ON(Suite, Fixture, table)                               \
    class Suite : public Fixture {};                                             \
    TEST_P(Suite, TracesWhatTheScriptComputes) { RunCase(GetParam()); }          \
    INSTANTIATE_TEST_SUITE_P(Cases, Suite, ::testing::ValuesIn(table), ScriptCaseName)
