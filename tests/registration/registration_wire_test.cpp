/*
 * Checks the registration byte formats: how each operation's request is encoded, which operations
 * keep their data length, and how list replies lay names out in zero-padded 256-byte slots.
 */
#include "registration/core/registration_wire.h"

#include <gtest/gtest.h>

namespace registration {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(RegistrationWire, RequestsCarryANameOnlyForRegistrationOperations) {
  EXPECT_EQ(encode_request(REGISTER_SERVER, 3, 3, "abc"), (Bytes{1, 3, 3, 'a', 'b', 'c'}));
  // The name is cut to datasz, so "abc" with a length of 2 sends only "ab".
  EXPECT_EQ(encode_request(UNREGISTER_SERVER, 2, 2, "abc"), (Bytes{0, 2, 2, 'a', 'b'}));
  // A list-part request drops the name and keeps 7 as its part number.
  EXPECT_EQ(encode_request(QUERY_SERVER_LIST_EXT, 0, 7, "ignored"), (Bytes{3, 0, 7}));
  EXPECT_EQ(encode_request(QUERY_SERVER_LIST, 0, 0, ""), (Bytes{2, 0, 0}));
  // A 300-character name with length 255 is capped at kMaxRequestSize.
  EXPECT_EQ(encode_request(RE_REGISTER_SERVER, 255, 255, std::string(300, 'n')).size(),
            kMaxRequestSize);
}

TEST(RegistrationWire, DataLengthFollowsTheOperation) {
  EXPECT_EQ(request_data_length(REGISTER_SERVER, 200), 200u);
  EXPECT_EQ(request_data_length(QUERY_SERVER_LIST_EXT, 200), 0u);  // the part number
  EXPECT_EQ(request_data_length(QUERY_SERVER_LIST, 9), 0u);
  // An unknown operation keeps the length it was given.
  EXPECT_EQ(request_data_length(7, 9), 9u);
}

TEST(RegistrationWire, ListRepliesHoldZeroPaddedSlots) {
  const Bytes reply = encode_reply(QUERY_SERVER_LIST_EXT, 0, 2, {"A1", std::string(300, 'z')});
  ASSERT_EQ(reply.size(), 2u + 2 * 256);
  EXPECT_EQ(reply[0], 0);
  EXPECT_EQ(reply[1], 2);
  EXPECT_EQ(slot_text(reply.data() + 2), "A1");
  EXPECT_EQ(reply[2 + 255], 0);
  // A 300-character name fills 255 bytes, leaving the slot's last byte zero.
  EXPECT_EQ(slot_text(reply.data() + 2 + 256), std::string(255, 'z'));
  EXPECT_EQ(encode_reply(REGISTER_SERVER, 0xFF, 0), (Bytes{0xFF, 0}));
  EXPECT_EQ(encode_reply(7, 0, 9), (Bytes{0, 9}));
}

TEST(RegistrationWire, SlotTextNeverReadsPastTheSlot) {
  const Bytes slot(256, 'q');
  // A slot with no zero byte reads as all 256 bytes.
  EXPECT_EQ(slot_text(slot.data()), std::string(256, 'q'));
}

}  // namespace
}  // namespace registration
