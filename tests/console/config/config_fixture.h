// Images built by hand for the model's tests, and fresh engine state per test.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <memory>
#include <utility>

#include "console/access/engine_globals.h"
#include "console/config/config_converters.h"
#include "console/config/config_model.h"

namespace configtest {

using Drive = std::pair<int, int>;  // channel, target

inline std::unique_ptr<ConfigImage> FreshImage() {
  auto image = std::make_unique<ConfigImage>();
  make_fresh_image(*image);
  return image;
}

// A disk at (channel, target) of `blocks` with a state.
inline void AddDisk(ConfigImage& image, Drive d, std::uint32_t blocks, std::uint8_t state = DEV_STATE_READY,
                    std::uint8_t dedicated = 0) {
  DeviceRecord& r = device_of(image, d.first, d.second);
  r.type = DEV_TYPE_DISK;
  r.read_state = r.state = state;
  r.size_blocks = blocks;
  r.dedicated_ld = dedicated;
}

// Appends a logical drive whose spans each hold the given drives (one list per span), every
// span `length` blocks from `start` + span x length.
inline LdRecord& AddLd(ConfigImage& image, std::uint8_t level, std::initializer_list<std::initializer_list<Drive>> spans,
                       std::uint32_t length, std::uint32_t start = 0, std::uint8_t stripe = 7) {
  LdRecord& ld = image.ld[image.ld_count++];
  std::memset(&ld, 0, sizeof ld);
  ld.raid_level = level;
  ld.stripe = stripe;
  ld.arms = static_cast<std::uint8_t>(spans.begin()->size());
  int s = 0;
  for (const auto& span : spans) {
    int a = 0;
    for (const Drive& d : span) {
      ld.arm[a].span_count = static_cast<std::uint8_t>(spans.size());
      ld.arm[a].drive[s] = drive_byte(d.first, d.second);
      if (device_of(image, d.first, d.second).state == DEV_STATE_READY) {
        device_of(image, d.first, d.second).read_state = device_of(image, d.first, d.second).state = DEV_STATE_ONLINE;
      }
      ++a;
    }
    ld.span_start[s] = start + static_cast<std::uint32_t>(s) * length;
    ld.span_length[s] = length;
    ++s;
  }
  return ld;
}

class ModelTest : public testing::Test {
 protected:
  ModelTest() {
    reset_engine_globals();
    ChannelCount = 4;
    SetSpanFormat(0, SPAN_FORMAT_CLEAR_ALL);
  }
  ~ModelTest() override {
    reset_engine_globals();
    SetSpanFormat(0, SPAN_FORMAT_CLEAR_ALL);
  }
};

}  // namespace configtest
