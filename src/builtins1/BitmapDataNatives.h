#pragma once
// Native 1100, script bitmaps (kind 0x1b): the object's native data is a renderer
// BitmapData, released by the finaliser; these natives convert and clamp the script's
// arguments and call its operations.

#include <cstdint>

struct NativeCall;
struct ScriptValue;
class BitmapData;

enum BitmapDataMethod : int32_t {
    kBitmapDataConstruct = 0,
    kBitmapDataGetPixel = 1,
    kBitmapDataSetPixel = 2,
    kBitmapDataFillRect = 3,
    kBitmapDataCopyPixels = 4,
    kBitmapDataApplyFilter = 5,
    kBitmapDataScroll = 6,
    kBitmapDataThreshold = 7,
    kBitmapDataDraw = 8,
    kBitmapDataPixelDissolve = 9,
    kBitmapDataGetPixel32 = 10,
    kBitmapDataSetPixel32 = 11,
    kBitmapDataFloodFill = 12,
    kBitmapDataGetColorBoundsRect = 13,
    kBitmapDataPerlinNoise = 14,
    kBitmapDataColorTransform = 15,
    kBitmapDataHitTest = 16,
    kBitmapDataPaletteMap = 17,
    kBitmapDataMerge = 18,
    kBitmapDataNoise = 19,
    kBitmapDataCopyChannel = 20,
    kBitmapDataClone = 21,
    kBitmapDataDispose = 22,
    kBitmapDataGenerateFilterRect = 23,
    kBitmapDataCompare = 24,
    kBitmapDataLoadBitmap = 40,
    kBitmapDataWidth = 100,
    kBitmapDataHeight = 102,
    kBitmapDataRectangle = 104,
    kBitmapDataTransparent = 106,
};

// The result codes of the instance methods.
enum BitmapDataResult : int32_t {
    kBitmapDataNotRun = -1,
    kBitmapDataNotABitmap = -2,
    kBitmapDataNoSurface = -3,
    kBitmapDataBadArgument = -4,
    // draw: the running code may not read a movie the clip shows.
    kBitmapDataDrawRefused = -5,
};

void BitmapDataDispatcher(NativeCall& call);

// The renderer bitmap of a script bitmap object (with or without a surface), else null.
BitmapData* ScriptBitmapDataOf(const ScriptValue& value);
