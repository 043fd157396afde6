// The console shell's process-wide objects and text tables: one each, on the GUI thread.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/system/win32_types.h"

namespace kit {
class EventManager;
class ScreenFile;
class UIW_WINDOW;
}  // namespace kit
class RaidWindowManager;
class RequestQueue;
class CaptionText;
class ServerList;

// The file names the console opens from its own directory, and its help files.
inline constexpr char LANGUAGE_LIBRARY[] = "language.dll";
inline constexpr char SCREEN_FILE_NAME[] = "raidscrn.dat";
inline constexpr char MAIN_HELP_FILE[] = "raid.hlp";
inline constexpr char SELECTION_HELP_FILE[] = "raid2.hlp";
// The login's topic there (the server, the access and the password), for the selection and
// password windows.
inline constexpr int SELECTION_HELP_CONTEXT = 109;
// The semaphore that keeps the console to one per machine.
inline constexpr char CONSOLE_INSTANCE_SEMAPHORE[] = "TarvRAIDPV_CLNT";

extern kit::EventManager* TheEventManager;
extern RaidWindowManager* TheWindowManager;
extern ServerList* TheServerList;
extern kit::UIW_WINDOW* TheMainWindow;
// The main window's request queue: the session requests and every adapter request go here.
extern RequestQueue* TheRequestQueue;
// 1 when the adapter's channel count came from its 16-byte channel record (request 102).
extern std::int32_t ChannelRecordMode;
// The caption of every device position the scan found (entry (channel x 16 + target) x
// LunsPerTarget + LUN), which the device windows show; the main window empties it at its end.
inline constexpr int DEVICE_CAPTION_SLOTS = 512;
extern std::unique_ptr<CaptionText> DeviceCaptions[DEVICE_CAPTION_SLOTS];
// 1 once a refresh found a drive rebuilding (the rebuild flow clears it).
extern std::int32_t RebuildDiscovered;
// The handle of "TarvRAIDPV_CLNT", held from start-up to close_session.
extern HANDLE ConsoleInstanceHandle;

// Text tables filled from language.dll at start-up, each entry cut to its width.
inline constexpr int DEVICE_TYPE_NAME_COUNT = 8;
inline constexpr int DEVICE_STATE_NAME_COUNT = 11;
inline constexpr int MODEL_SUFFIX_COUNT = 11;
inline constexpr int RECONSTRUCTION_MODE_COUNT = 3;
inline constexpr int WIZARD_MODE_COUNT = 4;
extern char LanguageName[16];
extern char DeviceTypeNames[DEVICE_TYPE_NAME_COUNT][32];
extern char DeviceStateNames[DEVICE_STATE_NAME_COUNT][32];
extern char ModelSuffixes[MODEL_SUFFIX_COUNT][32];
extern char ReconstructionModeTexts[RECONSTRUCTION_MODE_COUNT][64];
extern char WizardModeTexts[WIZARD_MODE_COUNT][64];
