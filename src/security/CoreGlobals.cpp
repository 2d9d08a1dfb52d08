/*
 * Counts the holders of the process's shared record and ties its services and platform state to
 * that count. The first Acquire makes the services, marks the trust flags as set and then runs
 * PlatformSetup, which reads the configuration; the last Release undoes this, services first. The
 * font-name table, trust flags and character-set table are made when first needed.
 */
#include "security/CoreGlobals.h"

#include <new>

#include "foundation/HashTable.h"
#include "foundation/TextHelpers.h"
#include "platform/NetworkService.h"
#include "platform/OsServices.h"
#include "platform/PlatformServices.h"
#include "platform/ProxyService.h"
#include "platform/TransferRegistry.h"
#include "security/CaptureService.h"
#include "security/CharsetTable.h"

namespace {

CoreGlobals* current = nullptr;

constexpr uint32_t kFontNameBuckets = 15;

}  // namespace

CoreGlobals* CoreGlobals::Current() { return current; }

RandomState* CoreGlobals::RandomGenerator() {
    static RandomState state;
    return &state;
}

CoreGlobals::CoreGlobals() = default;

CoreGlobals::~CoreGlobals() {
    DestroyServices();
    PlatformRelease();
    trustFlags.reset();
}

void CoreGlobals::Acquire() {
    if (useCount == 0) {
        CreateServices();
        LocalTrustFlags* flags = GetTrustFlags();
        // A value set before the first acquisition is kept: flags that already hold 0 with isSet 1
        // stay at 0.
        if (flags && !flags->isSet) flags->Set(1);
        PlatformSetup();
    }
    useCount++;
}

void CoreGlobals::Release() {
    // An extra release must not take the count to -1, or the next Acquire would miss its test for
    // 0 and create nothing.
    if (useCount <= 0) return;
    if (--useCount == 0) {
        DestroyServices();
        PlatformRelease();
        trustFlags.reset();
    }
}

void CoreGlobals::CreateServices() {
    requestRegistry.reset(new (std::nothrow) TransferRegistry());
    networkService.reset(new (std::nothrow) NetworkService(requestRegistry.get(), nullptr));
    captureService.reset(new (std::nothrow) CaptureService(this));
    proxyService.reset(new (std::nothrow) ProxyService());
    if (networkService) networkService->SetProxies(proxyService.get());
}

void CoreGlobals::DestroyServices() {
    if (requestRegistry) requestRegistry->MarkAllClosed();
    networkService.reset();
    captureService.reset();
    proxyService.reset();
    // Goes last, since the network service was given its raw pointer.
    requestRegistry.reset();
}

void CoreGlobals::PlatformSetup() {
    // Set ahead of the early return, so a repeated set-up still makes this record the current one.
    current = this;
    if (platformSetUp) return;
    platformSetUp = true;
    // The OS services live only for the set-up.
    std::unique_ptr<OsServices> os(new (std::nothrow) OsServices());
    processorSpeedMhz = ReadProcessorSpeed();
    os.reset();
    RunConfigurationStep();
    // Every system this runs on has what the newer-system paths need (the hand cursor
    // among them).
    isWindows2000OrLater = 1;
}

void CoreGlobals::PlatformRelease() {
    if (current == this) current = nullptr;
    platformSetUp = false;
    fontNames.reset();
    charsetTable.reset();
    ForgetTrust();
}

LocalTrustFlags* CoreGlobals::GetTrustFlags() {
    if (!trustFlags) trustFlags.reset(new (std::nothrow) LocalTrustFlags());
    return trustFlags.get();
}

CharsetTable* CoreGlobals::GetCharsetTable() {
    if (!charsetTable) charsetTable.reset(new (std::nothrow) CharsetTable());
    return charsetTable.get();
}

bool CoreGlobals::AddFontName(const char* name, uint8_t flag) {
    if (!name) return false;
    if (!fontNames) {
        fontNames.reset(new (std::nothrow)
            StringKeyHashTable(kFontNameBuckets, StringKeyHashTable::kCaseSensitive | StringKeyHashTable::kOwnsKeys));
        if (!fontNames) return false;
    }
    // A name added again takes the new flag.
    fontNames->Remove(name);
    // The table owns its keys, so it gets a copy, which is still this method's to free when Insert
    // fails. The old entry is gone by then, so a failure leaves the name absent.
    char* key = DuplicateText(name);
    if (!key) return false;
    if (!fontNames->Insert(HashTable::Key(key), HashTable::Value(flag))) {
        FreeText(key);
        return false;
    }
    return true;
}

bool CoreGlobals::FindFontName(const char* name, uint8_t* flag) const {
    HashTable::Value value = 0;
    if (!name || !fontNames || !fontNames->Lookup(name, &value)) return false;
    if (flag) *flag = uint8_t(value);
    return true;
}
