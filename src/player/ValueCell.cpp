#include "player/ValueCell.h"

ValueCell::~ValueCell() {
    ScriptValue::ClearCollectedSlot(&secondValue);
    ScriptValue::ClearCollectedSlot(&realValue);
}
