#pragma once
// Native 252, the Array class: the constructor and the methods that read, grow, cut and
// join an array's elements (properties named by the decimal index, with "length").

#include <cstdint>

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

// False, after raising the player's out-of-memory flag, when a call would walk or make
// more than kMaxArrayWalk elements (or an array longer than a length can say).
bool WithinArrayWalk(NativeCall& call, int64_t count);
