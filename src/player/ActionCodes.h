#pragma once
// The first engine's action codes, from one list (ActionCodes.def) that the interpreter,
// the assembler, the disassembler and the tools share. Header only: the tools that build
// the library movie use it before the player library exists.

#include <cstdint>
#include <span>
#include <string_view>

// What follows an action's length field.
enum class ActionOperand : uint8_t {
    None,
    Frame,          // 16-bit frame
    Text,           // one NUL-terminated text
    WaitForFrame,   // 16-bit frame, skip byte
    Skip,           // skip byte
    FrameByValue,   // flags byte, 16-bit bias when flag 2
    Push,
    Register,       // register byte
    Constants,
    Byte,           // one byte, meaning nothing
    Url,            // two NUL-terminated texts
    UrlFlags,       // flags byte
    Branch,         // signed 16-bit offset
    Function,
    FunctionWithRegisters,
    Try,
    With,
};

enum ActionCode : uint8_t {
#define QVX_ACTION(code, name, operand) kAction##name = code,
#include "player/ActionCodes.def"
#undef QVX_ACTION
};

// Codes from this one on are followed by a 16-bit operand length.
constexpr uint8_t kFirstActionWithLength = 0x80;

// Flags of DefineFunctionWithRegisters: what the frame preloads into registers or leaves out.
enum ActionFunctionFlag : uint16_t {
    kPreloadThis = 0x01,
    kSuppressThis = 0x02,
    kPreloadArguments = 0x04,
    kSuppressArguments = 0x08,
    kPreloadSuper = 0x10,
    kSuppressSuper = 0x20,
    kPreloadRoot = 0x40,
    kPreloadParent = 0x80,
    kPreloadGlobal = 0x100,
};

// Flags of GetUrlByValue: the method in the low bits, then what the load fills.
enum ActionUrlFlag : uint8_t {
    kUrlMethodGet = 0x01,
    kUrlMethodPost = 0x02,
    kUrlLoadClip = 0x40,
    kUrlLoadVariables = 0x80,
};

struct ActionInfo {
    uint8_t code;
    const char* name;
    ActionOperand operand;
};

inline constexpr ActionInfo kActionInfos[] = {
#define QVX_ACTION(code, name, operand) {code, #name, ActionOperand::operand},
#include "player/ActionCodes.def"
#undef QVX_ACTION
};

// Every action code the interpreter knows (plus End), in code order.
constexpr std::span<const ActionInfo> ActionTable() { return kActionInfos; }

inline const ActionInfo* FindActionByCode(int code) {
    for (const ActionInfo& a : kActionInfos)
        if (a.code == code) return &a;
    return nullptr;
}

inline const ActionInfo* FindActionByName(std::string_view name) {
    for (const ActionInfo& a : kActionInfos)
        if (name == a.name) return &a;
    return nullptr;
}
