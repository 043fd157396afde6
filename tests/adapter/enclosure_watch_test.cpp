// The enclosure kind from INQUIRY data and the comparison of an enclosure's status: which
// changes are reported, with which bits, and that the configuration's counts never lead the
// comparison beyond the 100 bytes that were read.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

#include "adapter/enclosure_watch.h"

namespace {

std::array<std::uint8_t, 64> Inquiry(const char* vendor, const char* product, const char* at44) {
  std::array<std::uint8_t, 64> d{};
  d[0] = PERIPHERAL_PROCESSOR;
  std::memset(d.data() + 8, ' ', 28);
  std::memcpy(d.data() + 8, vendor, std::strlen(vendor));
  std::memcpy(d.data() + 16, product, std::strlen(product));
  std::memcpy(d.data() + 44, at44, std::strlen(at44));
  return d;
}

TEST(EnclosureKind, FirstMatchingTestDecides) {
  struct Case {
    const char* vendor;
    const char* product;
    const char* at44;
    std::uint8_t kind;
  };
  const Case cases[] = {
      {"ANY", "Processor", "SAF", ENCL_KIND_ADAPTER},
      {"ANY", "TarvRAID 3", "", ENCL_KIND_ADAPTER},
      {"ANY", "BACKPLANE", "SAF-TE", ENCL_KIND_SAFTE},
      {"CONNER  ", "CR6 ENCLOSURE", "", ENCL_KIND_CR6},
      {"CONNER  ", "ENCLOSURE 3", "", ENCL_KIND_CONNER},
      {"CONNERX ", "ENCLOSURE 3", "", ENCL_KIND_NONE},
      {"OTHER", "BOX", "", ENCL_KIND_NONE},
  };
  for (const Case& c : cases) {
    const auto d = Inquiry(c.vendor, c.product, c.at44);
    EXPECT_EQ(EnclosureKindOf(d.data(), static_cast<std::uint32_t>(d.size())), c.kind) << c.product;
  }
  // Data too short for the SAF-TE mark: no kind is read beyond it.
  const auto d = Inquiry("ANY", "BACKPLANE", "SAF");
  EXPECT_EQ(EnclosureKindOf(d.data(), 46), ENCL_KIND_NONE);
}

// Configuration: 3 fans, 2 supplies, 4 slots, 2 sensors; the flags at 3 + 2 + 4 + 2 + 2 = 13.
struct Status {
  std::array<std::uint8_t, ENCL_AREA_SIZE> config{};
  std::array<std::uint8_t, ENCL_AREA_SIZE> stored{};
  Status() {
    config[0] = 3;
    config[1] = 2;
    config[2] = 4;
    config[4] = 2;
  }
  bool Compare(const std::array<std::uint8_t, ENCL_AREA_SIZE>& fresh, ChangeEvent* e,
               std::uint8_t kind = ENCL_KIND_SAFTE) {
    *e = ChangeEvent{};
    return CompareEnclosureStatus(config.data(), stored.data(), fresh.data(), kind, e);
  }
};

TEST(EnclosureStatus, FansSuppliesAndTemperatureFlags) {
  Status s;
  ChangeEvent e{};
  auto fresh = s.stored;
  fresh[1] = 1;  // the second fan fails
  ASSERT_TRUE(s.Compare(fresh, &e));
  EXPECT_EQ(e.kind, CHANGE_ENCLOSURE);
  EXPECT_EQ(e.a, 2u);
  EXPECT_FALSE(s.Compare(fresh, &e)) << "reported once";

  fresh[3 + 1] = 0x10;  // the second power supply
  ASSERT_TRUE(s.Compare(fresh, &e));
  EXPECT_EQ(e.b, 2u);

  fresh[13] = 0x80;
  fresh[14] = 0x01;
  ASSERT_TRUE(s.Compare(fresh, &e));
  EXPECT_EQ(static_cast<std::int32_t>(e.c), -32767);

  // Flags back to 0: taken over without an event.
  fresh[13] = 0;
  fresh[14] = 0;
  EXPECT_FALSE(s.Compare(fresh, &e));
  EXPECT_EQ(s.stored[13], 0);
  // Kind 3 enclosures have no temperature flags to compare.
  fresh[13] = 0x80;
  EXPECT_FALSE(s.Compare(fresh, &e, ENCL_KIND_CONNER));
}

TEST(EnclosureStatus, CountsBeyondTheReadBytesAreBounded) {
  Status s;
  s.config[0] = 250;  // fans
  s.config[1] = 250;  // supplies
  ChangeEvent e{};
  auto fresh = s.stored;
  fresh[40] = 1;  // fan 40: compared, but no bit of the event names it
  ASSERT_TRUE(s.Compare(fresh, &e));
  EXPECT_EQ(e.a, 0u);
  fresh[99] = 1;
  ASSERT_TRUE(s.Compare(fresh, &e));
  EXPECT_EQ(s.stored[99], 1);
}

}  // namespace
