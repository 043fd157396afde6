// Kernel-object handles: one HANDLE type for semaphores, events, processes, event-log
// sources and the device layer's handles, closed by CloseHandle and waited on by
// WaitForSingleObject. Other layers add their own kinds by deriving from KernelObject.
#pragma once

#include <memory>

#include "platform/system/win32_types.h"

namespace rs::sys {

class KernelObject {
public:
    virtual ~KernelObject() = default;
    // Waits up to ms milliseconds of machine time (INFINITE: no limit).
    // Returns WAIT_OBJECT_0, WAIT_TIMEOUT or WAIT_FAILED (with SetLastError).
    virtual DWORD wait(DWORD ms);
};

// Hands out a HANDLE that owns the object until CloseHandle.
HANDLE make_handle(std::unique_ptr<KernelObject> object);
// The object behind a live handle, or nullptr (bad, closed, null or INVALID_HANDLE_VALUE).
KernelObject* handle_object(HANDLE h);
// The object behind a live handle when it is of type T, else nullptr.
template <typename T>
T* handle_as(HANDLE h) {
    return dynamic_cast<T*>(handle_object(h));
}

}  // namespace rs::sys

// FALSE with ERROR_INVALID_HANDLE for handles that are not open.
BOOL CloseHandle(HANDLE h);
DWORD WaitForSingleObject(HANDLE h, DWORD milliseconds);

namespace rs::sys {

// Owns a HANDLE; closes it on destruction.
class UniqueHandle {
public:
    UniqueHandle() = default;
    explicit UniqueHandle(HANDLE h) : h_(h) {}
    ~UniqueHandle() { reset(); }
    UniqueHandle(UniqueHandle&& other) noexcept : h_(other.release()) {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;

    HANDLE get() const { return h_; }
    explicit operator bool() const { return h_ != nullptr && h_ != INVALID_HANDLE_VALUE; }
    HANDLE release() {
        HANDLE h = h_;
        h_ = nullptr;
        return h;
    }
    void reset(HANDLE h = nullptr) {
        if (*this) CloseHandle(h_);
        h_ = h;
    }

private:
    HANDLE h_ = nullptr;
};

}  // namespace rs::sys
