#include "console/shell/console_startup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "console/access/engine_globals.h"
#include "console/access/ntrc/eventlog_source.h"
#include "adapter/password_record.h"
#include "adapter/server_entry.h"
#include "adapter/trc_opcodes.h"
#include "console/ui/busy_wait.h"
#include "console/access/front_door.h"
#include "console/config/config_converters.h"
#include "console/shell/main_raid_window.h"
#include "console/ui/layer_boxes.h"
#include "console/ui/main_loop.h"
#include "console/ui/message_helpers.h"
#include "console/ui/option_value.h"
#include "console/access/activity_log.h"
#include "console/ui/poll_input_device.h"
#include "console/ui/raid_window_manager.h"
#include "console/ui/server_list.h"
#include "console/ui/server_select.h"
#include "console/ui/shell_engine_services.h"
#include "console/ui/shell_globals.h"
#include "console/ui/text_tables.h"
#include "console/ui/user_functions.h"
#include "console/ui/wait_notice.h"
#include "console/ui/window_helpers.h"
#include "console/views/about_window.h"
#include "platform/kit/backend.h"
#include "platform/kit/event_manager.h"
#include "platform/kit/format.h"
#include "platform/kit/input_device.h"
#include "platform/kit/screen_file.h"
#include "platform/kit/services.h"
#include "platform/kit/window_lifetime.h"
#include "platform/net/winsock.h"
#include "platform/system/file_io.h"
#include "platform/system/last_error.h"
#include "platform/system/machine.h"
#include "platform/system/machine_root.h"
#include "platform/system/named_objects.h"

namespace {

constexpr int kDefaultCaption = 160;
constexpr int kSecondConsole = 163;
constexpr int kConsoleCaption = 164;
constexpr int kScreenFileMissing = 165;
constexpr int kScreenFileCaption = 166;
constexpr int kScreenFileUnusable = 891;
constexpr int kCannotRead = 893;
constexpr int kDefaultSettings = 904;
constexpr int kStarting = 167;
constexpr int kConsoleStarted = 826;
constexpr int kFirmwareClassProbe = 88;
constexpr std::size_t kMaxServerName = SERVER_NAME_SIZE - 1;
constexpr std::size_t kMaxPassword = PASSWORD_FIELD_SIZE - 1;

void stop_box(const std::string& text, const std::string& caption, kit::MessageModality modality) {
  kit::MessageBoxRequest request;
  request.text = text;
  request.caption = caption;
  request.icon = kit::MessageIcon::Stop;
  request.modality = modality;
  // No window takes the end of the session yet: it closes the box, and the console ends as
  // after its OK.
  request.closedBySessionEnd = true;
  if (kit::MessageBoxService* boxes = kit::CurrentBackend().GetServices().messageBox) boxes->Show(request);
}

std::string command_line_of(int argc, char** argv) {
  std::string line;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) line += ' ';
    line += argv[i];
  }
  return line;
}

// The secret must not stay readable in the process list.
void blank_password_argument(int argc, char** argv) {
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "-password") == 0) std::memset(argv[i + 1], 'x', std::strlen(argv[i + 1]));
  }
}

// A dotted IPv4 "-server" value becomes the host name it resolves to; false when it does not,
// with `hosts_error` set when the hosts file could not be read meanwhile.
bool resolve_dotted(std::string& server, int& hosts_error) {
  hosts_error = 0;
  if (rs::net::inet_addr(server.c_str()) == INADDR_NONE) return true;
  WSADATA data;
  if (rs::net::WSAStartup(MAKEWORD(1, 1), &data) != 0) return false;
  const std::uint32_t address = rs::net::inet_addr(server.c_str());
  const hostent* host = rs::net::gethostbyaddr(reinterpret_cast<const char*>(&address), sizeof address, AF_INET);
  const bool found = host != nullptr && host->h_name != nullptr;
  if (found) server = host->h_name;
  if (!found) hosts_error = rs::sys::hosts_file_error();
  rs::net::WSACleanup();
  return found;
}

// What stands where the language library belongs, when something does that cannot be loaded:
// what a file's open found ("it is a directory", ...), a file far larger than any string
// table, or one that holds none.
std::string language_library_fault(const std::string& path) {
  constexpr std::uint64_t kLanguageLibraryLimit = 64u << 20;
  const int fd = rs::sys::open_regular(path, O_RDONLY);
  if (fd < 0) return errno == ENOENT ? std::string() : rs::sys::open_error_text(errno);
  struct stat status {};
  const bool huge = ::fstat(fd, &status) == 0 && static_cast<std::uint64_t>(status.st_size) > kLanguageLibraryLimit;
  ::close(fd);
  return huge ? rs::sys::open_error_text(EFBIG) : "it is not a library of the console's strings";
}

// A profile file (win.ini) that stands there but cannot be read is said once, at the start:
// the console goes on with its default settings.
void say_unreadable_profile(RaidWindowManager& windows) {
  kit::ProfileService* profile = kit::CurrentBackend().GetServices().profile;
  if (profile == nullptr) return;
  profile->GetString("intl", "sLanguage", "");
  const kit::ProfileFault fault = profile->LastFault();
  if (fault.error == 0) return;
  const std::string first = kit::Sprintf(windows.String(kCannotRead), {fault.file, rs::sys::open_error_text(fault.error)});
  const std::string second = windows.String(kDefaultSettings);
  message_box_text(&windows, nullptr, 0, ANSWER_OK, 0, first.c_str(), second.c_str());
}

// The kit's objects, made in start-up and taken down at the end in reverse order.
struct KitObjects {
  std::unique_ptr<kit::EventManager> events;
  std::unique_ptr<RaidWindowManager> windows;
  kit::KeyboardDevice keyboard{kit::D_ON};
  kit::MouseDevice mouse{kit::D_ON, kit::DM_WAIT};
  kit::CursorDevice cursor{kit::D_OFF, kit::DM_NORMAL};
  std::unique_ptr<kit::ScreenFile> screen;
  ~KitObjects() {
    kit::SetDefaultScreenFile(nullptr);
    TheWindowManager = nullptr;
    TheEventManager = nullptr;
    windows.reset();
    events.reset();
  }
};

// The kit's objects of the running console, for exit_console's teardown.
KitObjects* running_kit = nullptr;

void quit_help(const RaidWindowManager& windows) {
  if (kit::HelpService* help = kit::CurrentBackend().GetServices().help) {
    help->Show(windows.OwnerHandle(), MAIN_HELP_FILE, kit::HELP_QUIT, 0);
  }
}

// exit_console's stop from anywhere: the help viewer quit, every window taken out and deleted,
// first to last, then the screen file, the window manager and the event manager. The process
// ends right after, so nothing runs on in the windows' handlers.
void tear_down_console() {
  KitObjects* objects = running_kit;
  if (objects == nullptr) return;
  running_kit = nullptr;
  // A window closed inside a nested wait still waits for its deletion, and refers to windows
  // that go below (a wizard to its host in the main window): it goes first.
  kit::EndWaitingDeletions();
  if (RaidWindowManager* windows = objects->windows.get()) {
    quit_help(*windows);
    // A window's destructor may take other windows with it: the list is read anew each time.
    while (kit::UIW_WINDOW* window = windows->First()) {
      windows->Subtract(window);
      delete window;
    }
    TheMainWindow = nullptr;
  }
  kit::SetDefaultScreenFile(nullptr);
  objects->screen.reset();
  TheWindowManager = nullptr;
  objects->windows.reset();
  TheEventManager = nullptr;
  objects->events.reset();
}

// exit_console tears the kit down while these objects exist, and a call that waits for its
// server shows its notice on them.
struct TeardownInstalled {
  explicit TeardownInstalled(KitObjects& objects) {
    running_kit = &objects;
    set_console_teardown(tear_down_console);
    set_call_wait_show(show_wait_notice);
  }
  ~TeardownInstalled() {
    set_call_wait_show(nullptr);
    set_console_teardown(nullptr);
    running_kit = nullptr;
  }
};

// The about window belongs to no other window: one still open when the console ends goes with
// it, as its own close would have deleted it.
void close_about_window(RaidWindowManager& windows) {
  const std::vector<kit::UIW_WINDOW*> open = windows.Windows();
  for (kit::UIW_WINDOW* window : open) {
    if (dynamic_cast<AboutWindow*>(window) == nullptr) continue;
    windows.Subtract(window);
    delete window;
  }
}

// Steps after the server was chosen: main window, login, priming, main loop, shutdown.
int run_chosen(KitObjects& kit_objects, const std::string& server, const std::string& password) {
  RaidWindowManager& windows = *kit_objects.windows;
  begin_busy(kit_objects.events.get(), &windows);
  PollState = POLL_PRIME;

  // The main window keeps its own copy of the server table, the last entry all zero.
  const int server_count = TheServerList->Count() > 0 ? TheServerList->Count() : 0;
  auto* entries = new ServerEntry[server_count + 1]();
  if (server_count > 0 && TheServerList->Entries() != nullptr) {
    std::memcpy(entries, TheServerList->Entries(), sizeof(ServerEntry) * static_cast<std::size_t>(server_count));
  }
  auto main = std::make_unique<MainRaidWindow>(MAIN_WINDOW_NAME, entries);
  TheMainWindow = main.get();
  TheRequestQueue = &main->Queue();
  windows.Add(main.get());
  windows.SetMainWindow(main.get());
  windows.SetOwnerHandle(main->Handle());
  kit::CurrentBackend().SetSessionWindow(main->Handle());

  main->Status().SetText(windows.String(kStarting).c_str(), 1);
  raid_log(LOG_ID_INFORMATION, windows.String(kConsoleStarted));

  int exit_code = static_cast<int>(ExitCodeFlags);
  if (!TheServerList->OpenByName(server.c_str(), password.c_str(), main.get())) {
    TheServerList->SayOpenFailed(server, nullptr, 0);
    close_session(main.get());
  } else {
    RequestBlock probe;
    probe.status = REQUEST_PENDING;
    const int failed = run_command_wait(&probe, kFirmwareClassProbe, main->Queue(), CurrentAdapter,
                                        store_request_status, 0);
    Adapter8LdFlags[CurrentAdapter & 0xFF] = failed != 0 ? 1 : 0;
    main->SwitchServer(server.c_str());
    main->UpdateAccessMenus(AccessMode == TRC_ACCESS_FULL ? 1 : 0);
    main->Status().SetText("", 1);
    kit_objects.events->SetTimer(main->Handle(), MAIN_TIMER_ID, MAIN_TIMER_MS);
    // From here the timer moves the notifications on.
    kit_objects.events->Subtract(main->PollInput());
    main->PrimeViews(true);
    main->SetLoggingIn(false);
    end_busy(kit_objects.events.get(), &windows);

    run_main_loop(windows, *main);
    close_about_window(windows);

    quit_help(windows);
    exit_code = static_cast<int>(ExitCodeFlags);
  }
  delete TheServerList;
  TheServerList = nullptr;
  if (windows.Contains(main.get())) windows.Subtract(main.get());
  windows.SetMainWindow(nullptr);
  kit::CurrentBackend().SetSessionWindow(0);
  TheRequestQueue = nullptr;
  TheMainWindow = nullptr;
  main.reset();
  return exit_code;
}

}  // namespace

int run_console(int argc, char** argv) {
  RegisterConsoleEventSources();
  std::memset(Adapter8LdFlags, 0, sizeof Adapter8LdFlags);
  // RAID.LOG and RAID.CON land in the program's directory.
  char previous_directory[4096] = {};
  if (::getcwd(previous_directory, sizeof previous_directory) == nullptr) previous_directory[0] = '\0';
  const std::string directory = rs::sys::program_dir();
  if (::chdir(directory.c_str()) != 0) std::perror("raidgui: program directory");
  struct RestoreDirectory {
    const char* path;
    ~RestoreDirectory() {
      if (path[0] != '\0' && ::chdir(path) != 0) std::perror("raidgui: working directory");
    }
  } restore{previous_directory};

  std::string error;
  std::unique_ptr<kit::LanguageModule> language = kit::LanguageModule::Load(directory + "/" + LANGUAGE_LIBRARY, &error);
  if (!language) {
    kit::MessageBoxRequest request;
    // No string table without it: said in plain words, with what stands in its place.
    request.text = std::string("Cannot proceed without ") + LANGUAGE_LIBRARY;
    if (const std::string fault = language_library_fault(directory + "/" + LANGUAGE_LIBRARY); !fault.empty()) {
      request.text += ": " + fault + ".";
    }
    request.caption = LANGUAGE_LIBRARY;
    if (kit::MessageBoxService* boxes = kit::CurrentBackend().GetServices().messageBox) boxes->Show(request);
    return 1;
  }
  fill_text_tables(*language);

  static ShellEngineServices engine_services_of_the_shell;
  set_engine_services(&engine_services_of_the_shell);
  // The local adapter layer's failures show as boxes.
  const LayerBoxes layer_boxes;
  // The configuration reads and writes convert through the model's converters.
  install_config_converters();

  // Taken atomically and released by the system when this process ends.
  ConsoleInstanceHandle = CreateSemaphore(nullptr, 0, 1, CONSOLE_INSTANCE_SEMAPHORE);
  if (ConsoleInstanceHandle != nullptr && GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(ConsoleInstanceHandle);
    ConsoleInstanceHandle = nullptr;
    stop_box(language->String(kSecondConsole), language->String(kConsoleCaption), kit::MessageModality::Task);
    return static_cast<int>(ExitCodeFlags);
  }
  if (!kit::CurrentBackend().GetDisplay().Installed()) {
    close_session(nullptr);
    return static_cast<int>(ExitCodeFlags);
  }

  KitObjects kit_objects;
  kit_objects.events = std::make_unique<kit::EventManager>(kit::EventManager::kDefaultCapacity);
  TheEventManager = kit_objects.events.get();
  kit_objects.windows = std::make_unique<RaidWindowManager>(*kit_objects.events, std::move(language));
  RaidWindowManager& windows = *kit_objects.windows;
  TheWindowManager = &windows;
  kit_objects.events->Add(&kit_objects.keyboard);
  kit_objects.events->Add(&kit_objects.mouse);
  kit_objects.events->Add(&kit_objects.cursor);
  windows.SetExitFunction([&windows](kit::EventManager&, kit::WindowManager&) { return console_exit_function(windows); });
  const TeardownInstalled teardown(kit_objects);

  kit_objects.screen = kit::ScreenFile::Open(directory + "/" + SCREEN_FILE_NAME, &error);
  if (!kit_objects.screen) {
    // What stands in the file's place is said, unless nothing does.
    const std::string text =
        errno == ENOENT ? windows.String(kScreenFileMissing) : kit::Sprintf(windows.String(kScreenFileUnusable), {error});
    stop_box(text, windows.String(kScreenFileCaption), kit::MessageModality::System);
    close_session(nullptr);
    return static_cast<int>(ExitCodeFlags);
  }
  kit_objects.screen->SetUserTable(ConsoleUserTable());
  kit::SetDefaultScreenFile(kit_objects.screen.get());
  say_unreadable_profile(windows);

  const std::string command_line = command_line_of(argc, argv);
  std::string server;
  std::string password;
  get_option_value(command_line, "-server", server);
  get_option_value(command_line, "-password", password);
  blank_password_argument(argc, argv);
  if (server.size() > kMaxServerName || password.size() > kMaxPassword) {
    std::fprintf(stderr, "raidgui: a -server value has at most %zu characters, a -password value at most %zu\n",
                 kMaxServerName, kMaxPassword);
    close_session(nullptr);
    return 1;
  }
  if (int hosts_error = 0; !server.empty() && !resolve_dotted(server, hosts_error)) {
    const std::string caption = windows.String(kDefaultCaption);
    say_server_not_opened(server, hosts_error, caption.c_str(), 2);
    close_session(nullptr);
    return 0;
  }

  ServerEntry chosen{};
  if (!select_server(&windows, kit_objects.events.get(), server, password, &chosen)) {
    delete TheServerList;
    TheServerList = nullptr;
    close_session(nullptr);
    return static_cast<int>(ExitCodeFlags);
  }
  const int exit_code = run_chosen(kit_objects, server, password);
  close_session(nullptr);
  return exit_code;
}
