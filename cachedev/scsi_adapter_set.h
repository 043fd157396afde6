// Cachedev's adapters: every port "\\.\scsiN:" that answers a class probe, kept by port
// number, and the one command buffer that the scan and the flush use in turn.
#pragma once

#include <cstdint>
#include <mutex>

#include "adapter/ioctl_buf.h"
#include "platform/system/win32_types.h"

class ScsiAdapterSet {
public:
    static constexpr int kSlotCount = 32;
    // The largest record a command of the set can carry: 36 + 25412 bytes.
    static constexpr std::uint32_t kCommandBufferSize = 25448;

    ScsiAdapterSet();
    virtual ~ScsiAdapterSet();
    ScsiAdapterSet(const ScsiAdapterSet&) = delete;
    ScsiAdapterSet& operator=(const ScsiAdapterSet&) = delete;

    // Opens the ports 0, 1, ... until one cannot be opened; keeps those that answer a probe.
    // Returns the number of ports opened.
    int OpenAdapters();
    // 1 when the adapter answers the 40-logical-drive or the 8-logical-drive probe.
    int ProbeAdapter(HANDLE adapter);
    // One mailbox command with the service's time-out and up to three tries; the status byte,
    // or TRC_ST_FAILED (255) when no try got an answer.
    int IssueMailboxCmd(HANDLE adapter, std::uint8_t opcode, const std::uint8_t params[6],
                        std::uint32_t data_length);
    // The flush command, then opcode 0xFE, to every kept adapter in port order.
    void FlushAllAdapters();

    int adapter_count() const { return adapter_count_; }

private:
    void close_all();

    std::mutex mutex_;  // the scan and the flush share the command buffer
    int adapter_count_ = 0;
    HANDLE slots_[kSlotCount];
    IoctlBuffer buffer_{kCommandBufferSize - MIOCTL_INFO_SIZE};
};
