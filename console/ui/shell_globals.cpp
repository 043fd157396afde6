/*
 * Defines the shell's process-wide objects. Every pointer starts null, every device caption slot
 * starts empty, and the text tables start zero-filled, so each entry is an empty string until it
 * is filled.
 */
#include "console/ui/shell_globals.h"

#include "console/ui/list_helpers.h"

kit::EventManager* TheEventManager = nullptr;
RaidWindowManager* TheWindowManager = nullptr;
ServerList* TheServerList = nullptr;
kit::UIW_WINDOW* TheMainWindow = nullptr;
RequestQueue* TheRequestQueue = nullptr;
HANDLE ConsoleInstanceHandle = nullptr;
std::int32_t ChannelRecordMode = 0;
std::int32_t RebuildDiscovered = 0;
std::unique_ptr<CaptionText> DeviceCaptions[DEVICE_CAPTION_SLOTS];

char LanguageName[16] = {};
char DeviceTypeNames[DEVICE_TYPE_NAME_COUNT][32] = {};
char DeviceStateNames[DEVICE_STATE_NAME_COUNT][32] = {};
char ModelSuffixes[MODEL_SUFFIX_COUNT][32] = {};
char ReconstructionModeTexts[RECONSTRUCTION_MODE_COUNT][64] = {};
char WizardModeTexts[WIZARD_MODE_COUNT][64] = {};
