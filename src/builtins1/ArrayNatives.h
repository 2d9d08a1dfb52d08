#pragma once
// Native 252, the Array class: the constructor and the methods that read, grow, cut and
// join an array's elements (properties named by the decimal index, with "length").

#include <cstdint>

#include "player/ScriptValue.h"

class ActionObject;
class MoviePlayer;
struct NativeCall;

// Method indexes of native 252.
enum ArrayMethod : int32_t {
    kArrayConstructor = 0,
    kArrayPush = 1,
    kArrayPop = 2,
    kArrayConcat = 3,
    kArrayShift = 4,
    kArrayUnshift = 5,
    kArraySlice = 6,
    kArrayJoin = 7,
    kArraySplice = 8,
    kArrayToString = 9,
    kArraySort = 10,
    kArrayReverse = 11,
    kArraySortOn = 12,
};

// The most elements one call walks or makes. A length beyond it is only claimed (no
// player could hold that many), so the call takes the out-of-memory path instead of
// working through it.
constexpr int64_t kMaxArrayWalk = int64_t(1) << 22;

void ArrayDispatcher(NativeCall& call);

// A new empty array whose length is hidden from enumeration, as every array's is; null
// when memory runs out.
ActionObject* NewHiddenLengthArray(MoviePlayer* player);
// Hides the object's own "length" from enumeration.
void HideLength(MoviePlayer* player, ActionObject* object);

// Element i (undefined when missing) and a store into it (which raises an array's
// length past i), named through the player's cache of decimal names.
ScriptValue ElementOf(MoviePlayer* player, ActionObject* array, int32_t i);
void StoreElement(MoviePlayer* player, ActionObject* array, int32_t i, const ScriptValue& value);

// False, after raising the player's out-of-memory flag, when a call would walk or make
// more than kMaxArrayWalk elements (or an array longer than a length can say).
bool WithinArrayWalk(NativeCall& call, int64_t count);
