#pragma once
#include <cstdint>

#include "vm/ScriptPool.h"
#include "vm/VerifierState.h"
#include "vm/VmOpcodeTable.h"
#include "vm/VmRuntime.h"

namespace qvx {

struct MethodDescriptor;
struct ScopeRecord;
class TypeLayout;
class VmRuntime;

// The operand-stack words a name's runtime parts take.
inline uint32_t RuntimeParts(const NameRef& name) {
    return ((name.flags & kNameRuntimeName) ? 1u : 0u) + ((name.flags & kNameRuntimeNamespace) ? 1u : 0u);
}

// Checks a method body in one linear pass before its first run, carrying an abstract frame
// of proved types through the code. Every failure throws a verification error; the method
// then keeps its first-call entry and fails again on the next call.
class Verifier {
public:
    static void Verify(VmRuntime* runtime, MethodDescriptor* method);

private:
    // Operands of one decoded instruction.
    struct Instruction {
        uint8_t opcode;
        const OpcodeInfo* info;
        uint32_t start, next;
        uint32_t a, b;              // U30, byte or debug operands as the shape gives them
        int32_t branch;             // 's' and the default of 'S'
        uint32_t caseCount;         // 'S': number of case offsets after the default
    };

    Verifier(VmRuntime* runtime, MethodDescriptor* method);
    void Setup();
    void SetEntryState();
    void ReadExceptionTable();
    void Run();
    void Decode(uint32_t pc, Instruction* ins);
    uint32_t ReadU30(uint32_t* pos, bool anyValue);
    uint8_t ReadByte(uint32_t* pos);
    int32_t ReadS24(uint32_t* pos);
    void EnterBlock(uint32_t pc);
    void MergeIntoHandlers(const Instruction& ins);
    void MergeInto(int32_t target);
    void MarkKilledLocals(const ExceptionHandlerInfo& handler, FrameState* state);
    void CheckArgumentCount(MethodDescriptor* callee, uint32_t given);
    bool AcceptsArgumentCount(MethodDescriptor* callee, uint32_t given);
    MethodDescriptor* BoundMethod(TypeLayout* type, const NameRef& name);
    void CheckClassScope(uint32_t classIndex);
    // Scope records and the types lookups are proved to give (VerifierScopes.cpp).
    void CheckRecordedScope(const FrameSlot& pushed);
    void RecordScopes(TypeLayout* type, TypeLayout* last);
    TypeLayout* GlobalScopeType();
    TypeLayout* ResolveScopeName(const NameRef& name);
    TypeLayout* DefiningScriptType(const NameRef& name);
    uint32_t StaticBinding(TypeLayout* type, const NameRef& name, const TypeLayout** where = nullptr);
    TypeLayout* BindingType(TypeLayout* type, const NameRef& name);
    TypeLayout* ClassHeldBy(TypeLayout* type, const NameRef& name);

    // The per-instruction checks and effects (VerifierTransfer.cpp).
    void Transfer(const Instruction& ins);
    void TransferScope(const Instruction& ins);
    void TransferProperty(const Instruction& ins);
    void TransferCall(const Instruction& ins);
    void TransferBranch(const Instruction& ins);
    void Pop(uint32_t count);
    void Push(TypeLayout* type, bool notNull);
    FrameSlot& Top(uint32_t below = 0);
    FrameSlot& Local(uint32_t index);
    FrameSlot& Scope(uint32_t index) { return current->slots[shape.locals + index]; }
    NameRef Name(uint32_t index);
    void PopName(const NameRef& name);
    void RequireType(const FrameSlot& slot, TypeLayout* required);
    void RefuseAttribute(const Instruction& ins, const NameRef& name, uint32_t nameIndex);
    void RequireBase();
    void RequireXmlNamespaceFlag();
    void CheckSlot(TypeLayout* type, uint32_t slot);
    TypeLayout* SlotType(TypeLayout* type, uint32_t slot);
    TypeLayout* Core(CoreType which) const;

    [[noreturn]] void Fail(int number, const char* a1 = nullptr, const char* a2 = nullptr, const char* a3 = nullptr);
    [[noreturn]] void FailInts(int number, uint32_t a1);
    [[noreturn]] void FailInts(int number, uint32_t a1, uint32_t a2);

    VmRuntime* runtime;
    MethodDescriptor* method;
    ScriptPool* pool;
    BlockStateTable blocks;
    FrameState* current = nullptr;
    FrameState* scratch = nullptr;  // the state a protected instruction brings to its handler
    FrameShape shape{};
    uint32_t maxStack = 0;
    const uint8_t* code = nullptr;
    uint32_t codeLength = 0;
    uint32_t blocksCreated = 0;
    uint32_t blocksReached = 0;
    ExceptionHandlerInfo* handlers = nullptr;
    TypeLayout** handlerTypes = nullptr;
    uint32_t handlerCount = 0;
    bool previousEndsFlow = false;
    const ScopeRecord* outer = nullptr;  // the declaring type's recorded scopes
    uint32_t outerCount = 0;
};

}  // namespace qvx
