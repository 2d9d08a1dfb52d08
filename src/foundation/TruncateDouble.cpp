#include "foundation/TruncateDouble.h"

#include <cmath>

int64_t TruncateDoubleToInt64(double value) {
    // The cast itself is undefined outside the range; the hardware answer is this.
    if (!(std::fabs(value) < 9223372036854775808.0)) return INT64_MIN;
    return static_cast<int64_t>(value);
}
