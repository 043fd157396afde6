/*
 * Reads an adapter's state for the change poll through the caller's reader and keeps every record
 * in the enquiry3 layout. On 8-LD firmware each read fetches the enquiry, saves its byte 151 and
 * converts it. On 40-LD firmware the snapshot fetches the whole enquiry3, and later polls fetch
 * only the notify part and merge it into `current`. ReadPollPresent builds on the `current` left
 * by the previous call, which ReadPollSnapshot fills first.
 */
#include "adapter/poll_state.h"

#include <cstring>

#include "adapter/enquiry3_state.h"
#include "adapter/trc_opcodes.h"

namespace {

constexpr std::size_t kByte151 = 151;

// Reads the 8-LD enquiry and converts it into `enq3`; `byte151` gets its byte 151.
int read_converted(const PollRecordReader& read, std::uint8_t* enq3, std::uint8_t* byte151) {
  std::uint8_t enq[ENQ8_RECORD_SIZE];
  const int status = read(TRC_ENQUIRY, 0, 0, ENQ8_RECORD_SIZE, enq);
  if (!TrcStatusHasData(status)) return status;
  *byte151 = enq[kByte151];
  EnquiryToEnquiry3(enq3, ENQ3_RECORD_SIZE, enq);
  return status;
}

}  // namespace

int ReadPollSnapshot(bool is_8ld, std::uint32_t enquiry3_length, const PollRecordReader& read,
                     PollRecords& state) {
  // Zeroed so that, when `enquiry3_length` is shorter than the record, the bytes past it stay zero
  // in both copies.
  std::uint8_t record[ENQ3_RECORD_SIZE] = {};
  std::uint8_t byte151 = 0;
  const int status =
      is_8ld ? read_converted(read, record, &byte151)
             : read(TRC_EXT_CMD, TRC_EXT_ENQUIRY3, TRC_ENQ3_FULL, enquiry3_length, record);
  if (!TrcStatusHasData(status)) return status;
  std::memcpy(state.snapshot, record, ENQ3_RECORD_SIZE);
  std::memcpy(state.current, record, ENQ3_RECORD_SIZE);
  *state.current151 = byte151;
  *state.previous151 = byte151;
  return status;
}

int ReadPollPresent(bool is_8ld, std::uint32_t enquiry3_length, const PollRecordReader& read,
                    PollRecords& state) {
  if (is_8ld) return read_converted(read, state.current, state.current151);
  *state.current151 = 0;
  *state.previous151 = 0;
  std::uint8_t notify[ENQ3_NOTIFY_SIZE];
  const int status = read(TRC_EXT_CMD, TRC_EXT_ENQUIRY3, TRC_ENQ3_NOTIFY_ONLY,
                          ENQ3_NOTIFY_SIZE, notify);
  if (!TrcStatusHasData(status)) return status;
  // When the compare is nonzero, the whole record is read into `current` instead, and that read's
  // status is answered.
  if (CompareEnquiry3(notify, state.current) != 0) {
    return read(TRC_EXT_CMD, TRC_EXT_ENQUIRY3, TRC_ENQ3_FULL, enquiry3_length, state.current);
  }
  ApplyNotify(state.current, notify);
  return status;
}
