// The table of movies a movie imported from: what makes export and font lookups reach
// a shared library's movie, and what runs the library's init actions once per importer.

#include <algorithm>

#include "movie/Movie.h"

bool Movie::HasImportedFrom(const Movie* source) const {
    return std::any_of(importSources.begin(), importSources.end(),
                       [source](const MovieLifeHandle* h) { return h->movie == source; });
}

void Movie::AddImportSource(Movie* source) {
    if (!source || source == this || HasImportedFrom(source)) return;
    MovieLifeHandle* handle = source->GetLifeHandle();
    if (!handle) return;
    importSources.reserve(importSources.size() + 1);
    handle->count++;
    importSources.push_back(handle);
}

void Movie::ReleaseImportSources() {
    for (MovieLifeHandle* handle : importSources) MovieLifeHandle::Release(handle);
    importSources.clear();
}
