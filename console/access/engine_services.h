// What the request engine needs of the console's shell and views, behind one narrow
// interface: message boxes by number, the end of the process, and the adapter status
// monitors. The shell installs its implementation; until then the defaults write the boxes
// to standard error, answer them with their default button, and exit the process. The
// monitors' defaults are the real ones (status_monitors.h); tests replace them.
#pragma once

#include <cstdint>
#include <string>

// Answers of a box.
inline constexpr int BOX_OK = 14001;
inline constexpr int BOX_CANCEL = 14002;
inline constexpr int BOX_YES = 6;
inline constexpr int BOX_NO = 7;

enum class BoxStyle {
  InfoOk,         // information icon, OK
  StopOkSystem,   // stop icon, system-modal, OK
  QuestionYesNo,  // question icon, Yes and No
};

// The severities of message_box_id, each shown with its icon.
enum MessageSeverity : int {
  SEVERITY_EXCLAMATION = 0,
  SEVERITY_QUESTION = 1,
  SEVERITY_STOP = 2,
  SEVERITY_INFORMATION = 3,
};

class EngineServices {
 public:
  virtual ~EngineServices() = default;

  // Message N (message_box_id) with a severity (MessageSeverity: the box's icon), a caption
  // string (0: the default caption), OK and, when asked, Cancel.
  virtual int ShowMessage(int message, int severity, int caption_string, bool with_cancel = false);
  // A box whose text and caption are language strings.
  virtual int ShowStringBox(int text_string, int caption_string, BoxStyle style);

  // Closes the handles of "RAID_ALL_ACCESS" and "TarvRAIDPV_CLNT" when open, then ends the
  // process with the code. An implementation that returns (tests) leaves the engine in its
  // ended state.
  virtual void EndProcess(std::uint32_t exit_code);

  // Language string N of the console's text resources ("" when there is none).
  virtual std::string LanguageString(int id);

  // A box of two text lines (message_box_text) with a severity, OK and, when asked, Cancel;
  // answers BOX_OK.
  virtual int ShowText(const std::string& first, const std::string& second, int severity, bool with_cancel = false);

  // The adapter status monitors; each answers 1 when it found news.
  virtual int ReadDeviceFlagMap(bool forced);
  virtual int CheckSenseLog(bool first);
  virtual void ReportBitMasks(std::uint32_t d, std::uint32_t a, std::uint32_t b, std::uint32_t c);
  virtual void ReportStatusWord(std::uint32_t value, bool from_poll);
};

// Installs the services (not owned); nullptr restores the defaults.
void set_engine_services(EngineServices* services);
EngineServices& engine_services();

// The stop box of a console that lost its server: the sentence as the text, "Connection lost"
// as the caption.
void show_connection_lost();
