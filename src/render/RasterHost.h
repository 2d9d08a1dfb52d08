#pragma once
// What the rasteriser and the edge builder need of the player, behind a narrow
// interface so that they can run without one.

#include <cstdint>

#include "foundation/FileVersion.h"

class GradientRampCache;

class RasterHost {
public:
    virtual ~RasterHost() = default;
    // File version of the running script (drawing rules change at 8).
    virtual int32_t ScriptVersion() const { return kNewestFileVersion; }
    virtual bool UsesFloatMatrices() const { return HasFloatMatrices(ScriptVersion()); }
    // Corrupt drawing data stops the frame and the scripts.
    virtual void SetAbortFlag() {}
    // Called every 32 raster rows so that long paints do not starve sound.
    virtual void ServiceMixer() {}
    // Completes pending platform drawing on the target before pixels are written.
    virtual void FlushDrawing() {}
    // True while a frame goes to an output device as outlines.
    virtual bool VectorOutput() const { return false; }
    // The gradient ramp cache (gradient paints); null when none. Hosts without their
    // own share one process-wide cache.
    virtual GradientRampCache* RampCache();
};

// The host of rasterisers that run without a player.
RasterHost* DefaultRasterHost();
