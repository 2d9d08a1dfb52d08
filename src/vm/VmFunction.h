#pragma once
#include <cstdint>

#include "vm/VmObject.h"
#include "vm/VmValue.h"

namespace qvx {

class TypeLayout;
class VmRuntime;
struct MethodContext;

// A function object made by the new-function instruction: the method environment it
// calls (closing over the scope chain of its table) and its own prototype object.
class VmFunction : public VmObject {
public:
    struct State {
        MethodContext* context;
        VmObject* prototypeObject;  // the delegate of the objects it constructs
    };

    // The function's type must be dynamic (its state follows the property table).
    static VmFunction* New(VmRuntime* runtime, TypeLayout* functionType, MethodContext* context,
                           VmObject* delegate);

    VmValue Call(VmRuntime* runtime, int argc, VmValue* argv) override;
    // A new plain object delegating to the prototype object, the function run on it; an
    // object the function returns replaces it.
    VmValue Construct(VmRuntime* runtime, int argc, VmValue* argv) override;

    State* GetState() const;
    MethodContext* Context() const { return GetState()->context; }
    VmObject* PrototypeObject() const { return GetState()->prototypeObject; }
    void SetPrototypeObject(VmObject* prototype);
};

}  // namespace qvx
