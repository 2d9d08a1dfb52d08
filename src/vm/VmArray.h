#pragma once
#include <cstddef>
#include <cstdint>

#include "vm/VmObject.h"
#include "vm/VmValue.h"

namespace qvx {

class TypeLayout;
class VmRuntime;

// A script array: the elements 0 to n - 1 in a dense vector, every other element in the
// object's property table. Only an array of a dynamic type keeps this storage; a sealed
// subclass follows the ordinary object rules.
class VmArray : public VmObject {
public:
    // Empty, with room for up to `capacity` elements reserved (a bounded reservation, so a
    // huge request costs nothing until it is filled). A null type is the core array type.
    static VmArray* New(VmRuntime* runtime, uint32_t capacity, TypeLayout* type = nullptr,
                        VmObject* prototype = nullptr);
    // The values in order (rest arguments, arguments objects, array literals).
    static VmArray* NewFrom(VmRuntime* runtime, const VmValue* values, uint32_t count,
                            TypeLayout* type = nullptr, VmObject* prototype = nullptr);

    bool GetOwnProperty(VmRuntime* runtime, VmValue key, VmValue* value) override;
    bool HasOwnProperty(VmRuntime* runtime, VmValue key) override;
    void SetOwnProperty(VmRuntime* runtime, VmValue key, VmValue value) override;
    void DeleteOwnProperty(VmRuntime* runtime, VmValue key) override;
    bool GetOwnIndex(uint32_t index, VmValue* value) override;
    bool SetOwnIndex(VmRuntime* runtime, uint32_t index, VmValue value) override;
    uint32_t NextEnumerationIndex(uint32_t index) override;
    VmValue EnumerationNameAt(VmRuntime* runtime, uint32_t index) override;
    VmValue EnumerationValueAt(uint32_t index) override;

    bool HasStorage() const;
    uint32_t Length() const;
    // Truncation deletes the elements at and above the new length.
    void SetLength(VmRuntime* runtime, uint32_t length);
    uint32_t DenseCount() const;
    void SetIndex(VmRuntime* runtime, uint32_t index, VmValue value);
    void DeleteIndex(VmRuntime* runtime, uint32_t index);
    // Every element is in the dense part (the dense count is the length).
    bool IsWhollyDense() const;
    // Appends to a wholly dense array, which stays so: the natives that build their
    // results element by element.
    void Push(VmRuntime* runtime, VmValue value);
    // The dense elements, valid until the array next changes.
    const VmValue* DenseElements() const;
    // For a wholly dense array: the `deleted` elements from `start` are replaced by the
    // `inserted` values, the tail moving in the vector; the array stays wholly dense.
    void SpliceDense(VmRuntime* runtime, uint32_t start, uint32_t deleted, const VmValue* values, uint32_t inserted);

    // The array's own fields follow its property table, so that the slots of a dynamic
    // subclass keep the places the type layout gives them.
    struct Storage {
        VmValue* dense;
        uint32_t count;     // n: the elements 0 to n - 1 are dense
        uint32_t capacity;  // words in the dense vector
        uint32_t lowest;    // no table index lies below it; 0: the table holds none
        uint32_t length;
    };

private:
    Storage* GetStorage() const;
    void Append(VmRuntime* runtime, VmValue value);
    void Reserve(VmRuntime* runtime, uint32_t capacity);
    void MigrateIntoDense(VmRuntime* runtime);
    void DeleteTableIndices(VmRuntime* runtime, uint32_t from, uint32_t end);
    uint32_t LowestTableIndex();
};

}  // namespace qvx
