#include "foundation/GarbageCollector.h"
#include "foundation/GeneralHeap.h"
#include "foundation/PageHeap.h"
#include "security/CoreGlobals.h"

static_assert(kPageHeapStartPages == PageHeap::kInitialPages, "the page heap starts with the pages InitMemory names");

void InitMemory() {
    GarbageCollector::minimumHeapPages = kCollectorGrowthPages;
    // The page heap first, then the general heap over it.
    PageHeap::Global();
    GeneralHeap::Global();
}
