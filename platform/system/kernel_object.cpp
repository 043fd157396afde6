/*
 * Keeps every live HANDLE in one process-wide table, guarded by one mutex, that maps the handle
 * (the object's own address) to a shared owner. make_handle inserts into it and CloseHandle
 * removes from it. Lookups copy the shared pointer, so a wait can run outside the lock while
 * another thread closes the handle.
 */
#include "platform/system/kernel_object.h"

#include <mutex>
#include <unordered_map>

#include "platform/system/last_error.h"

namespace rs::sys {
namespace {

std::mutex g_handles_mutex;
std::unordered_map<HANDLE, std::shared_ptr<KernelObject>>& handles() {
    // Allocated once and never freed, so the table is still usable while static objects are being
    // destroyed at exit.
    static auto* table = new std::unordered_map<HANDLE, std::shared_ptr<KernelObject>>();
    return *table;
}

std::shared_ptr<KernelObject> find(HANDLE h) {
    std::lock_guard<std::mutex> lock(g_handles_mutex);
    auto it = handles().find(h);
    return it == handles().end() ? nullptr : it->second;
}

}  // namespace

DWORD KernelObject::wait(DWORD) {
    SetLastError(ERROR_INVALID_HANDLE);
    return WAIT_FAILED;
}

HANDLE make_handle(std::unique_ptr<KernelObject> object) {
    if (!object) return nullptr;
    // The object's address serves as the handle and is unique among live objects; a null object
    // gives a null handle, which no lookup ever finds.
    HANDLE h = object.get();
    std::lock_guard<std::mutex> lock(g_handles_mutex);
    handles().emplace(h, std::shared_ptr<KernelObject>(std::move(object)));
    return h;
}

// The raw pointer stays valid only while the handle stays open, since the table's shared owner is
// what keeps the object alive.
KernelObject* handle_object(HANDLE h) { return find(h).get(); }

}  // namespace rs::sys

BOOL CloseHandle(HANDLE h) {
    std::shared_ptr<rs::sys::KernelObject> object;
    {
        std::lock_guard<std::mutex> lock(rs::sys::g_handles_mutex);
        auto it = rs::sys::handles().find(h);
        if (it == rs::sys::handles().end()) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        // Moving the owner out before erasing lets the object be destroyed after the mutex is
        // released, so a destructor that closes or makes handles itself cannot deadlock on the
        // table lock.
        object = std::move(it->second);
        rs::sys::handles().erase(it);
    }
    object.reset();  // a wait still running on another thread keeps it alive until it returns
    return TRUE;
}

DWORD WaitForSingleObject(HANDLE h, DWORD milliseconds) {
    std::shared_ptr<rs::sys::KernelObject> object = rs::sys::find(h);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
    }
    // The wait runs on the copy taken by find, without the table lock, so other handles stay
    // usable meanwhile.
    return object->wait(milliseconds);
}
