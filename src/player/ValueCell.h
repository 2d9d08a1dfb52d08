#pragma once
// A value cell: the real value of a slot paired with a second value (an interned
// string). Slots that hold one are tagged 7; readers see the real value.

#include "foundation/CountedObject.h"
#include "player/ScriptValue.h"

class ValueCell : public CountedObject {
public:
    ValueCell() = default;
    ~ValueCell() override;

    static ValueCell* Make(GarbageCollector* collector) { return new (collector) ValueCell; }

    ScriptValue secondValue;
    ScriptValue realValue;
};
