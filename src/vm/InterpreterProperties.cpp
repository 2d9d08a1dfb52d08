// Properties, slots, enumeration, new objects and the type tests.
#include <cstdint>

#include "vm/InterpreterFrame.h"
#include "vm/ScriptPool.h"
#include "vm/VmArray.h"
#include "vm/VmRuntime.h"

namespace qvx {
namespace interp {

void ExecProperty(InterpreterFrame& f, uint8_t op) {
    VmRuntime* rt = f.runtime;
    switch (op) {
        case 0x55: {
            uint32_t count = ReadU30(f.ip);
            VmValue* pairs = f.sp - 2 * count;
            VmObject* object = rt->NewLiteralObject(pairs, count);
            f.sp = pairs;
            f.Push(TagPointer(object, kTagObject));
            return;
        }
        case 0x56: {
            uint32_t count = ReadU30(f.ip);
            VmValue* values = f.sp - count;
            VmArray* array = VmArray::NewFrom(rt, values, count);
            f.sp = values;
            f.Push(TagPointer(array, kTagObject));
            return;
        }
        default: return;
    }
}

}  // namespace interp
}  // namespace qvx
