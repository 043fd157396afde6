/*
 * Keeps one MdiWindow per kind of long operation in a global. The host is created when the first
 * progress window of that kind opens and deleted when its last one closes. A ProgressHostKind
 * names the global, the screen-file window, the title text and the menu item, and says how a new
 * child is placed. Initialisation and background initialisation share InitializeMdi but enable
 * different menu items. The lookup helpers search the host's children, so once a host is gone they
 * answer null or an empty list.
 */
#include "console/views/progress_hosts.h"

#include "console/views/adapter_view.h"
#include "console/views/operation_host.h"
#include "platform/kit/backend.h"
#include "platform/kit/window_lifetime.h"

MdiWindow* RebuildMdi = nullptr;
MdiWindow* InitializeMdi = nullptr;
MdiWindow* CheckMdi = nullptr;
MdiWindow* DiagnosticsMdi = nullptr;
MdiWindow* ReconstructionMdi = nullptr;
MdiWindow* PerformanceMdi = nullptr;

const ProgressHostKind REBUILD_HOST{&RebuildMdi, MDI_WINDOW_NAME, 191, REBUILD_MENU_ITEM, true, false};
const ProgressHostKind INITIALIZE_HOST{&InitializeMdi, MDI_WINDOW_NAME, 329, INITIALIZE_MENU_ITEM, true, false};
const ProgressHostKind BACKGROUND_INIT_HOST{&InitializeMdi, MDI_WINDOW_NAME, 843, BACKGROUND_INIT_MENU_ITEM, true,
                                            false};
const ProgressHostKind CHECK_HOST{&CheckMdi, MDI_WINDOW_NAME, 357, CHECK_MENU_ITEM, true, false};
// Diagnostics uses its own screen-file window, and it is the only kind that does not place a new
// child at its region.
const ProgressHostKind DIAGNOSTICS_HOST{&DiagnosticsMdi, MDI_DIAG_WINDOW_NAME, 366, DIAGNOSTICS_MENU_ITEM, false,
                                        false};
// The only kind that enables its menu item again at every window added.
const ProgressHostKind RECONSTRUCTION_HOST{&ReconstructionMdi, MDI_WINDOW_NAME, 377, RECONSTRUCTION_MENU_ITEM, true,
                                           true};

ProgressWindow* open_progress_window(const ProgressHostKind& kind, std::unique_ptr<ProgressWindow> window) {
  OperationHost* host = operation_host();
  // A reference to the kind's global, so a host created here is stored there for every later
  // caller.
  MdiWindow*& mdi = *kind.host;
  if (mdi == nullptr) {
    mdi = new MdiWindow(kind.window, view_text(kind.title), 0);
    if (host != nullptr) {
      host->AddWindow(mdi);
      host->EnableMenuItem(kind.menu, true);
    }
  } else if (kind.enableEachAdd && host != nullptr) {
    host->EnableMenuItem(kind.menu, true);
  }
  ProgressWindow* child = mdi->Add(std::move(window));
  if (kind.placeAtRegion) {
    kit::KitEvent place(kit::S_PLACE_MDI_CHILD);
    place.region = child->GetRegion();
    mdi->Event(place);
  } else {
    mdi->Event(kit::KitEvent(kit::S_REDISPLAY));
  }
  // Every add ends with a tile, whichever placement was chosen.
  mdi->Event(kit::KitEvent(E_MDI_TILE));
  return child;
}

void close_progress_window(MdiWindow*& host, ProgressWindow* window, const char* menu) {
  if (host == nullptr || window == nullptr) return;
  host->Subtract(window);
  kit::DeleteWindow(window);
  host->Event(kit::KitEvent(kit::S_REDISPLAY));
  // The host survives while any ProgressWindow child is left.
  if (host->CountOf<ProgressWindow>() != 0) return;
  MdiWindow* gone = host;
  // The caller's global is nulled through the reference before the host is deleted, so the next
  // open creates a new host.
  host = nullptr;
  if (OperationHost* operations = operation_host()) {
    operations->RemoveWindow(gone);
    operations->EnableMenuItem(menu, false);
  }
  kit::DeleteWindow(gone);
}

ProgressWindow* hosted_progress_window(MdiWindow* host, const void* window) {
  if (host == nullptr || window == nullptr) return nullptr;
  for (kit::UI_WINDOW_OBJECT* child : host->Children()) {
    // The address is only compared, never dereferenced. A pointer to a window already deleted can
    // therefore be tested, and it matches only while the host still lists it.
    if (child == window) return dynamic_cast<ProgressWindow*>(child);
  }
  return nullptr;
}

std::vector<ProgressWindow*> progress_windows_in(MdiWindow* host) {
  std::vector<ProgressWindow*> windows;
  if (host == nullptr) return windows;
  for (kit::UI_WINDOW_OBJECT* child : host->Children()) {
    if (auto* window = dynamic_cast<ProgressWindow*>(child)) windows.push_back(window);
  }
  return windows;
}

ProgressWindow* progress_window_of(MdiWindow* host, int number) {
  if (host == nullptr) return nullptr;
  for (kit::UI_WINDOW_OBJECT* child : host->Children()) {
    auto* window = dynamic_cast<ProgressWindow*>(child);
    if (window != nullptr && window->Number() == number) return window;
  }
  return nullptr;
}

void bring_progress_host_to_front(int event) {
  MdiWindow* host = nullptr;
  switch (event) {
    case E_SHOW_REBUILD_HOST: host = RebuildMdi; break;
    case E_SHOW_INITIALIZE_HOST:
    case E_SHOW_BACKGROUND_INIT_HOST: host = InitializeMdi; break;
    case E_SHOW_CHECK_HOST: host = CheckMdi; break;
    case E_SHOW_PERFORMANCE_HOST: host = PerformanceMdi; break;
    case E_SHOW_DIAGNOSTICS_HOST: host = DiagnosticsMdi; break;
    case E_SHOW_RECONSTRUCTION_HOST: host = ReconstructionMdi; break;
    default: return;
  }
  if (host == nullptr) return;
  // Whether the host was minimized is read before the next line rewrites the status, and it
  // decides between restoring and focusing.
  const bool minimized = host->HasStatus(kit::WOS_MINIMIZED);
  host->SetStatus(host->Status() & kit::WOS_MINIMIZED);
  if (minimized) {
    host->Event(kit::KitEvent(kit::S_RESTORE));
    host->Event(kit::KitEvent(kit::S_RESTORE));
  } else if (kit::Peer* peer = host->GetPeer()) {
    peer->SetFocus();
  }
}

void forget_progress_hosts() {
  // Only the pointers are cleared; nothing is deleted here.
  RebuildMdi = InitializeMdi = CheckMdi = DiagnosticsMdi = ReconstructionMdi = PerformanceMdi = nullptr;
}
