// The table of movies a movie imported from: what makes export and font lookups reach
// a shared library's movie, and what runs the library's init actions once per importer.

#include <algorithm>

#include "foundation/HashTable.h"
#include "movie/Movie.h"
#include "movie/MoviePlayerHooks.h"
#include "movie/SceneRoot.h"
#include "movie/TagReader.h"
#include "movie/TagTable.h"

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

namespace {

// Import chains longer than this are taken for cycles.
constexpr int32_t kMaxImportDepth = 32;
constexpr int32_t kFirstImportRulesVersion = 6;

}  // namespace

Definition* Movie::LookupImportedExport(const char* name, int32_t depth) const {
    if (depth >= kMaxImportDepth) return nullptr;
    Definition* found = nullptr;
    ForEachImportSource([&](Movie* source) {
        if (found) return;
        Definition* d = reinterpret_cast<Definition*>(source->exportTable->GetOrNull(HashTable::Key(name)));
        if (d && d->kind == kKindImport) d = d->importTarget;
        if (!d && source->GetVersion() >= kFirstImportRulesVersion) d = source->LookupImportedExport(name, depth + 1);
        found = d;
    });
    return found;
}

void Movie::NoteResolvedImport(Definition* placeholder, const char* name, Movie& source) {
    const Definition* entry = reinterpret_cast<Definition*>(source.exportTable->GetOrNull(HashTable::Key(name)));
    Movie* owner = entry && entry->kind == kKindImport ? &source : placeholder->importTarget->owner;
    if (!owner || GetVersion() < kFirstImportRulesVersion) return;
    if (!HasImportedFrom(owner)) {
        QueueInitActionsOf(*owner);
        AddImportSource(owner);
    }
    if (!exportTable->GetOrNull(HashTable::Key(name))) SetExportName(placeholder, name);
}

void Movie::QueueInitActionsOf(Movie& owner) {
    if (!scene || !owner.GetData() || &owner == this) return;
    TagReader r;
    r.Init(owner.GetData(), owner.GetFirstTagPosition(), owner.GetLoaded());
    for (;;) {
        int code = r.ReadTagHeader(owner.GetLoaded());
        if (code == kTagBad) {
            Player().SetAbortFlag();
            return;
        }
        if (code == kTagNotArrived || code == kTagCodeEnd) return;
        if (code == kTagCodeInitActions && r.tagEnd - r.position > 2)
            scene->QueueInitActions(owner.GetData() + r.position + 2, r.position + 2, this);
        r.position = r.tagEnd;
    }
}
