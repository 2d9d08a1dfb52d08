/*
 * Ends a cell by handing its second and real values to ScriptValue::ClearCollectedSlot.
 */
#include "player/ValueCell.h"

static_assert(sizeof(void*) != 4 || sizeof(ValueCell) == 16, "class word, count word, second and real value");

ValueCell::~ValueCell() {
    ScriptValue::ClearCollectedSlot(&secondValue);
    ScriptValue::ClearCollectedSlot(&realValue);
}
