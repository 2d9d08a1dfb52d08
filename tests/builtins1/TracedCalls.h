#pragma once
// Assembler text of one traced call, for tables of script cases: a global function or
// a Math function with its arguments (assembler push items) in source order.

#define QVX_TRACE_GLOBAL0(name) "PushValues 0 \"" name "\"\nCallFunction\nTrace\n"
#define QVX_TRACE_GLOBAL1(name, a) "PushValues " a " 1 \"" name "\"\nCallFunction\nTrace\n"
#define QVX_TRACE_GLOBAL2(name, a, b) "PushValues " b " " a " 2 \"" name "\"\nCallFunction\nTrace\n"

#define QVX_MATH_METHOD(name) "\"Math\"\nGetVariable\nPushValues \"" name "\"\nCallMethod\nTrace\n"
#define QVX_TRACE_MATH0(name) "PushValues 0 " QVX_MATH_METHOD(name)
#define QVX_TRACE_MATH1(name, a) "PushValues " a " 1 " QVX_MATH_METHOD(name)
#define QVX_TRACE_MATH2(name, a, b) "PushValues " b " " a " 2 " QVX_MATH_METHOD(name)
