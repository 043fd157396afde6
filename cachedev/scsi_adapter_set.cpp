/*
 * OpenAdapters probes the numbered SCSI ports through IssueMailboxCmd and keeps each answering
 * handle in the slot of its port; FlushAllAdapters later sends its two commands to those slots,
 * and close_all, also run by the destructor, closes them. All commands pass through the single
 * buffer_, and OpenAdapters and FlushAllAdapters hold mutex_ throughout.
 */
#include "cachedev/scsi_adapter_set.h"

#include <cstdio>

#include "adapter/adapter_records_enquiry.h"
#include "adapter/mailbox.h"
#include "adapter/trc_opcodes.h"
#include "platform/driver/device.h"

namespace {

// The service's mailbox rule: a long driver time-out, three tries, no pause between them.
constexpr MailboxRetryRule kCachedevMailboxRule{MAILBOX_TIMEOUT_SERVICE, 3, 4, 0};

constexpr std::uint32_t kEnquiry3ProbeLength = 764;
constexpr std::uint32_t kAdapterInquiryLength = sizeof(TarvRAID_AdapterInquiry);

}  // namespace

ScsiAdapterSet::ScsiAdapterSet() {
    for (HANDLE& h : slots_) h = INVALID_HANDLE_VALUE;
}

ScsiAdapterSet::~ScsiAdapterSet() { close_all(); }

// Each slot is set back to INVALID_HANDLE_VALUE, so a second call closes nothing twice.
void ScsiAdapterSet::close_all() {
    std::lock_guard<std::mutex> lock(mutex_);
    for (HANDLE& h : slots_) {
        if (h != INVALID_HANDLE_VALUE) rs::driver::CloseDevice(h);
        h = INVALID_HANDLE_VALUE;
    }
    adapter_count_ = 0;
}

int ScsiAdapterSet::IssueMailboxCmd(HANDLE adapter, std::uint8_t opcode, const std::uint8_t params[6],
                                    std::uint32_t data_length) {
    return SendMailboxWithRetries(adapter, opcode, params, data_length, buffer_.header(),
                                  kCachedevMailboxRule);
}

int ScsiAdapterSet::ProbeAdapter(HANDLE adapter) {
    const std::uint8_t enquiry3[6] = {TRC_EXT_ENQUIRY3, TRC_ENQ3_FULL, 0, 0, 0, 0};
    // The extended enquiry is tried first; only when its status is not TRC_ST_OK is the adapter
    // inquiry sent.
    if (IssueMailboxCmd(adapter, TRC_EXT_CMD, enquiry3, kEnquiry3ProbeLength) == TRC_ST_OK) return 1;
    const std::uint8_t none[6] = {};
    return IssueMailboxCmd(adapter, TRC_ADP_INQUIRY, none, kAdapterInquiryLength) == TRC_ST_OK ? 1 : 0;
}

int ScsiAdapterSet::OpenAdapters() {
    std::lock_guard<std::mutex> lock(mutex_);
    int opened = 0;
    for (int port = 0; port < kSlotCount; ++port) {
        char name[32];
        std::snprintf(name, sizeof name, "\\\\.\\scsi%d:", port);
        HANDLE adapter = rs::driver::OpenDevice(name);
        // The scan stops at the first port that cannot be opened, so a gap in the numbering hides
        // the ports after it; a port that opens but fails the probe is still counted in the
        // result.
        if (adapter == INVALID_HANDLE_VALUE) break;
        ++opened;
        if (ProbeAdapter(adapter)) {
            slots_[port] = adapter;
            ++adapter_count_;
        } else {
            rs::driver::CloseDevice(adapter);
        }
    }
    return opened;
}

void ScsiAdapterSet::FlushAllAdapters() {
    std::lock_guard<std::mutex> lock(mutex_);
    const std::uint8_t none[6] = {};
    for (HANDLE adapter : slots_) {
        if (adapter == INVALID_HANDLE_VALUE) continue;
        // A failing adapter must not keep the others from writing their caches back.
        IssueMailboxCmd(adapter, TRC_FLUSH_CACHE, none, 0);
        IssueMailboxCmd(adapter, TRC_CACHE_SHUTDOWN, none, 0);
    }
}
