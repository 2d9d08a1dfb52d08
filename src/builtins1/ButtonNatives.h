#pragma once
// Native 105, button objects: the constructor (0) marks the object a button and gives
// the prototype its "tabIndex" accessor (1, 2); 3 the depth; 4 and 5 the nine-slice grid
// (version 8 on); then filters (6, 7), bitmap caching (8, 9) and blend mode (10, 11).

#include <cstdint>

struct NativeCall;

constexpr unsigned kNativeButton = 105;

enum ButtonMethod : int32_t {
    kButtonConstruct = 0,
    kButtonTabIndex = 1,
    kButtonSetTabIndex = 2,
    kButtonGetDepth = 3,
    kButtonScalingGrid = 4,
    kButtonSetScalingGrid = 5,
    kButtonFilters = 6,
    kButtonSetFilters = 7,
    kButtonCacheAsBitmap = 8,
    kButtonSetCacheAsBitmap = 9,
    kButtonBlendMode = 10,
    kButtonSetBlendMode = 11,
};

void ButtonDispatcher(NativeCall& call);
