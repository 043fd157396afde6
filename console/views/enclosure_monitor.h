// The storage enclosure on one channel of the channel view: found at construction among the
// channel's processors, read with request 70 at every poll, and shown kind by kind (fans,
// power supplies, temperature sensors) in the "SAFTE_PROPERTY" window.
#pragma once

#include <string>
#include <vector>

#include "console/views/enclosure_status.h"

class AdapterView;
struct ConfigImage;

class EnclosureMonitor {
 public:
  // Looks for the enclosure in `image` (the view's current image when null) and polls it at
  // once when `poll`.
  EnclosureMonitor(int channel, AdapterView& view, const ConfigImage* image, bool poll);

  // Request 70, waited for: the request's status, -1 without an enclosure. A good answer
  // that counts fans replaces the readings.
  int Poll();
  // Each polls, then shows its window until it is closed; answers 1.
  int ShowFanProperty();
  int ShowPowerProperty();
  int ShowTemperatureProperty();

  int Target() const { return target_; }
  int Kind() const { return kind_; }
  const EnclosureReadings& Readings() const { return readings_; }

 private:
  int target_ = -1;
  int kind_ = -1;
  int channel_;
  AdapterView& view_;
  EnclosureReadings readings_;
};

// The lines of the property window for one kind of element.
std::vector<std::string> fan_lines(const EnclosureReadings& readings);
std::vector<std::string> power_supply_lines(const EnclosureReadings& readings);
std::vector<std::string> temperature_lines(const EnclosureReadings& readings);
// "SAFTE_PROPERTY" with the title in its prompt and the lines in its list (the empty-list
// line when there are none), shown until closed.
void show_enclosure_property(int title, const std::vector<std::string>& lines);
