#pragma once
// The first frame of a movie, opened by a headless player in a process of its own, so
// that the peak resident memory measured is this load's alone. The benchmark starts
// this program again with kFirstFrameFlag and the movie's path or URL; the child prints
// one line: "<milliseconds> <peak KB before opening> <peak KB at the first frame>".

#include <cstdint>
#include <string>

constexpr const char* kFirstFrameFlag = "--first-frame-child";

struct FirstFrameResult {
    bool ok = false;
    double milliseconds = 0;
    int64_t peakBeforeKb = 0;
    int64_t peakKb = 0;
};

// The child's side: opens the movie, waits for its first frame, prints the line.
int RunFirstFrameChild(const char* movie);
// The parent's side: runs this program as the child for the movie and reads its line.
FirstFrameResult MeasureFirstFrameInChild(const std::string& movie);
