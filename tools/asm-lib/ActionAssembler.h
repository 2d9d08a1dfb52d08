#pragma once
// Text form of first-engine action bytecode, one action a line:
//
//   ; comment          # comment too
//   loop:              a label (an action may follow on the same line)
//   Stop               an action without operand, by its name (table below)
//   GoToFrame 5        GoToLabel "intro"      SetTarget "/clip"     SkipByte 7
//   WaitForFrame 10 2  (frame, skip count)    WaitForFrameByValue 2 (skip count)
//   GoToFrameByValue [Play] [bias N]          (flag 1 plays, bias sets flag 2)
//   GetUrl "url" "window"                     GetUrlByValue Get|LoadClip  (or a number)
//   StoreRegister r1   (or 1)
//   DefineConstants "a" "b" ...
//   PushValues ITEM ...  items: "text" (type 0), 1.5f (float, 1), null (2),
//                      undefined (3), r2 (register, 4), true / false (5), 1.5, 1e3, inf,
//                      nan (double, 6), 42 / -7 / 0x10 (integer, 7), c3 (constant, 8;
//                      type 9 above 255), cw3 (constant, always 9), float(0xBITS),
//                      double(0xBITS) (exact bits), type(N) (a lone type byte)
//   Jump label         IfTrue label     (or a signed byte offset: Jump +4, IfTrue -10)
//   DefineFunction name (a, b) { ... }         (name may be omitted or "quoted")
//   DefineFunctionWithRegisters name (r1=a, b) registers 4 flags PreloadThis|SuppressSuper { ... }
//                      (registers omitted: one above the highest register the
//                      parameters, the preloads and the body's own actions use)
//   TryBlock { ... } Catch e { ... } Finally { ... }   (Catch r3: the register form;
//                      either clause may be left out)
//   WithBlock { ... }
//   raw 96 02 00       bytes as they stand (hex, pairs or longer runs)
//   Action 0x96 [length N] 07 01 00 00 00
//                      any code; from 0x80 a length field follows, the byte count
//                      unless "length" gives another
//
// Texts take \" \\ \n \r \t and \xHH. Aliases: Push, ConstantPool, GotoFrame, GotoLabel,
// Try, With. Labels are global over the whole text; block lengths and jump offsets are
// computed. ActionDisassembler prints the same form.
//
// Code names where the bytecode gives a code only: 0x00 End. Flag names: PreloadThis 0x01,
// SuppressThis 0x02, PreloadArguments 0x04, SuppressArguments 0x08, PreloadSuper 0x10,
// SuppressSuper 0x20, PreloadRoot 0x40, PreloadParent 0x80, PreloadGlobal 0x100; for
// GetUrlByValue Get 0x01, Post 0x02, LoadClip 0x40, LoadVariables 0x80.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "player/ActionCodes.h"

struct FlagName {
    uint32_t value;
    const char* name;
};

// Flag names of DefineFunctionWithRegisters, GetUrlByValue.
extern const FlagName kFunctionFlagNames[9];
extern const FlagName kUrlFlagNames[4];

class ActionAssembler {
public:
    // False with "line N: message" when the text is not understood; never crashes.
    static bool Assemble(const std::string& text, std::vector<uint8_t>* out, std::string* error);
    // For tests and tools: aborts with the message when the text is wrong.
    static std::vector<uint8_t> AssembleOrDie(const std::string& text);
};
