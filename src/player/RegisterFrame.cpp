#include "player/RegisterFrame.h"

#include <vector>

#include "player/ActionCodes.h"
#include "player/ConstantPool.h"
#include "player/OperandReader.h"
#include "player/ScopeNode.h"
#include "player/ScriptFunction.h"
#include "player/ScriptString.h"

namespace {

// Push operand item types.
enum PushType : uint8_t {
    kPushText = 0,
    kPushFloat = 1,
    kPushNull = 2,
    kPushUndefined = 3,
    kPushRegister = 4,
    kPushBoolean = 5,
    kPushDouble = 6,
    kPushInteger = 7,
    kPushPool8 = 8,
    kPushPool16 = 9,
};

// Names a local object can answer for the code that runs with it.
constexpr const char* kLocalNames[] = {"this", "arguments", "super"};

template <class Unit>
bool SameLetters(const Unit* units, uint32_t length, const char* name) {
    uint32_t i = 0;
    for (; i < length && name[i]; ++i)
        if ((uint32_t(units[i]) | 0x20) != uint32_t(uint8_t(name[i]))) return false;
    return i == length && !name[i];
}

// Whether a constant name could reach the local object or find a clip by path.
template <class Unit>
bool NameMayReachLocal(const Unit* units, uint32_t length) {
    for (uint32_t i = 0; i < length; ++i)
        if (units[i] == '.' || units[i] == ':' || units[i] == '/') return true;
    for (const char* name : kLocalNames)
        if (SameLetters(units, length, name)) return true;
    return false;
}

// Whether the last value a push operand leaves on the stack is a constant text that
// names neither a local nor a path. Anything else (a register, a number, an unknown
// item type) may become any name.
bool LastPushIsPlainName(const uint8_t* operand, const uint8_t* end, ConstantPool* pool) {
    OperandReader in(operand, end);
    bool plain = false;
    while (!in.AtEnd() && !in.HasError()) {
        plain = false;
        uint8_t type = in.U8();
        switch (type) {
        case kPushText: {
            const char* text = in.Text();
            uint32_t length = uint32_t(in.Position() - 1 - reinterpret_cast<const uint8_t*>(text));
            plain = !in.HasError() && !NameMayReachLocal(reinterpret_cast<const uint8_t*>(text), length);
            break;
        }
        case kPushFloat:
        case kPushInteger: in.U32(); break;
        case kPushNull:
        case kPushUndefined: break;
        case kPushRegister:
        case kPushBoolean: in.U8(); break;
        case kPushDouble:
            in.U32();
            in.U32();
            break;
        case kPushPool8:
        case kPushPool16: {
            uint32_t index = type == kPushPool8 ? in.U8() : in.U16();
            if (!pool || index >= pool->Count() || !pool->At(index).IsString()) break;
            ScriptString* text = pool->At(index).GetString();
            const char16_t* units = text->GetUnits();
            plain = units && !NameMayReachLocal(units, text->Length());
            break;
        }
        default: return false;
        }
    }
    return plain && !in.HasError();
}

// Actions that look up a name popped from the top of the stack.
bool LooksUpTopName(uint8_t code) {
    return code == kActionGetVariable || code == kActionCallFunction || code == kActionNewObject;
}

// Actions that never look a name up in the scope chain, nor define or declare one there.
bool StaysOffScope(uint8_t code) {
    switch (code) {
    case kActionNumericAdd: case kActionSubtract: case kActionMultiply: case kActionDivide:
    case kActionNumericEquals: case kActionNumericLess: case kActionLogicalAnd: case kActionLogicalOr:
    case kActionLogicalNot: case kActionStringEquals: case kActionStringLength: case kActionStringExtract:
    case kActionPop: case kActionToInteger: case kActionStringConcat: case kActionTrace:
    case kActionStringLess: case kActionThrow: case kActionCastOp: case kActionImplementsOp:
    case kActionRandom: case kActionMultibyteStringLength: case kActionCharCode: case kActionCharFromCode:
    case kActionGetTimer: case kActionMultibyteStringExtract: case kActionMultibyteCharCode:
    case kActionMultibyteCharFromCode: case kActionDeleteMember: case kActionReturn: case kActionModulo:
    case kActionMakeArray: case kActionMakeObject: case kActionTypeOf: case kActionAdd: case kActionLess:
    case kActionEquals: case kActionToNumber: case kActionToString: case kActionDuplicate: case kActionSwap:
    case kActionGetMember: case kActionSetMember: case kActionIncrement: case kActionDecrement:
    case kActionCallMethod: case kActionNewMethod: case kActionInstanceOf: case kActionEnumerateValue:
    case kActionBitAnd: case kActionBitOr: case kActionBitXor: case kActionShiftLeft: case kActionShiftRight:
    case kActionShiftRightUnsigned: case kActionStrictEquals: case kActionGreater: case kActionStringGreater:
    case kActionExtendsOp: case kActionStoreRegister: case kActionPushValues: case kActionJump:
    case kActionIfTrue: case kActionTryBlock:
        return true;
    default:
        return false;
    }
}

// One action of the body.
struct BodyAction {
    const uint8_t* at;
    const uint8_t* operand;
    const uint8_t* after;
};

// The actions of the body in code order; false when one runs past its end.
bool ReadActions(const uint8_t* body, uint32_t length, std::vector<BodyAction>* out) {
    const uint8_t* p = body;
    const uint8_t* end = body + length;
    while (p < end && *p != kActionEnd) {
        BodyAction a{p, p + 1, p + 1};
        if (*p >= kFirstActionWithLength) {
            if (end - p < 3) return false;
            a.operand = p + 3;
            a.after = a.operand + (p[1] | p[2] << 8);
            if (a.after > end) return false;
        }
        out->push_back(a);
        p = a.after;
    }
    return true;
}

// Where control can arrive other than from the action before: branch targets and the
// starts of catch and finally blocks. Marked by offset from the body's start.
void MarkEntryPoints(const std::vector<BodyAction>& actions, const uint8_t* body, uint32_t length,
                     std::vector<bool>* marks) {
    auto mark = [&](const uint8_t* at) {
        if (at >= body && at <= body + length) (*marks)[size_t(at - body)] = true;
    };
    for (const BodyAction& a : actions) {
        OperandReader in(a.operand, a.after);
        if (*a.at == kActionJump || *a.at == kActionIfTrue) {
            int16_t offset = in.S16();
            if (!in.HasError()) mark(a.after + offset);
        } else if (*a.at == kActionTryBlock) {
            uint8_t flags = in.U8();
            uint32_t trySize = in.U16(), catchSize = in.U16();
            in.U16();
            mark(a.after + trySize);
            if (flags & 1) mark(a.after + trySize + catchSize);
        }
    }
}

}  // namespace

bool RunsWithoutLocalObject(const FunctionCode& code, ConstantPool* pool, int32_t scopeLength) {
    if (!code.ok) return false;
    // Parameters without a register of the function's file are locals.
    OperandReader params(code.parameters, code.body);
    for (uint32_t i = 0; i < code.parameterCount; ++i) {
        uint8_t reg = params.U8();
        params.Text();
        if (reg == 0 || reg >= code.registerCount) return false;
    }
    if (params.HasError()) return false;
    std::vector<BodyAction> actions;
    if (!ReadActions(code.body, code.bodyLength, &actions)) return false;
    std::vector<bool> entryPoints(size_t(code.bodyLength) + 1, false);
    MarkEntryPoints(actions, code.body, code.bodyLength, &entryPoints);
    bool catches = false;
    for (size_t i = 0; i < actions.size(); ++i) {
        uint8_t action = *actions[i].at;
        catches |= action == kActionTryBlock;
        if (StaysOffScope(action)) continue;
        if (!LooksUpTopName(action)) return false;
        // The name must come from the push right before, with no other way in between.
        if (i == 0 || *actions[i - 1].at != kActionPushValues || entryPoints[size_t(actions[i].at - code.body)])
            return false;
        if (!LastPushIsPlainName(actions[i - 1].operand, actions[i - 1].after, pool)) return false;
    }
    // A catch block's scope joins the chain only below its length limit, which the local
    // object's node counts against.
    return !catches || scopeLength < ScopeNode::kMaxChain - 1;
}
