#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "vm/TryFrame.h"
#include "vm/TypeLayout.h"
#include "vm/VmErrors.h"
#include "vm/VmHeap.h"
#include "vm/VmNamespace.h"
#include "vm/VmObject.h"
#include "vm/VmString.h"
#include "vm/VmValue.h"

namespace qvx {

class BuiltinLibrary;
class DispatchTable;
class GlobalScope;
class ScriptPool;
class VmClass;
struct MethodContext;
struct ScopeChain;

// A code domain: the types its files defined, then its parent's.
class VmDomain {
public:
    explicit VmDomain(VmDomain* parentDomain) : parent(parentDomain) {}
    TypeLayout* FindType(const VmString* name, const VmNamespace* ns) const;
    bool DefinesHere(const VmString* name, const VmNamespace* ns) const {
        return types.Find(name, ns) != 0;
    }
    bool Define(VmHeap& heap, TypeLayout* type);

    VmDomain* parent;
    BindingTable types;  // binding word = the layout pointer
    GlobalScope* toplevel = nullptr;  // made when a pool first runs in the domain
};

// Core types, bound by name when the first file loads.
enum CoreType : int {
    kCoreArray, kCoreBoolean, kCoreClass, kCoreDate, kCoreError, kCoreFunction, kCoreNamespace,
    kCoreNull, kCoreNumber, kCoreInt, kCoreUint, kCoreObject, kCoreRegExp, kCoreString,
    kCoreVector, kCoreVoid, kCoreXml, kCoreXmlList, kCoreQName, kCoreTypeCount
};

class VmRuntime {
public:
    VmRuntime();
    virtual ~VmRuntime();
    VmRuntime(const VmRuntime&) = delete;
    VmRuntime& operator=(const VmRuntime&) = delete;

    // Hooks the host supplies.
    // The message of an error number with up to six texts; null for none.
    virtual VmString* ErrorText(int number, const char* const args[6]);
    // Called by the outermost TryFrame::Enter.
    virtual void OnFirstEntry(TryFrame* frame);
    // Called by running code that finds the interrupt flag set.
    virtual void OnInterrupt();
    // Called when a frame would pass the stack limit; the host throws.
    virtual void OnStackOverflow();
    // Makes the global object of a pool's entry script; the host may give its own kind.
    virtual VmObject* NewGlobalObject(TypeLayout* scriptType);

    VmHeap& Heap() { return heap; }

    // Throwing. None of these return.
    [[noreturn]] void Throw(VmValue value);
    [[noreturn]] void ThrowUncatchable(VmValue value);
    [[noreturn]] void Rethrow(ExceptionRecord* record);
    // Builds an error of the class with the hook's text and throws it.
    [[noreturn]] void ThrowError(ErrorClass errorClass, int number, const char* a1 = nullptr,
                                 const char* a2 = nullptr, const char* a3 = nullptr);
    [[noreturn]] void ThrowErrorInts(ErrorClass errorClass, int number, uint32_t a1);
    [[noreturn]] void ThrowErrorInts(ErrorClass errorClass, int number, uint32_t a1, uint32_t a2);
    [[noreturn]] void ThrowOutOfMemory();
    // An error value of the class, not thrown (the host's final timeout uses it).
    VmValue NewError(ErrorClass errorClass, int number, const char* const args[6]);
    // The number an error value carries, 0 for other values.
    int ErrorNumberOf(VmValue value) const;
    int ErrorClassOf(VmValue value) const;

    // Polled at branches of script code.
    void PollInterrupt() {
        if (interruptFlag.load(std::memory_order_relaxed)) OnInterrupt();
    }

    // Value words.
    VmValue IntToValue(int32_t i);
    VmValue UintToValue(uint32_t u);
    VmValue DoubleToValue(double d);
    VmValue NewDouble(double d);  // always boxed
    double ToNumber(VmValue v);
    VmValue ToNumberValue(VmValue v);
    int32_t ToInt32(VmValue v);
    uint32_t ToUint32(VmValue v) { return static_cast<uint32_t>(ToInt32(v)); }
    bool ToBoolean(VmValue v);
    VmValue ToBooleanValue(VmValue v) { return MakeBooleanWord(ToBoolean(v)); }
    VmString* ToString(VmValue v);
    VmString* ToStringOrNull(VmValue v);
    VmString* ToInternedString(VmValue v);
    VmString* TypeOf(VmValue v);
    VmValue ToPrimitive(VmValue v);
    VmValue Equals(VmValue a, VmValue b);
    VmValue StrictEquals(VmValue a, VmValue b);
    VmValue LessThan(VmValue a, VmValue b);
    VmValue Add(VmValue a, VmValue b);
    bool IsOfType(VmValue v, const TypeLayout* type);
    VmValue StringValue(VmString* s) { return s ? TagPointer(s, kTagString) : kVmNullString; }

    // Strings. Each yields null when out of memory.
    VmString* NewStringUtf8(const uint8_t* bytes, size_t count);
    VmString* NewStringUtf8(const char* text);
    VmString* NewStringUtf16(const char16_t* units, size_t count);
    VmString* Concat(VmString* a, VmString* b);
    VmString* Substring(VmString* s, int32_t start, int32_t count);
    VmString* Intern(VmString* s);
    VmString* InternUtf8(const uint8_t* bytes, size_t count);
    VmString* InternUtf8(const char* text);
    VmString* InternUtf16(const char16_t* units, size_t count);
    // Releases interned strings and namespaces the collector did not mark.
    void SweepInternTables();
    uint32_t InternCapacity() const { return internCapacity; }
    uint32_t InternLiveCount() const { return internLive; }
    uint32_t InternDeletedCount() const { return internDeleted; }

    // Namespaces.
    VmNamespace* InternNamespace(NamespaceKind kind, VmString* uri, VmValue prefix);
    VmNamespace* NewPrivateNamespace(VmString* uri);
    VmNamespace* PublicNamespace() const { return publicNamespace; }
    uint32_t NamespaceTableCount() const { return nsCount; }

    // Types.
    TypeLayout* NewTypeLayout(TypeLayout* base, VmNamespace* ns, VmString* name, uint32_t declared,
                              uint32_t interfaceCount);
    TypeLayout* Core(CoreType which) const { return coreTypes[which]; }
    // The class table: the classes of the first file (the built-in library) by class number,
    // their class index there, entered as NewClass makes them; null before.
    static constexpr int kCoreClassCount = 30;
    VmClass* CoreClass(int number) const {
        return number >= 0 && number < kCoreClassCount ? coreClasses[number] : nullptr;
    }
    // The class object of a core type, from the class table; null before it is made.
    VmClass* CoreClassObject(CoreType which) const;
    // The class that serves a primitive (number for integers); null for objects, null,
    // undefined, and before the class is made.
    VmClass* PrimitiveClass(VmValue value) const;
    void SetCore(CoreType which, TypeLayout* type) { coreTypes[which] = type; }
    void BindCoreTypes(VmDomain* domain);
    void SetRootType(TypeLayout* root);
    // The root object type; 1014 before any file defined one.
    TypeLayout* RootType();
    VmDomain* NewDomain(VmDomain* parent);
    // The binding of a name in a type and its bases; 1008 when a set finds two.
    uint32_t FindBinding(const TypeLayout* type, const NameRef& name);
    // Resolves a layout before its first use: slots, method signatures, and for a class
    // the methods of its interfaces (1053 for one it lacks) and its interface buckets.
    void ResolveLayout(TypeLayout* type);
    // The common base of two types for the verifier's merges (null is the any type);
    // 1068 when the two cannot meet.
    TypeLayout* CommonBase(TypeLayout* a, TypeLayout* b);
    // The layout that declares the binding FindBinding gave.
    uint32_t FindBindingIn(const TypeLayout* type, const VmString* name, const VmNamespace* ns,
                           const TypeLayout** where = nullptr);

    // Objects and properties.
    VmObject* NewObject(TypeLayout* type, VmObject* prototype);
    // What NewObject does in two steps, for native objects: memory for an instance of the
    // type with extra bytes after its property table, then the fields of the object made in it.
    void* AllocateInstance(TypeLayout* type, size_t extra);
    void InitInstance(VmObject* object, TypeLayout* type, VmObject* prototype);
    // A plain dynamic object from name/value pairs; for a name given twice the first wins.
    VmObject* NewLiteralObject(const VmValue* pairs, uint32_t count);
    VmValue GetPropertyOf(VmValue receiver, const NameRef& name);
    void SetPropertyOf(VmValue receiver, const NameRef& name, VmValue value);
    VmValue DeletePropertyOf(VmValue receiver, const NameRef& name);
    VmValue HasPropertyIn(VmValue name, VmValue object);
    // The name a runtime name operand stands for ("@x" an attribute, "*" any name).
    void NameFromValue(VmValue value, NameRef* out);
    VmValue GetIndex(VmValue receiver, uint32_t index);
    void SetIndex(VmValue receiver, uint32_t index, VmValue value);
    VmValue ReadSlot(VmObject* object, uint32_t slot);
    void WriteSlot(VmObject* object, uint32_t slot, VmValue value);
    // Advances an enumeration across the prototype chain: false (and a null object) at the end.
    bool NextEnumeration(VmObject** object, uint32_t* index);
    VmValue EnumerationName(VmObject* object, uint32_t index);
    VmValue EnumerationValue(VmObject* object, uint32_t index);
    // Calls a method with a receiver; the machine without an interpreter runs natives only.
    virtual VmValue InvokeMethod(MethodDescriptor* method, VmValue receiver, int argc, VmValue* argv);
    VmValue CallValue(VmValue function, int argc, VmValue* argv);
    // A method binding calls the method with the receiver; a slot or getter gives a value
    // that is called; without a binding the value the read rule finds is called.
    VmValue CallPropertyOf(VmValue receiver, const NameRef& name, int argc, VmValue* argv);
    // A method binding is 1064; a slot value must be a class or function (1115). argv holds
    // the arguments only, as for ConstructValue.
    VmValue ConstructPropertyOf(VmValue receiver, const NameRef& name, int argc, VmValue* argv);
    // Only objects can be constructed (1007).
    VmValue ConstructValue(VmValue constructor, int argc, VmValue* argv);
    // The dispatch table that serves a value (1009 for null, 1010 for undefined): an
    // object's own, a primitive's core class's instance table (number for integers).
    DispatchTable* DispatchTableOf(VmValue value);
    // The scope object itself when it or a prototype has the name, else null.
    VmValue FindScopeObject(VmValue scopeObject, const NameRef& name);
    // The value converted to the type (1034 when an object is not of it).
    VmValue Coerce(VmValue value, TypeLayout* type);
    // The environment of a method called directly or as an initializer: its entry in a
    // dispatch table of its declaring type (one is made when the type has none).
    MethodContext* ContextFor(MethodDescriptor* method);
    // Calls the hook when the stack pointer less the bytes would pass the stack limit.
    void CheckStackRoom(uint64_t bytes);

    // Execution.
    // The class object of a pool's class, its static initializer run (1009, 1108).
    VmObject* NewClass(ScriptPool* pool, uint32_t classIndex, VmValue baseClass, ScopeChain* scope);
    // A function object of a pool's method closing over the chain.
    VmObject* NewFunction(ScriptPool* pool, uint32_t methodIndex, ScopeChain* scope);
    // The function type a method gets when it is first made a function (1108 for a method
    // of a class); the same type every later time.
    TypeLayout* BindFunctionType(MethodDescriptor* method);
    // Loads the built-in library once, before any other file, inside a try frame.
    void LoadBuiltins();
    // Null until LoadBuiltins ran; its domain is the parent of the host's domains.
    BuiltinLibrary* Builtins() const { return builtins; }
    // Runs the pool's last script; the others initialize on first reference (1047 for none).
    VmValue RunPool(ScriptPool* pool, VmDomain* domain);
    // Set by the host: frames must not reach below this address (0: no limit).
    uintptr_t stackLimit = 0;

    // Fixed strings, interned and permanent.
    enum FixedString : int {
        kStrEmpty, kStrConstructor, kStrUndefined, kStrNull, kStrTrue, kStrFalse, kStrToString,
        kStrValueOf, kStrLength, kStrObject, kStrBoolean, kStrNumber, kStrString, kStrFunction,
        kStrCallee, kStrUri, kStrStar, kStrXml, kStrScriptName, kStrMarker, kStrPrefix,
        kStrNaN, kStrInfinity, kStrNegInfinity, kStrVoid, kFixedStringCount
    };
    VmString* Fixed(FixedString which) const { return fixedStrings[which]; }
    VmString* OneChar(char16_t unit) const { return unit < 128 ? oneCharStrings[unit] : nullptr; }
    VmValue NaNValue() const { return nanValue; }

    // State of the running machine.
    TryFrame* innermostFrame = nullptr;
    void* codeContext = nullptr;
    VmValue defaultXmlNamespace = kVmUndefined;
    std::atomic<uint32_t> interruptFlag{0};
    // The first file loaded defines the core types.
    uint32_t poolsLoaded = 0;

protected:
    VmHeap heap;

private:
    // Sweeps the intern tables once marking has finished, before the collector frees.
    class SweepHook : public CollectorHook {
    public:
        SweepHook(GarbageCollector* collector, VmRuntime* owner) : CollectorHook(collector), runtime(owner) {}
        void MarkingFinished() override { runtime->SweepInternTables(); }

    private:
        VmRuntime* runtime;
    };
    // The runtime's own fields are roots; the intern tables are not (they are weak).
    RootRange selfRoot;
    SweepHook sweepHook;

private:
    [[noreturn]] void ThrowRecord(ExceptionRecord* record);
    VmValue PropertyKey(VmString* name);
    void ResolveOwnLayout(TypeLayout* type);
    InterfaceBucket* AddToBucket(InterfaceBucket* record, const MethodDescriptor* method, uint32_t dispatch);
    void SetInterfaceBuckets(TypeLayout* type, InterfaceBucket* const pending[kInterfaceBucketCount]);
    void StoreClassInScope(VmClass* cls, ScopeChain* scope);
    DispatchTable* TypeTable(TypeLayout* type);
    bool IsPublicName(const NameRef& name) const;
    uint32_t LookupBinding(VmObject* object, const NameRef& name);
    VmValue ReadDynamic(VmObject* object, VmValue key, bool* found);
    VmValue GetPropertyOfPrimitive(VmValue receiver, const NameRef& name);
    uint32_t InternSlot(const char16_t* units, uint32_t length, uint32_t hash);
    void InternRebuild(uint32_t capacity);
    void InternGrowCheck();
    VmString* InternFresh(VmString* fresh);
    VmString* NewStringBuffer(uint32_t length);
    uint32_t NamespaceSlot(uint32_t uriWord) const;
    bool NamespaceRehash(uint32_t capacity);

    VmString** internTable = nullptr;
    uint32_t internCapacity = 0;
    uint32_t internLive = 0;
    uint32_t internDeleted = 0;
    VmNamespace** nsTable = nullptr;
    uint32_t nsCapacity = 0;
    uint32_t nsCount = 0;
    VmNamespace* publicNamespace = nullptr;
    VmString* fixedStrings[kFixedStringCount] = {};
    VmString* oneCharStrings[128] = {};
    VmValue nanValue = 0;
    TypeLayout* coreTypes[kCoreTypeCount] = {};
    VmClass* coreClasses[kCoreClassCount] = {};
    BuiltinLibrary* builtins = nullptr;
};

}  // namespace qvx
