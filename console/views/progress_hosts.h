// The operation hosts of the console: one MdiWindow per kind of long operation, created with
// its first progress window and deleted with its last, each with its item of the main
// window's Window menu; the main window brings them to the front (events 19501 to 19510) and
// forgets them when it closes its windows at a server switch.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "console/ui/shell_globals.h"
#include "console/views/mdi_window.h"
#include "console/views/progress_window.h"

extern MdiWindow* RebuildMdi;
extern MdiWindow* InitializeMdi;  // initialisations and background initialisations
extern MdiWindow* CheckMdi;
extern MdiWindow* DiagnosticsMdi;
extern MdiWindow* ReconstructionMdi;
// The performance monitor's host (the performance window), brought to the front by 19506.
extern MdiWindow* PerformanceMdi;

// The Window menu's items.
inline constexpr char REBUILD_MENU_ITEM[] = "REBUILD_WIN";
inline constexpr char INITIALIZE_MENU_ITEM[] = "INITIALIZE_WIN";
inline constexpr char BACKGROUND_INIT_MENU_ITEM[] = "BI_PROGRESS";
inline constexpr char CHECK_MENU_ITEM[] = "CHECK_WIN";
inline constexpr char DIAGNOSTICS_MENU_ITEM[] = "DIAG_EXTERNAL";
inline constexpr char RECONSTRUCTION_MENU_ITEM[] = "RECONST_WIN";

// Bring-to-front events of the Window menu.
inline constexpr int E_SHOW_REBUILD_HOST = 19501;
inline constexpr int E_SHOW_INITIALIZE_HOST = 19502;
inline constexpr int E_SHOW_CHECK_HOST = 19503;
inline constexpr int E_SHOW_PERFORMANCE_HOST = 19506;
inline constexpr int E_SHOW_DIAGNOSTICS_HOST = 19507;
inline constexpr int E_SHOW_RECONSTRUCTION_HOST = 19508;
inline constexpr int E_SHOW_BACKGROUND_INIT_HOST = 19510;

// One kind of host: the global that holds it, its screen-file window and the menu item the
// creating flow enables.
struct ProgressHostKind {
  MdiWindow** host;
  const char* window;
  int title;
  const char* menu;
  // The host places the new child at its region (else it only redisplays), then tiles.
  bool placeAtRegion;
  // The menu item is enabled at every window added, not only when the host is created.
  bool enableEachAdd;
};
extern const ProgressHostKind REBUILD_HOST, INITIALIZE_HOST, BACKGROUND_INIT_HOST, CHECK_HOST, DIAGNOSTICS_HOST,
    RECONSTRUCTION_HOST;

// Adds the window to the kind's host (creating and showing the host when there is none).
ProgressWindow* open_progress_window(const ProgressHostKind& kind, std::unique_ptr<ProgressWindow> window);
// Takes the window out of its host and deletes it; the host goes with its last window and
// `menu` (the item of the closing flow) is greyed then.
void close_progress_window(MdiWindow*& host, ProgressWindow* window, const char* menu);
// The window when `host` still holds it (a window of a closed host or server is gone).
ProgressWindow* hosted_progress_window(MdiWindow* host, const void* window);
// The host's progress windows, in its order; none when there is no host.
std::vector<ProgressWindow*> progress_windows_in(MdiWindow* host);
// The host's window of that number, or null.
ProgressWindow* progress_window_of(MdiWindow* host, int number);

// Events 19501 .. 19510: a minimized host is restored, another gets the focus.
void bring_progress_host_to_front(int event);
// The main window has closed every other window (server switch): the hosts are gone.
void forget_progress_hosts();
