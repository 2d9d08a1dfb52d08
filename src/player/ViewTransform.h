#pragma once

// Twips to window pixels: pixel = offset + twips x scale, per axis (the scene root's
// view transform divided by its raster scale).
struct ViewTransform {
    double scaleX = 1.0 / 20;
    double scaleY = 1.0 / 20;
    double offsetX = 0;
    double offsetY = 0;
    int antiAliasShift = 0;
};
