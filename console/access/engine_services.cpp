/*
 * Supplies the default services, which log boxes to standard error and answer them with the
 * default button, and a pointer slot through which the shell installs its own. engine_services()
 * picks the installed one or else the default, so callers always get a usable object.
 */
#include "console/access/engine_services.h"

#include <cstdio>
#include <cstdlib>

#include "console/access/ntrc/local_exec.h"
#include "console/access/status_monitors.h"

int EngineServices::ShowMessage(int message, int severity, int caption_string, bool) {
  std::fprintf(stderr, "raidgui: message %d (severity %d, caption %d)\n", message, severity,
               caption_string);
  return BOX_OK;
}

int EngineServices::ShowStringBox(int text_string, int caption_string, BoxStyle style) {
  std::fprintf(stderr, "raidgui: string %d, caption %d\n", text_string, caption_string);
  // A Yes/No question gets No; every other style gets OK.
  return style == BoxStyle::QuestionYesNo ? BOX_NO : BOX_OK;
}

void EngineServices::EndProcess(std::uint32_t exit_code) {
  // The local layer holds "RAID_ALL_ACCESS" while its full-access session lasts.
  CloseLocalLayer();
  // CloseLocalLayer has to run first, since std::exit does not return.
  std::exit(static_cast<int>(exit_code));
}

// No text resources are loaded by default, so every id gives the empty string.
std::string EngineServices::LanguageString(int) { return ""; }

int EngineServices::ShowText(const std::string& first, const std::string& second, int severity, bool) {
  std::fprintf(stderr, "raidgui: %s / %s (severity %d)\n", first.c_str(), second.c_str(), severity);
  return BOX_OK;
}

int EngineServices::ReadDeviceFlagMap(bool forced) { return read_device_flag_map(forced); }
int EngineServices::CheckSenseLog(bool first) { return check_sense_log(first); }
void EngineServices::ReportBitMasks(std::uint32_t d, std::uint32_t a, std::uint32_t b, std::uint32_t c) {
  report_bit_masks(d, a, b, c);
}
void EngineServices::ReportStatusWord(std::uint32_t value, bool from_poll) { report_status_word(value, from_poll); }

namespace {
EngineServices default_services;
EngineServices* installed = nullptr;
}  // namespace

void set_engine_services(EngineServices* services) { installed = services; }

// Falls back to the static default when nothing is installed, including after
// set_engine_services(nullptr).
EngineServices& engine_services() { return installed != nullptr ? *installed : default_services; }

void show_connection_lost() {
  constexpr int kText = 315, kCaption = 161;
  engine_services().ShowStringBox(kText, kCaption, BoxStyle::StopOkSystem);
}
