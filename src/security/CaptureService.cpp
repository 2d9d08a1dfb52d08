#include "security/CaptureService.h"

CaptureService::~CaptureService() {
    std::lock_guard<std::mutex> hold(lock);
    while (head) {
        CaptureClient* client = head;
        head = client->next;
        client->next = nullptr;
        client->linked = false;
    }
}

void CaptureService::Link(CaptureClient* client) {
    std::lock_guard<std::mutex> hold(lock);
    if (!client || client->linked) return;
    client->next = head;
    client->linked = true;
    head = client;
}

void CaptureService::Unlink(CaptureClient* client) {
    std::lock_guard<std::mutex> hold(lock);
    if (!client || !client->linked) return;
    for (CaptureClient** link = &head; *link; link = &(*link)->next) {
        if (*link != client) continue;
        *link = client->next;
        client->next = nullptr;
        client->linked = false;
        return;
    }
}

int32_t CaptureService::Count() {
    std::lock_guard<std::mutex> hold(lock);
    int32_t count = 0;
    for (CaptureClient* c = head; c; c = c->next) count++;
    return count;
}

void CaptureService::NotifySettingsChanged() {
    std::lock_guard<std::mutex> hold(lock);
    for (CaptureClient* c = head; c; c = c->next) c->OnCaptureSettingsChanged();
}
