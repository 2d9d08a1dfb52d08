#pragma once

#include "foundation/GarbageCollector.h"
#include "player/ScriptValue.h"

// A pending call of the host's script bridge: two texts (FreeText, owned), three values
// (scanned while the record lives) and the next record.
struct ExternalCallRecord {
    explicit ExternalCallRecord(GarbageCollector* collector) : root(collector, values, sizeof values) {}
    ~ExternalCallRecord();
    ExternalCallRecord(const ExternalCallRecord&) = delete;
    ExternalCallRecord& operator=(const ExternalCallRecord&) = delete;

    char* name = nullptr;
    char* text = nullptr;
    ScriptValue values[3];
    ExternalCallRecord* next = nullptr;

private:
    RootRange root;
};
