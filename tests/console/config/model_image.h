// The tests' way to give a model a configuration as a read from the adapter gives it: both
// images, and the array tables built from it.
#pragma once

#include "console/config/adapter_model.h"
#include "console/config/config_converters.h"

inline void load_image(AdapterModel& model, const ConfigImage& image) {
  model.previous() = image;
  model.current() = image;
  build_array_table(model.working_arrays(), image);
  model.applied_arrays() = model.working_arrays();
  model.UpdateCounts();
}
