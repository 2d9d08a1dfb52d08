// The character dictionary of a movie, its export and font-name tables, the release of
// its content and the gate that holds its tags back while an import is pending.

#include <cstring>
#include <new>

#include "foundation/HashTable.h"
#include "foundation/TextHelpers.h"
#include "movie/Movie.h"
#include "movie/BitmapInstance.h"
#include "movie/MoviePlayerHooks.h"
#include "movie/MovieSoundHooks.h"
#include "movie/SceneRoot.h"
#include "render/PixelBuffer.h"

// Keeps a movie's characters in chains picked by the low seven bits of the id, beside tables that
// map export and font names to the same records. The records own their decoded contents; the
// tables own only their key text. A pending import closes a gate: BeginImport sets
// importSourceLevel and holds queued actions, AreImportsResolved asks for the source when polled,
// and ResolveImportTag fills the placeholder records if allowed and opens the gate whatever the
// answer.
Definition::Definition(Movie* o, uint16_t i, int32_t k, uint8_t code) : owner(o), kind(k), id(i), tagCode(code) {}

Definition::~Definition() {
    FreeContents();
    FreeText(exportName);
    FreeText(importName);
}

// Channels stop first because they may still be playing this sound's data. The decoded bitmap
// leaves the budget before its image is deleted, and the pointers are nulled so the destructor can
// call this again after an earlier release.
void Definition::FreeContents() {
    if (kind == kKindSound && owner) owner->Sound().StopChannelsOf(*this);
    video.frames.reset();
    video.frameLengths.reset();
    font.kerning.reset();
    font.zones.reset();
    DecodedBitmapBudget::Remove(&bitmap.decoded);
    delete bitmap.decoded.image;
    bitmap.decoded.image = nullptr;
    delete bitmapData;
    bitmapData = nullptr;
}

Rect Definition::ReadScalingGrid() const {
    Rect grid;
    if (!scalingGrid || scalingGridLength <= 0) return grid;
    TagReader r;
    r.Init(scalingGrid, 0, scalingGridLength);
    r.ReadRect(&grid);
    if (r.HasError()) grid.SetEmpty();
    return grid;
}

// Lookups use both tables without a null check, so this must run before any of them. The tables
// free their keys, so each key inserted must be a heap copy.
void Movie::CreateTables() {
    exportTable.reset(new StringKeyHashTable(15, StringKeyHashTable::kCaseSensitive | StringKeyHashTable::kOwnsKeys));
    fontNames.reset(new StringKeyHashTable(127, StringKeyHashTable::kCaseSensitive | StringKeyHashTable::kOwnsKeys));
}

Definition* Movie::FindDefinition(uint16_t id) const {
    // Ids 44 and 172 share a chain, since 172 & 0x7f is 44, so the id itself must still be
    // compared.
    Definition* d = buckets[id & 0x7f];
    while (d && d->id != id) d = d->chainNext;
    // Placeholders resolve to records of other movies, which may be placeholders too;
    // a chain longer than any real one is a loop.
    for (int hops = 0; d && d->kind == kKindImport; hops++) {
        if (hops > 64) return nullptr;
        d = d->importTarget;
    }
    return d;
}

Definition* Movie::CreateDefinition(uint16_t id) {
    // head refers to the bucket slot itself, so assigning it below links the new record in front.
    // An id already taken, even by a placeholder, is refused with null, as is a failed allocation.
    Definition*& head = buckets[id & 0x7f];
    for (Definition* d = head; d; d = d->chainNext)
        if (d->id == id) return nullptr;
    Definition* d = new (std::nothrow) Definition(this, id, kKindShape, 0);
    if (!d) return nullptr;
    d->chainNext = head;
    head = d;
    return d;
}

void Movie::RemoveDefinition(uint16_t id, bool freeNow) {
    // link points at the pointer that leads to the current record, so the head and later records
    // unlink alike. After an unlink it stays put and leads to the next record.
    Definition** link = &buckets[id & 0x7f];
    while (*link) {
        Definition* d = *link;
        if (d->id != id) {
            link = &d->chainNext;
            continue;
        }
        *link = d->chainNext;
        if (d->exportName) {
            exportTable->Remove(HashTable::Key(d->exportName));
            FreeText(d->exportName);
            d->exportName = nullptr;
        }
        if (freeNow) {
            delete d;
        } else {
            // A record kept alive leaves the id chains but stays valid for its holders until
            // FreeDefinitions; chainNext now links the retired list.
            d->id = kIdRetired;
            d->chainNext = retired;
            retired = d;
        }
    }
}

Definition* Movie::LookupExportName(const char* name) const {
    if (!name) return nullptr;
    Definition* d = reinterpret_cast<Definition*>(exportTable->GetOrNull(HashTable::Key(name)));
    // A placeholder yields its target after one step, null while unresolved, and does not fall
    // through to the imported movies.
    if (d && d->kind == kKindImport) return d->importTarget;
    if (!d && GetVersion() >= 6) d = LookupImportedExport(name, 0);
    return d;
}

void Movie::SetExportName(Definition* record, const char* name) {
    if (!record || !name) return;
    Definition* before = LookupExportName(name);
    if (before == record) return;
    if (before) {
        FreeText(before->exportName);
        before->exportName = nullptr;
    }
    if (record->exportName) {
        exportTable->Remove(HashTable::Key(record->exportName));
        FreeText(record->exportName);
        record->exportName = nullptr;
    }
    // The table owns key and the record owns own, so one can be freed without the other. If
    // anything fails, both are freed and the record ends up with no export name.
    char* key = DuplicateText(name);
    char* own = DuplicateText(name);
    if (!key || !own || !exportTable->Insert(HashTable::Key(key), HashTable::Value(record))) {
        FreeText(key);
        FreeText(own);
        return;
    }
    record->exportName = own;
}

Definition* Movie::LookupExportNameCached(ExportNameCache& cache) const {
    if (!cache.record) cache.record = LookupExportName(cache.name);
    return cache.record;
}

MovieLifeHandle* Movie::GetLifeHandle() {
    if (!lifeHandle) {
        lifeHandle = new (std::nothrow) MovieLifeHandle;
        if (!lifeHandle) return nullptr;
        lifeHandle->movie = this;
        lifeHandle->count = 1;
    }
    return lifeHandle;
}

void MovieLifeHandle::Release(MovieLifeHandle* handle) {
    if (handle && --handle->count <= 0) delete handle;
}

Definition* Movie::FindFontByKey(const char* key) const {
    return key ? reinterpret_cast<Definition*>(fontNames->GetOrNull(HashTable::Key(key))) : nullptr;
}

void Movie::AddFontName(const char* key, Definition* font) {
    if (!key || FindFontByKey(key)) return;
    char* own = DuplicateText(key);
    if (own && !fontNames->Insert(HashTable::Key(own), HashTable::Value(font))) FreeText(own);
}

void Movie::FreeDefinitions() {
    for (Definition*& head : buckets) {
        while (head) {
            Definition* d = head;
            head = d->chainNext;
            delete d;
        }
    }
    while (retired) {
        Definition* d = retired;
        retired = d->chainNext;
        delete d;
    }
}

void Movie::ReleaseContent() {
    if (ownObject && scene) {
        PlacedObject* object = ownObject;
        // The links between movie and object are cut both ways first, so removing the object
        // cannot reach this movie through them.
        ownObject = nullptr;
        object->timeline = nullptr;
        if (object->parent) scene->RemoveAtDepth(object->parent, object->depth);
    }
    if (!IsSecondEngineMovie()) FreeDefinitions();
    inflater.reset();
    // After FreeDefinitions the entries point at deleted records, so no name may be looked up
    // before this clear.
    exportTable->Clear();
    fontNames->Clear();
    ReleaseImportSources();
    jpegTables = nullptr;
    jpegTablesLength = 0;
    if (scene) scene->RemoveActionsOf(this);
    for (ActionFifo& held : heldActions) held.Clear();
    sceneTable.reset();
    handledCodeTags.clear();
    codeTagPosition = -1;
    reader.position = firstTagPosition;
    flags &= uint16_t(~kEndSeen);
    currentFrame = -1;
    labelPosition = nullptr;
}

void Movie::ClearContent() {
    ReleaseContent();
    Sound().StopStreamSound(*this);
    data.reset();
    reader.Init(nullptr, 0, 0);
    Reset();
    flags &= uint16_t(~kEndSeen);
    // The receiver starts over.
    headerCollected = 0;
    totalLength = -1;
    loaded = 0;
    capacity = 0;
    framesLoaded = 0;
    scanPosition = 0;
    firstTagPosition = 0;
    fileHeaderChecked = false;
    movieHeaderParsed = false;
    attributes = 0;
    expectedLength = -1;
    importSourceLevel = -1;
    importEntryPosition = 0;
    importCheckPending = false;
    started = false;
}

void Movie::BeginImport(int32_t sourceLevel, int32_t entryPosition, int32_t tagEnd) {
    importSourceLevel = sourceLevel;
    importEntryPosition = entryPosition;
    importTagEnd = tagEnd;
    // Actions queued so far for this timeline wait with the tags.
    if (scene) {
        // heldActions is indexed by this order, which ResolveImportTag repeats; changing one alone
        // would return actions to the wrong queue.
        ActionFifo* queues[4] = {&scene->initQueue, &scene->constructQueue, &scene->frameQueue, &scene->priorityQueue};
        for (int i = 0; i < 4; i++) queues[i]->MoveEntriesOf(this, heldActions[i]);
    }
}

bool Movie::AreImportsResolved() {
    if (importSourceLevel == -1) return true;
    if (importCheckPending) return false;
    Movie* source = Player().FindLevel(importSourceLevel);
    if (!source) return false;
    if (source == this) {
        // A movie importing from itself waits only for its own start; asking AreImportsResolved
        // here would recurse without end.
        if (!started) return false;
    } else if (!source->started || !source->AreImportsResolved()) {
        return false;
    }
    RequestImportSource(source);
    // The request may settle at once or stay pending, so the gate is read again. A refusal opens
    // it as well.
    return importSourceLevel == -1;
}

void Movie::RequestImportSource(Movie* source) {
    if (!source) {
        ResolveImportTag(nullptr, false);
        return;
    }
    if (GetVersion() <= 5) {
        // A version 5 importer gets nothing from a version 6 source, without the player being
        // asked.
        ResolveImportTag(source, source->GetVersion() <= 5);
        return;
    }
    int answer = Player().RequestImportPermission(*this, *source);
    if (answer < 0) {
        importCheckPending = true;
        return;
    }
    ResolveImportTag(source, answer != 0);
}

void Movie::CompleteImportCheck(Movie* source, bool allowed) {
    // An answer with no check pending, such as a repeated one or one after ClearContent, is
    // dropped.
    if (!importCheckPending) return;
    importCheckPending = false;
    ResolveImportTag(source, source && allowed);
}

void Movie::ResolveImportTag(Movie* source, bool allowed) {
    if (source && source != this && (source->IsSecondEngineMovie() || IsSecondEngineMovie())) {
        // Second-engine movies share through their own domains, never through import tags.
        if (source->IsSecondEngineMovie() != IsSecondEngineMovie()) Player().ReportImportEngineMismatch(*this, *source);
        allowed = false;
    }
    if (allowed && source && data && importEntryPosition > 0) {
        TagReader r;
        r.Init(data.get(), importEntryPosition, loaded);
        r.tagEnd = importTagEnd;
        uint16_t count = r.ReadU16();
        for (uint16_t i = 0; i < count && !r.HasError(); i++) {
            uint16_t id = r.ReadU16();
            const char* name = r.ReadStringInPlace();
            if (!name) break;
            // Walks the chain directly, since FindDefinition would follow a placeholder to its
            // target instead of returning it.
            Definition* placeholder = buckets[id & 0x7f];
            while (placeholder && placeholder->id != id) placeholder = placeholder->chainNext;
            if (placeholder && placeholder->kind == kKindImport) {
                placeholder->importTarget = source->LookupExportName(name);
                if (placeholder->importTarget) NoteResolvedImport(placeholder, name, *source);
            }
        }
    }
    importSourceLevel = -1;
    importEntryPosition = 0;
    if (scene) {
        ActionFifo* queues[4] = {&scene->initQueue, &scene->constructQueue, &scene->frameQueue, &scene->priorityQueue};
        // Actions held since BeginImport go ahead of those queued while the gate was closed.
        for (int i = 0; i < 4; i++) queues[i]->PrependAll(heldActions[i]);
    }
}
