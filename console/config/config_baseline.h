// The configuration a window started from (the configuration wizard plans on a copy of it): what
// the adapter had when last read and what the model held, kept to tell at the end whether
// either changed meanwhile. A plan built on a configuration that has changed would replace what
// was written since, so it must not be stored.
#pragma once

#include <memory>

#include "console/config/adapter_model.h"

class ConfigBaseline {
 public:
  explicit ConfigBaseline(const AdapterModel& model);

  // The model's configuration (its logical drives, arrays and drive roles) is no longer the
  // one taken.
  bool ChangedIn(const AdapterModel& model) const;
  // The adapter's configuration, as just read, is no longer the one last read when taken.
  bool ChangedOnAdapter(const ConfigImage& read) const;

 private:
  std::unique_ptr<ConfigImage> read_;
  std::unique_ptr<ConfigImage> current_;
  std::unique_ptr<ArrayTable> arrays_;
  int array_count_ = 0;
  int ld_count_ = 0;
};

// The two images describe the same configuration: the same logical drives laid out alike with
// the same policies (their states, which follow the drives, aside) and every device in the same
// state (online, ready, hot spare, failed ...). Device types are left out: a re-read merged into
// the model does not carry them.
bool same_configuration(const ConfigImage& a, const ConfigImage& b);

// The two images give every drive the same place: the same logical drives laid out alike and
// the same hot spares (global or dedicated to the same logical drive). Drive and logical-drive
// states may differ: a state changes nothing that a drive or logical-drive number names.
bool same_roles(const ConfigImage& a, const ConfigImage& b);

bool same_arrays(const ArrayTable& a, const ArrayTable& b);
