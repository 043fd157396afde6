/*
 * Gives each named test machine or server its own loopback IPv4 address of the form 127.R.N.H, or
 * a run of consecutive ones. N and H come from a fixed table keyed by name, and a compile-time
 * check keeps the names distinct and the address runs apart. R is the range the launcher put in an
 * environment variable, read once per process, so tests that run at once in different ranges can
 * reuse the same rows. Callers ask by name and print the result with text(). An unknown name
 * throws std::invalid_argument that names this file.
 */
#include "tests/support/test_addresses.h"

#include <cstdlib>
#include <stdexcept>

namespace rs::test {

namespace {

// One entry of the table. Every value is fixed at compile time, and the string_view names point at
// literals that last for the whole run, so a row never dangles.
struct Row {
  // Lookups compare the whole name. "raidserver.VIEWERS" and "raidserver.VIEWERS.hog" are separate
  // rows, and a name never matches by prefix.
  std::string_view name;
  // The third octet of every address of the row. AllApart keeps it within 0 to 255, and text()
  // prints it unchanged.
  int net;
  // The fourth octet of the row's first address. AllApart requires it to be at least 1.
  int host;
  // The row covers hosts host through host+count-1 in its net. {"raidserver.attack.guessers", 23,
  // 100, 64} spans 127.R.23.100 to 127.R.23.163, and the default of 1 makes a row a single
  // address.
  int count = 1;  // a block: host and the addresses after it
};

// One row per machine or server of a test (or of a benchmark). A name used by several tests
// is for tests that never run at once (RUN_SERIAL, RESOURCE_LOCK) or never listen. Nets: 2 the
// socket layer, 6, 9, 23 and 27 raidserver, 7 the console engine, 8 registration, 21 and 22 the
// console's server list, 40 and 41 registration's client addresses, 60 to 62 those of its
// benchmarks. A row with a count is a block of that many addresses.
constexpr Row kRows[] = {
    // tests/platform/net
    {"winsock.alpha", 2, 2},
    {"winsock.beta", 2, 3},
    {"winsock.gamma", 2, 4},
    {"winsock.epsilon", 2, 6},
    {"winsock.zeta", 2, 7},

    // tests/tools: the README's set-up; the demo's test
    {"setup.SETUP", 30, 1},
    {"demo.DEMO", 30, 2},
    // tests/tools: two machines on one address; a server address taken by another program
    {"checks.SHARED", 30, 3},
    {"checks.TAKEN", 30, 4},
    // tests/tools: machine_services_test, a machine per test
    {"services.AServiceProgramStartedByHandEndsAtOnceAndTheBootStartsTheService", 30, 21},
    {"services.ShutdownSaysThatNoCacheWasFlushedWhenCachedevWasNotRunning", 30, 22},
    {"services.ADamagedRegistryIsReportedAndTheShutdownStillEndsTheServiceProcesses", 30, 23},
    {"services.ShutdownReturnsOnceEveryServiceProcessHasEnded", 30, 24},
    {"services.EmuCreateSaysWhichRunningServicesHadTheirAdaptersReplaced", 30, 25},
    {"services.StraySignalsLeaveTheServicesRunningAndAKilledOneIsRecorded", 30, 31},
    {"services.AFloodOfOneRequestLeavesTheOtherRecordsOfTheLog", 30, 32},
    {"services.EachStartsOutputBeginsALineAndQueryNamesTheLogOnceThereIsOne", 30, 33},
    {"services.flooders", 57, 10, 4},
    {"checks.ENDED", 30, 5},
    {"checks.MOVED", 30, 6},
    {"checks.NO_DISPLAY", 30, 7},  // nothing ever serves it
    {"services.ARegistryCutShortIsDamagedForListBootAndShutdown", 30, 26},
    {"services.ShutdownTellsEachServiceOnceInTheStateItEndedIn", 30, 27},
    {"services.EveryStopBySignalIsRecordedWithItsSignal", 30, 41},
    {"services.EveryServiceTakesAsManyDescriptorsAsTheSystemAllows", 30, 44},
    {"services.AServiceWhoseWatcherWasKilledIsListedAndItsEndStillRecorded", 30, 45},
    {"services.AProgramWhoseLinkLeadsNowhereIsSaidMissingAndMachineInitLinksItAgain", 30, 67},
    // tests/tools: a machine at all addresses beside another one; a registration server that
    // cannot be reached (nothing ever serves NOWHERE); an address taken under reg add
    {"checks.OTHER", 30, 61},
    {"checks.M4", 30, 62},
    {"checks.UNREGISTERED", 30, 63},
    {"checks.NOWHERE", 30, 64},
    {"tool.TAKEN", 30, 65},
    {"tool.OTHER", 30, 66},
    // tests/tools: machines made without serving, each at an address of its own: a machine at
    // all addresses would meet other tests' servers on a shared network
    {"checks.BARE", 30, 68},
    {"tool.FIRST", 30, 69},
    {"tool.SECOND", 30, 70},
    {"tool.THIRD", 30, 80},  // never listens
    {"tool.BLANK", 30, 81},  // never listens
    {"tool.MOVE", 30, 82},   // never listens
    {"tool.MOVED", 30, 83},  // never listens
    {"tool.IDLE", 30, 90},   // never listens
    {"checks.RELATIVE", 30, 84},
    {"checks.STARTING", 30, 85},
    {"checks.STARTING.mute", 30, 86},  // a registration server that never answers
    {"services.AServiceIsFoundAndStoppedWhateverStandsAtItsLock", 30, 87},
    {"services.AServiceWhoseStatusRecordIsADirectoryIsListedStoppedAndStartedAsEver", 30, 88},
    {"services.ShutdownStillEndsEveryServiceWhenTheRegistryIsNoFile", 30, 89},
    // tests/tools: a machine whose address changes
    {"checks.RENAMED", 30, 42},
    {"checks.RENAMED2", 30, 43},
    {"checks.REHOSTED", 30, 48},
    {"checks.REHOSTED2", 30, 49},

    // tests/raidserver: raidserver_integration_test
    {"raidserver.FRAMES", 6, 1},
    {"raidserver.FRAMES2", 6, 2},
    {"raidserver.SESS", 6, 3},
    {"raidserver.PASS", 6, 4},
    {"raidserver.GATE", 6, 5},
    {"raidserver.UNUSED", 6, 71},
    {"raidserver.NOFILE", 6, 91},
    {"raidserver.IDLE", 6, 6},
    {"raidserver.PARTS", 6, 7},
    {"raidserver.POLL_8ld", 6, 9},
    {"raidserver.POLL_40ld", 6, 10},
    {"raidserver.TRANS", 6, 11},
    {"raidserver.LIST", 6, 12},
    {"raidserver.FIRM", 6, 13},
    {"raidserver.FLAT_40ld", 6, 14},
    {"raidserver.FLAT_8ld", 6, 15},
    {"raidserver.SENDONLY", 6, 16},
    {"raidserver.DROP", 6, 17},
    {"raidserver.GUESS", 6, 18},
    {"raidserver.QUIET", 6, 19},
    {"raidserver.relay.ALPHA", 6, 20},
    {"raidserver.relay.BRAVO", 6, 21},
    {"raidserver.relay_refused.ALPHA", 6, 23},
    {"raidserver.relay_refused.BRAVO", 6, 24},
    {"raidserver.SENSE", 6, 25},
    {"raidserver.CLOSEFLOOD", 6, 26},
    {"raidserver.ROTATE", 6, 27},
    {"raidserver.STRANGER", 6, 28},
    {"raidserver.CLAIM", 6, 29},
    {"raidserver.FULLDISK", 6, 31},
    {"raidserver.PART0", 6, 90},
    {"raidserver.VIEWERS", 6, 57},
    {"raidserver.VIEWERS.hog", 6, 58},
    {"raidserver.VIEWERS.relay", 6, 59},
    {"raidserver.VIEWERS.newcomer", 6, 60},
    {"raidserver.VIEWERS.behind_relay", 6, 64},  // named by the relay, never connects
    // raidserver_integration_test: every opcode at the edges, a client of each session kind
    {"raidserver.EDGES", 6, 61},
    {"raidserver.edges.viewer", 6, 62},
    {"raidserver.edges.admin", 6, 63},
    // raidserver_integration_test: password guessing from many addresses
    {"raidserver.attack.SIEGE", 23, 1},
    {"raidserver.attack.admin", 23, 2},
    {"raidserver.attack.guessers", 23, 100, 64},
    {"raidserver.attack.FULLSIEGE", 23, 3},
    {"raidserver.attack.RESTART", 23, 4},
    {"raidserver.attack.gateway.TARGET", 23, 5},
    {"raidserver.attack.gateway.GATEWAY", 23, 6},
    {"raidserver.attack.LOGSIEGE", 57, 3},
    {"raidserver.CUTNOTE", 57, 4},
    {"raidserver.CUTNOTE.viewer", 57, 5},
    {"raidserver.attack.newcomers", 23, 200, 40},
    {"raidserver.attack.IDLEFLOOD", 23, 7},
    {"raidserver.attack.idle_flooder", 23, 8},
    {"raidserver.attack.LIMITED", 23, 9},
    {"raidserver.attack.TYPO", 23, 10},
    {"raidserver.attack.CROWDED", 23, 11},
    {"raidserver.attack.MANYLOG", 23, 12},
    {"raidserver.attack.flood", 27, 1, 200},
    // relayed opens that claim consoles: view-only places, first logins
    {"raidserver.FORGED", 27, 201},
    {"raidserver.FORGED.forger", 27, 202},
    {"raidserver.FORGED.victim", 27, 203},
    {"raidserver.attack.CLAIMS", 27, 204},
    {"raidserver.attack.claimer", 27, 205},
    {"raidserver.attack.claims_newcomers", 27, 210, 13},
    {"raidserver.devices.pass_through", 6, 81},
    {"raidserver.devices.drive_test", 6, 82},
    {"raidserver.devices.format", 6, 83},
    {"raidserver.devices.enclosure_fan", 6, 84},
    {"raidserver.devices.host_disk_map", 6, 85},
    {"raidserver.devices.format_in_caller", 6, 86},
    // tests/raidserver: the change poll after the adapters were built again
    {"raidserver.RELOAD", 57, 1},
    // benchmarks/raidserver
    {"bench.request.BENCH", 6, 30},
    {"bench.request.echo", 6, 33},
    {"bench.burst.BURST", 6, 35},
    {"bench.burst.floor", 6, 36},
    {"bench.burst.MEMORY", 6, 37},
    {"bench.burst.threaded_floor", 6, 38},
    {"bench.request.BENCH1", 6, 41},
    {"bench.request.BENCH4", 6, 44},
    {"bench.request.BENCH12", 6, 52},
    {"bench.guessing.GUESS", 6, 53},
    {"bench.list_siege.SIEGE", 6, 55},
    {"bench.list_siege.registrar", 6, 56},  // takes connections, never answers
    {"bench.list_siege.clients", 6, 100, 32},

    // tests/raidserver: raidserver_service_test
    {"raidserver_service.registers.KEEPER", 9, 1},
    {"raidserver_service.registers.ALPHA", 9, 2},
    {"raidserver_service.lost_and_found.KEEPER", 9, 11},
    {"raidserver_service.lost_and_found.BRAVO", 9, 12},
    {"raidserver_service.second_instance.KEEPER", 9, 21},
    {"raidserver_service.second_instance.CHARLIE", 9, 22},
    {"raidserver_service.DELTA", 9, 31},
    {"raidserver_service.ECHO", 9, 41},
    {"raidserver_service.FOXTROT", 9, 42},
    {"raidserver_service.GOLF", 9, 51},
    {"raidserver_service.HOTEL", 9, 52},
    {"raidserver_service.INDIA", 9, 61},
    {"raidserver_service.KILO", 9, 71},
    {"raidserver_service.LIMA", 9, 72},
    {"raidserver_service.MIKE", 9, 73},
    {"raidserver_service.NOVEMBER", 9, 81},
    {"raidserver_service.OSCAR", 9, 82},
    {"raidserver_service.PAPA", 9, 33},
    {"raidserver_service.cannot_listen.KEEPER", 9, 91},
    {"raidserver_service.cannot_listen.DELTA", 9, 92},
    {"raidserver_service.nowhere.KEEPER", 9, 95},
    {"raidserver_service.nowhere.DELTA", 9, 96},
    {"raidserver_service.lists.KEEPER", 9, 97},
    {"raidserver_service.lists.ECHO", 9, 98},
    {"raidserver_service.keeper_stopped.KEEPER", 9, 150},
    {"raidserver_service.keeper_stopped.INDIGO", 9, 151},
    {"raidserver_service.keeper_flooded.KEEPER", 9, 152},
    {"raidserver_service.keeper_flooded.INDIGO", 9, 153},
    // server lists while the registration server is stopped or never ends a walk
    {"raidserver_service.list_siege.KEEPER", 9, 154},
    {"raidserver_service.list_siege.JULIET", 9, 155},
    {"raidserver_service.list_siege.clients", 9, 160, 32},
    {"raidserver_service.list_endless.REGISTRAR", 9, 156},
    {"raidserver_service.list_endless.JULIET", 9, 157},
    {"raidserver_service.roll_call_wait.KEEPER", 9, 158},
    {"raidserver_service.roll_call_wait.JULIET", 9, 159},
    // files that are no files, and the roll_call a stop ends
    {"raidserver_service.odd_files.MIKE", 9, 230},
    {"raidserver_service.odd_files.nowhere", 9, 231},  // nothing listens there
    {"raidserver_service.odd_files.NOVEMBER", 9, 232},
    {"raidserver_service.child_stop.KEEPER", 9, 233},
    {"raidserver_service.child_stop.PAPA", 9, 234},
    {"raidserver_service.child_bound.KEEPER", 9, 235},
    {"raidserver_service.child_bound.PAPA", 9, 236},

    // tests/console: the routes' scripted peers
    {"route.tcp_peer", 7, 1},
    {"route.tcp_refused", 7, 2},
    {"route.rpc_peer", 7, 3},
    // tests/console: engine machines (enginetest::EngineMachine)
    {"engine.ENGCFG", 7, 11},
    {"engine.ENGPOLL", 7, 12},
    {"engine.ENGLOST", 7, 13},
    {"engine.ENGLOCAL", 7, 14},
    {"engine.ENGUNCHECKED", 7, 15},
    {"engine.VIEW", 7, 40},
    {"engine.VIEW2", 7, 41},
    {"engine.DRIVES", 7, 42},
    {"engine.FOLLOW", 7, 45},
    {"engine.SWITCH", 7, 46},
    {"engine.SWITCH.route", 7, 49},
    {"engine.SWITCH.B1", 7, 50},
    {"engine.WIZ40", 7, 47},
    {"engine.WIZ8", 7, 48},
    {"engine.CFG.local_40ld", 7, 51},
    {"engine.CFG.local_8ld", 7, 52},
    {"engine.CFG.raidserver_40ld", 7, 53},
    {"engine.CFG.raidserver_8ld", 7, 54},
    {"engine.PROPS", 7, 60},
    {"engine.OPS", 7, 61},  // its cases take turns (RESOURCE_LOCK)
    {"engine.VIEWSRV", 7, 62},
    {"engine.NOTIFY", 7, 63},
    {"engine.PROPSQT", 7, 64},
    {"engine.server_list.ALPHA", 7, 65},
    {"engine.LOGINTCP", 7, 66},
    // raidgui_x_test: one row for each machine of each test (they run at once)
    {"engine.GUISRV", 7, 71},
    {"engine.GUIMAIN", 7, 72},
    {"engine.GUIVIEW", 7, 73},
    {"engine.GUITWO", 7, 76},
    {"engine.GUIDRAG", 7, 77},
    {"engine.GUIPERF", 7, 78},
    {"engine.GUIPERFRESET", 7, 167},
    {"engine.gui_server", 7, 74},  // left for tests not yet moved to a row of their own
    {"engine.GUIMENU", 7, 80},
    {"engine.GUIDISK", 7, 81},
    {"engine.GUICFG", 7, 82},
    {"engine.GUISEEN", 7, 87},
    {"engine.GUITERM", 7, 89},
    {"engine.TREES", 7, 90},
    {"engine.WIZMAIN", 7, 120},
    {"engine.XFERA.local_40ld", 7, 130},
    {"engine.XFERA.local_8ld", 7, 131},
    {"engine.XFERA.raidserver_40ld", 7, 132},
    {"engine.XFERA.raidserver_8ld", 7, 133},
    {"engine.DR.local", 7, 140},
    {"engine.DR.raidserver", 7, 141},
    {"engine.CLR.local_40ld", 7, 200},
    {"engine.CLR.local_8ld", 7, 201},
    {"engine.CLR.raidserver_40ld", 7, 202},
    {"engine.CLR.raidserver_8ld", 7, 203},
    {"engine.SCL.local_40ld", 7, 210},
    {"engine.SCL.local_8ld", 7, 211},
    {"engine.SCL.raidserver_40ld", 7, 212},
    {"engine.SCL.raidserver_8ld", 7, 213},
    {"engine.POL.local_40ld", 7, 220},
    {"engine.POL.local_8ld", 7, 221},
    {"engine.POL.raidserver_40ld", 7, 222},
    {"engine.POL.raidserver_8ld", 7, 223},
    {"engine.DEL.local", 7, 230},
    {"engine.DEL.raidserver", 7, 231},
    {"engine.SPR.local", 7, 240},
    {"engine.SPR.raidserver", 7, 241},
    {"engine.WIZ.local_40ld", 7, 242},
    {"engine.WIZ.raidserver_8ld", 7, 243},
    {"engine.WZF.local_40ld", 7, 252},
    {"engine.WZF.raidserver_8ld", 7, 253},
    {"engine.WZR.local_40ld", 7, 196},
    {"engine.WZR.raidserver_8ld", 7, 197},
    // benchmarks/console
    {"bench.route_local", 7, 246},
    {"bench.route_tcp", 7, 247},
    {"bench.route_rpc", 7, 248},
    {"bench.perf_tick", 7, 249},
    {"bench.idle.floor", 7, 236},
    {"bench.idle.raidgui", 7, 237},
    {"bench.idle.other", 7, 238},

    // tests/registration
    {"roll_keep.replies", 8, 11},
    {"roll_keep.short_request", 8, 12},
    {"roll_keep.pages", 8, 13},
    {"roll_keep.keep_alive", 8, 14},
    {"roll_keep.progress", 8, 15},
    {"roll_keep.version", 8, 16},
    {"roll_keep.second_instance", 8, 17},
    {"roll_keep.port_taken", 8, 18},
    {"roll_keep.silent_clients", 8, 19},
    {"roll_keep.walks", 8, 20},
    {"roll_keep.one_address", 8, 70},
    {"roll_keep.trickle", 8, 74},
    {"roll_keep.trickle.fresh", 8, 75},
    {"roll_keep.trickle.first", 40, 1, 150},
    {"roll_keep.trickle.second", 41, 1, 150},
    {"roll_keep.oldest_first", 8, 73},
    {"roll_keep.oldest_first.clients", 40, 200, 4},
    {"roll_keep.one_address_fills", 8, 76},
    {"roll_keep.one_address_fills.filler", 8, 77},
    {"roll_keep.one_address_fills.server", 8, 78},
    {"roll_keep.pages.clients", 40, 220, 10},
    {"roll_keep.long_walks", 8, 57},
    {"roll_keep.full", 8, 160},
    {"roll_keep.full.server", 8, 161},
    {"roll_keep.full.newcomer", 8, 162},
    {"roll_keep.full.fillers", 40, 230, 10},
    {"roll_call.no_answer.node_e", 8, 71},
    {"roll_call.no_answer.registrar", 8, 72},  // a listener that never answers
    {"roll_call.closes.node_f", 57, 20},
    {"roll_call.closes.registrar", 57, 21},  // a listener that reads each request and closes
    {"roll_call.without_registrar", 8, 27},
    {"roll_call.version", 8, 28},
    {"roll_call.unreachable.registrar", 8, 29},  // nothing listens there
    {"roll_call.odd_files.node_g", 8, 200},  // never listens
    {"roll_call.odd_files.keeper", 8, 201},
    {"roll_call.odd_files.node_h", 8, 202},  // never listens
    {"roll_call.odd_files.node_i", 8, 203},  // never listens
    {"roll_call.two_machines.keeper", 8, 31},
    {"roll_call.two_machines.node_a", 8, 32},
    {"roll_call.two_machines.node_b", 8, 33},
    {"roll_call.list_walk.keeper", 8, 34},
    {"roll_call.list_walk.node_a", 8, 35},
    {"roll_call.names.keeper", 8, 36},
    {"roll_call.names.node_a", 8, 37},
    {"roll_call.unreachable.keeper", 8, 38},
    {"roll_call.unreachable.node_a", 8, 39},
    {"roll_call.full_list.keeper", 8, 100},
    {"roll_call.full_list.node_a", 8, 101},
    {"roll_call.full_list.registrants", 8, 140, 10},
    {"roll_call.long_walks.keeper", 8, 55},
    {"roll_call.long_walks.node", 8, 56},  // two machines on one address
    {"roll_call.endless.registrars", 8, 110, 4},  // walks that never end
    {"roll_call.endless.clients", 8, 120, 4},
    {"roll_keep_service.pause", 8, 41},
    {"roll_keep_service.stop_paused", 8, 42},
    {"roll_keep_service.second_instance", 8, 43},
    {"roll_keep_service.flood", 8, 47},
    {"request_server.silent_clients", 8, 60},
    {"request_server.stream", 8, 61},
    {"request_server.open_at_end", 8, 62},
    {"request_server.in_pieces", 8, 63},
    // benchmarks/registration
    {"bench.roll_keep", 8, 250},
    {"bench.roll_keep_floor", 8, 251},
    {"bench.roll_keep.clients", 8, 230, 10},
    {"bench.roll_keep_trickle", 8, 252},
    {"bench.roll_keep_trickle.fresh", 8, 253},
    {"bench.roll_keep_trickle.clients0", 60, 1, 250},
    {"bench.roll_keep_trickle.clients1", 61, 1, 250},
    {"bench.roll_keep_trickle.clients2", 62, 1, 250},

    // tests/console/shell: the server list's machines; raidgui_x_test's
    {"server_list.CONSOLE", 21, 1},
    {"server_list.RPCHOST", 21, 2},
    {"server_list.keeper", 21, 10},
    {"server_list.BRAVO", 21, 12},
    {"server_list.CHARLIE", 21, 13},
    {"raidgui.no_server", 21, 99},  // nothing ever serves it
    {"raidgui.switch.PickingTheOtherServerInThePaneSwitchesTheWindow.keeper", 22, 10},
    {"raidgui.switch.PickingTheOtherServerInThePaneSwitchesTheWindow.one", 22, 11},
    {"raidgui.switch.PickingTheOtherServerInThePaneSwitchesTheWindow.two", 22, 12},
    {"raidgui.switch.ThePaneAnswersWhileTheAboutWindowIsOpen.keeper", 22, 20},
    {"raidgui.switch.ThePaneAnswersWhileTheAboutWindowIsOpen.one", 22, 21},
    {"raidgui.switch.ThePaneAnswersWhileTheAboutWindowIsOpen.two", 22, 22},
    {"raidgui.switch.BackgroundRunsAreFollowedAfterAPickInThePane.keeper", 22, 150},
    {"raidgui.switch.BackgroundRunsAreFollowedAfterAPickInThePane.one", 22, 151},
    {"raidgui.switch.BackgroundRunsAreFollowedAfterAPickInThePane.two", 22, 152},
    {"raidgui.switch.AFailedSwitchShowsTheServerInUseInThePane.keeper", 22, 153},
    {"raidgui.switch.AFailedSwitchShowsTheServerInUseInThePane.one", 22, 154},
    {"raidgui.switch.AFailedSwitchShowsTheServerInUseInThePane.two", 22, 155},
    {"raidgui.switch.AFailedSwitchGoesBackToTheServerAndAdapterShown.keeper", 22, 170},
    {"raidgui.switch.AFailedSwitchGoesBackToTheServerAndAdapterShown.one", 22, 171},
    {"raidgui.switch.AFailedSwitchGoesBackToTheServerAndAdapterShown.two", 22, 172},
    {"raidgui.switch.ASwitchAfterAWrongPasswordFollowsTheNewServersRun.keeper", 22, 173},
    {"raidgui.switch.ASwitchAfterAWrongPasswordFollowsTheNewServersRun.one", 22, 174},
    {"raidgui.switch.ASwitchAfterAWrongPasswordFollowsTheNewServersRun.two", 22, 175},
    {"raidgui.ops.AddSelectedDrivesFromTheLogicalDrivesRightClickMenu", 22, 156},
    {"raidgui.state.TheConfigurationReportClosesWithEscapeOrEnter", 22, 157},
    {"raidgui.state.APackMissingIsLoggedUnlessTheBoardIsExcluded.Excluded", 22, 158},
    {"raidgui.state.APackMissingIsLoggedUnlessTheBoardIsExcluded.Reported", 22, 159},
    {"raidgui.wizard.AutomaticFromTheOfferAfterTheConnection", 22, 30},
    {"raidgui.wizard.ExpressFromTheConfigurationMenu", 22, 31},
    {"raidgui.wizard.CustomFromTheToolBar", 22, 32},
    {"raidgui.wizard.HotSparesOnlyFromChangeConfiguration", 22, 33},
    {"raidgui.wizard.DrivesDraggedOntoTheOpenArraySelectedOrNot", 22, 34},
    {"raidgui.wizard.ADropHandledLateGoesWhereTheButtonWentUp", 22, 13},
    {"raidgui.wizard.ASecondAddPressedWhileTheFirstIsHandledAddsToo", 22, 35},
    {"raidgui.wizard.AskedForAgainTheOpenWizardComesToTheFront", 22, 36},
    {"raidgui.wizard.AWizardWhoseStartChangedStoresNothing", 22, 37},
    {"raidgui.wizard.EnterAfterAPageChangePressesNothingUnasked", 22, 38},
    {"raidgui.wizard.ANewLogicalDriveIsAskedAboutOnlyWhenItsAdapterIsLeft", 22, 245},
    {"raidgui.wizard.FinishWritesThePlanShown", 22, 246},
    {"raidgui.devices.TheRecoveryTapeOfTheFirstAdapterTakesTheSector", 22, 60},
    {"raidgui.devices.AFormatEndsCleanlyAfterARefresh", 22, 61},
    {"raidgui.ops.OperationsRunToTheirEndFromTheMenus", 22, 40},
    {"raidgui.ops.TheConsoleGoesOnWhileABoxOrAMenuIsOpen", 22, 41},
    {"raidgui.ops.ProgressWindowButtonsPressedWithTheMouse", 22, 42},
    {"raidgui.ops.DriveAddedFromTheLogicalMenuWithANewLevel", 22, 43},
    {"raidgui.ops.TheConsoleGoesOnAfterTheAnswer.Ok", 22, 44},
    {"raidgui.ops.TheConsoleGoesOnAfterTheAnswer.Cancel", 22, 45},
    {"raidgui.ops.TheConsoleGoesOnAfterTheAnswer.Unanswered", 22, 46},
    {"raidgui.ops.TheWindowMenuBringsTheChosenHostToTheFront", 22, 47},
    {"raidgui.ops.ExitIsRefusedWhileACheckConsistencyRuns", 22, 91},
    {"raidgui.ops.FailedProgressReadsApartLeaveTheRebuildFollowed", 22, 231},
    {"raidgui.ops.ARefusedRebuildAbortMayBeAskedForAgain", 22, 232},
    {"raidgui.ops.ThePhysicalViewShowsTheMemberRebuilding", 22, 131},
    {"raidgui.ops.TheRebuildCommandShowsItsNoticeWhileTheDriveIsPrepared", 22, 117},
    {"raidgui.ops.StartWithoutALevelAndAFailedClearSaySo", 22, 247},
    {"raidgui.state.EnclosureChangesNameTheElementsByTheirNumbers", 22, 118},
    {"raidgui.switch.APickHandledAfterTheListsRefillOpensTheServerPicked.keeper", 22, 111},
    {"raidgui.switch.APickHandledAfterTheListsRefillOpensTheServerPicked.one", 22, 112},
    {"raidgui.switch.APickHandledAfterTheListsRefillOpensTheServerPicked.two", 22, 113},
    {"raidgui.switch.AServerTheConsoleCannotResolveStaysRegisteredForOthers.keeper", 22, 114},
    {"raidgui.switch.AServerTheConsoleCannotResolveStaysRegisteredForOthers.one", 22, 115},
    {"raidgui.switch.AServerTheConsoleCannotResolveStaysRegisteredForOthers.two", 22, 116},
    {"raidgui.unread", 22, 233},
    {"raidgui.switch.AFailedSwitchFollowsTheShownRebuildAgain.keeper", 22, 234},
    {"raidgui.switch.AFailedSwitchFollowsTheShownRebuildAgain.one", 22, 235},
    {"raidgui.switch.AFailedSwitchFollowsTheShownRebuildAgain.two", 22, 236},
    {"raidgui.switch.TheServerDropDownFitsTheListRefilledAsItOpens.keeper", 22, 237},
    {"raidgui.switch.TheServerDropDownFitsTheListRefilledAsItOpens.one", 22, 238},
    {"raidgui.switch.TheServerDropDownFitsTheListRefilledAsItOpens.two", 22, 239},
    {"raidgui.session.WhileBusyOtherProgramsKeepTheMouseAndTheBoxTakesAClick", 22, 92},
    {"raidgui.session.SigtermBeforeTheMainLoopEndsAsTheEndOfTheSession", 22, 93},
    {"raidgui.session.TheStatusBarStaysInASmallMainWindow", 22, 94},
    {"raidgui.end.TheConsoleEndsWithItsCodeWhateverIsOpen.HelpKilled", 22, 240},
    {"raidgui.end.TheConsoleEndsWithItsCodeWhateverIsOpen.HelpStopped", 22, 241},
    {"raidgui.end.TheConsoleEndsWithItsCodeWhateverIsOpen.PerformanceMonitorKilled", 22, 242},
    {"raidgui.end.TheConsoleEndsWithItsCodeWhateverIsOpen.ProgressStopped", 22, 243},
    {"raidgui.end.TheConsoleEndsWithItsCodeWhateverIsOpen.PropertiesKilled", 22, 244},
    {"raidgui.end.TheConsoleEndsWithItsCodeWhateverIsOpen.BoxStopped", 22, 188},
    {"raidgui.end.WhatCannotBeAConfigurationFileIsRefusedAtOnce", 22, 250},
    {"raidgui.end.TheConsoleEndsWithItsCodeWhateverIsOpen.HelpFileExit", 22, 180},
    {"raidgui.end.TheConsoleEndsWithItsCodeWhateverIsOpen.HelpEndOfSession", 22, 181},
    {"raidgui.end.TheConsoleEndsWithItsCodeWhateverIsOpen.PerformanceMonitorFileExit", 22, 182},
    {"raidgui.end.TheConsoleEndsWithItsCodeWhateverIsOpen.PerformanceMonitorEndOfSession", 22, 183},
    {"raidgui.end.TheConsoleEndsWithItsCodeWhateverIsOpen.ProgressEndOfSession", 22, 184},
    {"raidgui.end.TheConsoleEndsWithItsCodeWhateverIsOpen.PropertiesFileExit", 22, 185},
    {"raidgui.end.TheConsoleEndsWithItsCodeWhateverIsOpen.PropertiesEndOfSession", 22, 186},
    {"raidgui.end.TheConsoleEndsWithItsCodeWhateverIsOpen.BoxEndOfSession", 22, 187},
    {"raidgui.end.TheConsoleEndsWithItsCodeWhateverIsOpen.AdapterPropertiesFileExit", 22, 221},
    {"raidgui.end.TheConsoleEndsWithItsCodeWhateverIsOpen.ConfigurationFileExit", 22, 222},
    {"raidgui.end.TheConsoleEndsWithItsCodeWhateverIsOpen.RebuildRateFileExit", 22, 223},
    {"raidgui.end.TheConsoleEndsWithItsCodeWhateverIsOpen.ActivityLogFileExit", 22, 224},
    {"raidgui.end.TheConsoleEndsWithItsCodeWhateverIsOpen.AboutFileExit", 22, 225},
    {"raidgui.end.TheConsoleEndsWithItsCodeWhateverIsOpen.BoxKilled", 22, 100},
    {"raidgui.end.TheConsoleEndsWithItsCodeWhateverIsOpen.PrintKilled", 22, 101},
    {"raidgui.end.TheConsoleEndsWithItsCodeWhateverIsOpen.PrintStopped", 22, 102},
    {"raidgui.end.TheConsoleEndsWithItsCodeWhateverIsOpen.PrintEndOfSession", 22, 103},
    {"raidgui.end.TheConsoleEndsWithItsCodeWhateverIsOpen.PrintConfigurationKilled", 22, 104},
    {"raidgui.end.TheConsoleEndsWithItsCodeWhateverIsOpen.PrintConfigurationEndOfSession", 22, 105},
    {"raidgui.end.TheConsoleEndsWithItsCodeWhateverIsOpen.FileDialogKilled", 22, 106},
    {"raidgui.end.TheConsoleEndsWithItsCodeWhateverIsOpen.FileDialogStopped", 22, 107},
    {"raidgui.end.TheConsoleEndsWithItsCodeWhateverIsOpen.FileDialogEndOfSession", 22, 108},
    {"raidgui.end.TheConsoleEndsWithItsCodeWhateverIsOpen.PopupMenuKilled", 22, 109},
    {"raidgui.end.TheConsoleEndsWithItsCodeWhateverIsOpen.PopupMenuEndOfSession", 22, 110},
    {"raidgui.end.TheConsoleEndsWithItsCodeWhateverIsOpen.CancelledWizardFileExit", 22, 119},
    {"raidgui.end.TheConsoleEndsWithItsCodeWhateverIsOpen.CancelledWizardEndOfSession", 22, 120},
    {"raidgui.end.TheConsoleEndsWithItsCodeWhateverIsOpen.CancelledWizardKilled", 22, 121},
    {"raidgui.wizard.TheEndOfTheSessionEndsTheConsoleAfterItsAnswer.WriteAndExit", 22, 189},
    {"raidgui.wizard.TheEndOfTheSessionEndsTheConsoleAfterItsAnswer.ExitWithoutWriting", 22, 190},
    {"raidgui.wizard.TheEndOfTheSessionEndsTheConsoleAfterItsAnswer.Cancel", 22, 191},
    {"raidgui.wizard.TheEndOfTheSessionEndsTheConsoleAfterItsAnswer.SecondSignal", 22, 192},
    {"raidgui.gateway.one", 22, 201},
    {"raidgui.gateway.two", 22, 202},
    {"raidgui.menus.enclosure", 22, 203},
    {"raidgui.menus.no_logical_drive", 22, 204},
    {"raidgui.keys.EveryWindowClosesWithEscapeAndPressesTheFocusedButtonWithEnter", 22, 205},
    {"raidgui.keys.TheFirstClickAfterTheEnclosureWindowClosedActs", 22, 206},
    {"raidgui.keys.ThePhysicalViewSeparatesTheLabelFromTheState", 22, 207},
    {"raidgui.keys.EnterInAWindowJustOpenedPressesTheButtonItShowsAsTheDefault", 22, 211},
    {"raidgui.keys.EscapeClosesThePerformanceMonitor", 22, 212},
    {"raidgui.keys.typed_password", 22, 213},
    {"raidgui.keys.EveryWindowThatOpensTakesTheKeyboard", 22, 214},
    {"raidgui.keys.TheKeyboardGoesBackToTheMainWindowWhenAWindowCloses", 22, 227},
    // raidgui's waiting windows beside others
    {"raidgui.waits.EachWindowTakesOnlyItsOwnAnswer", 22, 98},
    {"raidgui.waits.ARebuildThatFailsWhileAWindowWaitsIsSaid", 22, 99},
    {"raidgui.wizard.EnterAfterEndArrayGoesOnToTheNextPage", 22, 215},
    // raidgui's ends when its server is lost at a login or under a long operation
    {"raidgui.session.AServerLostInThePasswordCheckEndsTheConsole.Stopped", 28, 1},
    {"raidgui.session.AServerLostInThePasswordCheckEndsTheConsole.Killed", 28, 2},
    {"raidgui.session.F1InThePasswordWindowIsHelp", 28, 3},
    {"raidgui.ops.AServerLostUnderAnOperationFailsNoOperation.Migration", 28, 4},
    {"raidgui.ops.AServerLostUnderAnOperationFailsNoOperation.Rebuild", 28, 5},
    {"raidgui.ops.AServerLostUnderAnOperationFailsNoOperation.Initialisation", 28, 6},
    {"raidgui.ops.AServerLostUnderAnOperationFailsNoOperation.CheckConsistency", 28, 7},
    {"raidgui.ops.AServerLostUnderAnOperationFailsNoOperation.BackgroundInitialisation", 28, 8},
    {"engine.ENGCUT.22", 28, 9},
    {"engine.ENGCUT.79", 28, 10},
    {"raidgui.wizard.TheWriteAskedForAtTheEndIsRefusedAfterAFailedRead.ToolBar", 22, 253},
    {"raidgui.wizard.TheWriteAskedForAtTheEndIsRefusedAfterAFailedRead.EndOfSession", 22, 254},
    {"raidgui.menus.unread", 22, 1},
    {"raidgui.menus.write_same", 22, 2},
    {"raidgui.menus.b1", 22, 3},
    // raidgui: a waiting question holds its window, a window's answer reaches its receiver, the
    // alarm state learned is not written
    {"raidgui.menus.alarm", 22, 50},
    {"raidgui.waits.TheRateChosenIsWrittenWhateverWindowWasClickedMeanwhile", 22, 51},
    {"raidgui.waits.AWindowWhoseQuestionWaitsTakesNoInput", 22, 53},
    {"raidgui.waits.DrivesThatChangeWhileAQuestionWaitsAreShown", 22, 23},
    {"raidgui.wizard.TheWizardTakesNoInputWhileItsHotSpareQuestionWaits", 22, 52},
    {"raidgui.switch.ARateChosenWhileAPickLogsInIsRefusedAndSaid.keeper", 28, 150},
    {"raidgui.switch.ARateChosenWhileAPickLogsInIsRefusedAndSaid.one", 28, 151},
    {"raidgui.switch.ARateChosenWhileAPickLogsInIsRefusedAndSaid.two", 28, 152},
    {"raidgui.menus.adapter_bound", 22, 96},
    {"raidgui.menus.refuse_sent", 22, 97},
    {"raidgui.menus.rebuild_target", 28, 177},
    {"raidgui.menus.ld_gone", 22, 137},
    {"raidgui.wizard.AFailedWriteIsStillOfferedAtTheEnd.ToolBar", 22, 4},
    {"raidgui.wizard.AFailedWriteIsStillOfferedAtTheEnd.EndOfSession", 22, 5},
    {"raidgui.files.Fifo", 22, 6},
    {"raidgui.files.Directory", 22, 7},
    {"raidgui.files.LinkLoop", 22, 8},
    {"raidgui.files.print", 22, 9},
    {"raidgui.files.picture.Fifo", 22, 14},
    {"raidgui.files.picture.Directory", 22, 15},
    {"raidgui.files.picture.LinkLoop", 22, 16},
    {"raidgui.files.picture.Huge", 22, 17},
    {"raidgui.files.hosts.Fifo", 22, 18},
    {"raidgui.files.hosts.Directory", 22, 19},
    {"raidgui.files.hosts.LinkLoop", 22, 24},
    {"raidgui.files.hosts.Huge", 22, 25},
    {"raidgui.files.nowhere", 21, 240},  // a registration server that nothing serves
    // raidgui while a login waits, and while a call waits for a stopped server
    {"raidgui.session.InputGivenWhileTheServerIsFrozenIsDropped", 28, 201},
    {"raidgui.session.NoCommandOfTheMainWindowRunsBeforeTheLogin", 28, 202},
    {"raidgui.switch.NothingStartsASecondLoginWhileOneWaits.keeper", 28, 203},
    {"raidgui.switch.NothingStartsASecondLoginWhileOneWaits.one", 28, 204},
    {"raidgui.switch.NothingStartsASecondLoginWhileOneWaits.two", 28, 205},
    {"raidgui.switch.AWindowWaitingAtASwitchChangesNeitherServer.keeper", 28, 171},
    {"raidgui.switch.AWindowWaitingAtASwitchChangesNeitherServer.one", 28, 172},
    {"raidgui.switch.AWindowWaitingAtASwitchChangesNeitherServer.two", 28, 173},
    {"raidgui.switch.AWindowOfTheOldServerActsOnNeitherWhileTheNextOneLogsIn.keeper", 28, 180},
    {"raidgui.switch.AWindowOfTheOldServerActsOnNeitherWhileTheNextOneLogsIn.one", 28, 181},
    {"raidgui.switch.AWindowOfTheOldServerActsOnNeitherWhileTheNextOneLogsIn.two", 28, 182},
    {"raidgui.switch.AFailedCloseAtASwitchEndsTheConsoleAsALostConnection.keeper", 28, 174},
    {"raidgui.switch.AFailedCloseAtASwitchEndsTheConsoleAsALostConnection.one", 28, 175},
    {"raidgui.switch.AFailedCloseAtASwitchEndsTheConsoleAsALostConnection.two", 28, 176},
};

// Evaluated only during compilation, since it is consteval. It checks each row's bounds and then
// compares each pair of rows once. It answers false at the first clash without saying which rows
// clashed, so the static_assert below can only give a general message. The pair loop grows with
// the square of the table size, but the cost falls at build time and never at run time.
consteval bool AllApart() {
  for (std::size_t i = 0; i < std::size(kRows); ++i) {
    const Row& a = kRows[i];
    // Each row must have a net from 0 to 255, a count of at least 1, a first host of at least 1
    // and a last host of at most 254. {"bench.roll_keep.clients", 8, 230, 10} ends at 239 and
    // passes. A row at host 250 with count 10 would end at 259 and fail the build.
    if (a.net < 0 || a.net > 255 || a.count < 1 || a.host < 1 || a.host + a.count - 1 > 254) return false;
    // Starting j at i+1 compares each unordered pair once and never compares a row with itself,
    // which would otherwise always look like a clash.
    for (std::size_t j = i + 1; j < std::size(kRows); ++j) {
      const Row& b = kRows[j];
      // A repeated name must fail here. test_address_block returns the first row that matches, so
      // a second row with the same name could never be reached.
      if (a.name == b.name) return false;
      // The runs are half-open intervals [host, host+count) within one net, and they clash when
      // each starts before the other ends. Net 27 has flood at 1 with count 200, covering 1 to
      // 200, and FORGED at 201: 1 < 202 holds but 201 < 201 does not, so they are apart. A row at
      // host 200 would clash. Rows in different nets may share host numbers freely, such as 6.1
      // and 23.1.
      if (a.net == b.net && a.host < b.host + b.count && b.host < a.host + a.count) return false;
    }
  }
  // Reached only when every row is within bounds and every pair differs in name and does not
  // overlap.
  return true;
}
// An added or edited row that breaks any rule stops the build, so a clash in the table never
// reaches a test run.
static_assert(AllApart(), "two rows of the test address table share a name or an address");

}  // namespace

namespace {

// The test's address range, as the launcher gave it; 0 for none or a number out of bounds.
int address_range() {
  // The value is worked out once, on the first call, and initialising a function-local static is
  // thread-safe in C++. Later changes to the variable, for example by a ScopedVariable made after
  // the first address was printed, do not move any address of this process.
  static const int range = [] {
    // kAddressRangeVariable names the variable the launcher sets for each test process.
    const char* text = std::getenv(kAddressRangeVariable);
    // An unset variable gives 0. std::atoi reads only leading digits, so "12abc" gives 12 and text
    // without digits gives 0.
    const int given = text == nullptr ? 0 : std::atoi(text);
    // Values outside 1 to kAddressRanges, including 0 and negative numbers, fall back to 0. A
    // process without a range then uses 127.0.N.H, which any other process without a range shares.
    return given >= 1 && given <= kAddressRanges ? given : 0;
  }();
  // Every TestAddress of the process prints with this same range.
  return range;
}

}  // namespace

std::string TestAddress::text() const {
  return "127." + std::to_string(address_range()) + "." + std::to_string(net) + "." + std::to_string(host);
}

// The first address of the named row: the only address for a single row, and host 100 for a block
// such as "raidserver.attack.guessers". An unknown name throws from test_address_block.
TestAddress test_address(std::string_view name) { return test_address_block(name).at(0); }

// Scans the table in order and compares whole names. AllApart makes names unique, so the first
// match is the only one. The scan runs again on every call.
TestAddressBlock test_address_block(std::string_view name) {
  for (const Row& row : kRows) {
    // Copies the row's net, first host and count, in that order, into the block it returns.
    if (row.name == name) return {row.net, row.host, row.count};
  }
  // Reached only when no row has the name, an empty name included. The message quotes the name and
  // points to this file, where a new test's row must be added.
  throw std::invalid_argument("no test address named \"" + std::string(name) +
                              "\" in tests/support/test_addresses.cpp");
}

}  // namespace rs::test
