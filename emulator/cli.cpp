/*
 * The raidemu command line, working on the emulated machine stored under a system root. run parses
 * the words and options, rejects unknown options, repeated options, missing values and wrong word
 * counts, and then sends each command to its handler. Every change goes through
 * MachineStore::update; adapter commands pass through on_adapter, which picks the adapter,
 * finishes the operations whose time is up, runs the change and marks the adapter changed. Exit
 * codes are 0 on success, 1 on an error and 2 on a usage error, which also prints kUsage.
 */
#include "emulator/cli.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <sstream>

#include "adapter/adapter_records.h"
#include "emulator/adapter_logic.h"
#include "emulator/describe.h"
#include "emulator/emulator.h"
#include "emulator/topology.h"
#include "platform/service/manager.h"
#include "platform/system/file_io.h"

namespace rs::emu {
namespace {

// Printed for --help and after every usage error, and also returned by emulator_usage.
constexpr const char* kUsage =
    "usage: raidemu <command> ...   (also: raidsuite emu <command> ...)\n"
    "  create [--preset NAME | --topology FILE]   build the machine's adapters (replaces them);\n"
    "                                             no option: --preset 40ld\n"
    "  presets                                    list the presets\n"
    "  show                                       adapters, drives, logical drives, operations\n"
    "  fail|remove|insert CH TGT [--adapter N] [--size MB]\n"
    "  inject notexec|callfail [--count N] [--opcode OP] [--sub S] [--adapter N]\n"
    "  inject status VALUE [--count N] [--opcode OP] [--sub S] [--adapter N]\n"
    "  inject delay MS [--count N] [--opcode OP] [--sub S] [--adapter N]\n"
    "  inject check KEY ASC ASCQ [--count N] [--adapter N]   pass-through CHECK CONDITION\n"
    "  inject corrupt OFFSET VALUE | short BYTES [--count N] [--opcode OP] [--sub S] [--adapter N]\n"
    "  inject clear                               remove every injected fault\n"
    "  inject battery VALUE | cycles N | chkcon-status S | bgi LD   [--adapter N]\n"
    "  inject end rebuild|format CH TGT | end init|chkcon|bgi|migration LD   [--adapter N]\n"
    "  inject predict CH TGT [--off] | media|other CH TGT [COUNT] | sense CH TGT KEY ASC ASCQ\n"
    "  inject history CH TGT REASON | enclosure CH TGT fan|supply|temp|slot INDEX VALUE\n"
    "  inject enclosure CH TGT flags VALUE\n"
    "  inject badblock CH TGT LBA [--off] | unresponsive CH TGT [--off]\n"
    "  inject io reset|wrap | ld LD offline|degraded|optimal [--silent]\n"
    "  inject notify param|viewonly-seq|op|ld|device|format|value|global|sense|event|viewonly|pfa [STEP]\n"
    "  load READS WRITES [--ld LD] [--adapter N]  requests per second on every logical drive (or LD)\n"
    "  journal on|off|show|clear\n"
    "The machine is the one of $SystemRoot.\n";

// Only the last missing value and the last repeated option are kept; either one is enough for run
// to refuse the command.
struct Args {
  std::vector<std::string> words;
  std::map<std::string, std::string> opts;  // --name value, or --flag ""
  std::string without_value;                // an option given last, without its value
  std::string repeated;                     // an option given twice
};

// The only options that take no value. Any other option takes the next argument as its value even
// when that argument starts with "--": in "--count --adapter", "--adapter" becomes the count.
const std::vector<std::string> kFlags = {"--off", "--silent", "--help"};

Args parse_args(const std::vector<std::string>& in) {
  Args a;
  for (size_t i = 0; i < in.size(); ++i) {
    // rfind with position 0 tests for the prefix only.
    if (in[i].rfind("--", 0) == 0) {
      // A repeated option is noted before its value is overwritten, so run reports it rather than
      // silently using the second value.
      if (a.opts.count(in[i])) a.repeated = in[i];
      bool flag = std::find(kFlags.begin(), kFlags.end(), in[i]) != kFlags.end();
      if (!flag && i + 1 < in.size()) {
        a.opts[in[i]] = in[i + 1];
        ++i;
      } else {
        if (!flag) a.without_value = in[i];
        // A valued option given last, with nothing after it, is stored with "" and named in
        // without_value.
        a.opts[in[i]] = "";
      }
    } else {
      a.words.push_back(in[i]);
    }
  }
  return a;
}

// The options each command takes.
const std::map<std::string, std::vector<std::string>> kCommandOptions = {
    {"create", {"--preset", "--topology"}},
    {"presets", {}},
    {"show", {}},
    {"fail", {"--adapter"}},
    {"remove", {"--adapter"}},
    {"insert", {"--adapter", "--size"}},
    {"inject", {"--count", "--opcode", "--sub", "--adapter", "--off", "--silent"}},
    {"load", {"--ld", "--adapter"}},
    {"journal", {}},
};

// The words of each fault after "inject", as the usage names them: `required` of them must be
// given, the rest may be.
struct FaultForm {
  // The placeholder words the usage shows after "inject FAULT", in order.
  std::vector<std::string> words;
  // How many of `words` must be given; any after these may be left out.
  size_t required;
};

// Used only to check the number of words of an inject command; run shortens the forms of badblock
// --off, enclosure flags and the LD kinds of end. Example: "media" needs CH and TGT and may add
// COUNT, so 4 or 5 words in all.
const std::map<std::string, FaultForm> kFaultForms = {
    {"notexec", {{}, 0}},
    {"callfail", {{}, 0}},
    {"status", {{"VALUE"}, 1}},
    {"delay", {{"MS"}, 1}},
    {"check", {{"KEY", "ASC", "ASCQ"}, 3}},
    {"corrupt", {{"OFFSET", "VALUE"}, 2}},
    {"short", {{"BYTES"}, 1}},
    {"clear", {{}, 0}},
    {"battery", {{"VALUE"}, 1}},
    {"cycles", {{"N"}, 1}},
    {"chkcon-status", {{"S"}, 1}},
    {"bgi", {{"LD"}, 1}},
    {"end", {{"KIND", "CH", "TGT"}, 3}},  // KIND LD, but rebuild|format CH TGT
    {"predict", {{"CH", "TGT"}, 2}},
    {"media", {{"CH", "TGT", "COUNT"}, 2}},
    {"other", {{"CH", "TGT", "COUNT"}, 2}},
    {"sense", {{"CH", "TGT", "KEY", "ASC", "ASCQ"}, 5}},
    {"history", {{"CH", "TGT", "REASON"}, 3}},
    {"enclosure", {{"CH", "TGT", "ITEM", "INDEX", "VALUE"}, 4}},  // flags VALUE: one word fewer
    {"badblock", {{"CH", "TGT", "LBA"}, 3}},                       // --off: without LBA
    {"unresponsive", {{"CH", "TGT"}, 2}},
    {"io", {{"reset|wrap"}, 1}},
    {"ld", {{"LD", "offline|degraded|optimal"}, 2}},
    {"notify", {{"GROUP", "STEP"}, 1}},
};

// strtol with base 0 accepts decimal, 0x hex and leading-0 octal: "0x1f" gives 31 and "010" gives
// 8. Any trailing character is refused. An empty string is refused here, because strtol would read
// it as 0 with nothing left over. A value out of long's range is clamped by strtol and then fails
// the bounds check.
bool number(const std::string& s, long& out, long lo, long hi) {
  if (s.empty()) return false;
  char* end = nullptr;
  out = std::strtol(s.c_str(), &end, 0);
  return !*end && out >= lo && out <= hi;
}

class Cli {
 public:
  Cli(const std::string& root, std::ostream& out, std::ostream& err)
      : store_(root), out_(out), err_(err) {}

  // The order matters. --help answers before anything else, even with no command. Then come the
  // command name, the option shape, the options the command takes and the word counts, and only
  // then the check that a machine exists. The word counts of fail, remove, insert and journal are
  // checked by their handlers.
  int run(const std::vector<std::string>& argv) {
    Args args = parse_args(argv);
    if (args.opts.count("--help")) {
      out_ << kUsage;
      return 0;
    }
    if (args.words.empty()) return usage("no command given");
    const std::string cmd = args.words[0];
    auto options = kCommandOptions.find(cmd);
    if (options == kCommandOptions.end()) return usage("unknown command '" + cmd + "'");
    // The same rule for every command: a word or an option it does not take is a usage error.
    if (!args.without_value.empty()) return usage(cmd + ": option " + args.without_value + " needs a value");
    if (!args.repeated.empty()) return usage(cmd + ": option " + args.repeated + " is given twice");
    for (const auto& [name, value] : args.opts) {
      if (std::find(options->second.begin(), options->second.end(), name) == options->second.end())
        return usage(cmd + ": unknown option " + name);
    }
    if (cmd == "create" && args.opts.count("--preset") && args.opts.count("--topology"))
      return usage("create: --preset and --topology exclude each other: give one of them");
    // create and presets run before the existence check, because create makes the machine and
    // presets reads none.
    if (cmd == "create") return args.words.size() != 1 ? count_usage(args, {"create"}) : create(args);
    if (cmd == "presets") {
      if (args.words.size() != 1) return count_usage(args, {"presets"});
      for (const std::string& n : preset_names()) out_ << n << "\n";
      return 0;
    }
    if (cmd == "show" && args.words.size() != 1) return count_usage(args, {"show"});
    if (cmd == "load" && args.words.size() != 3) return count_usage(args, {"load", "READS", "WRITES"});
    // With fewer than two words, inject reaches its handler, which reports the missing FAULT.
    if (cmd == "inject" && args.words.size() >= 2) {
      auto form = kFaultForms.find(args.words[1]);
      if (form == kFaultForms.end()) return usage("inject: unknown fault '" + args.words[1] + "'");
      std::vector<std::string> words = {"inject", args.words[1]};
      words.insert(words.end(), form->second.words.begin(), form->second.words.end());
      // Two words name the fault. Example: "inject sense 0 3 3 17 0" has 7 words, the whole form.
      size_t least = 2 + form->second.required;
      // With --off the LBA is dropped, so the form is exactly "inject badblock CH TGT".
      if (args.words[1] == "badblock" && args.opts.count("--off")) words.pop_back(), least = words.size();
      if (args.words[1] == "enclosure" && args.words.size() > 4 && args.words[4] == "flags") words.pop_back(), least = words.size();
      // A kind other than rebuild or format names a logical drive: the form becomes "inject end
      // KIND LD", 4 words.
      if (args.words[1] == "end" && args.words.size() > 2 && args.words[2] != "rebuild" && args.words[2] != "format")
        words.pop_back(), words.back() = "LD", least = words.size();
      // `named` 1 puts the fault word into the message, as in "inject status: missing VALUE".
      if (args.words.size() < least || args.words.size() > words.size()) return count_usage(args, words, 1, least);
    }
    // A missing machine is an error (1), not a usage error.
    if (!store_.exists()) return error("no emulated machine in this root: run 'create' first");
    if (cmd == "show") return show();
    if (cmd == "fail" || cmd == "remove" || cmd == "insert") return drive_cmd(cmd, args);
    if (cmd == "inject") return inject(args);
    if (cmd == "journal") return journal(args);
    // load is the only command left; run has already checked its word count.
    return load(args);
  }

 private:
  // The usage, after what was wrong (when something was).
  int usage(const std::string& why) {
    if (!why.empty()) err_ << "raidemu: " << why << "\n";
    err_ << kUsage;
    return 2;
  }
  // The usage for a command given too few or too many words; `form` names them, as
  // {"fail", "CH", "TGT"}. `named` is the number of words after the first that name the
  // command ("inject status"); `least` the number of words needed when the last ones of
  // `form` may be left out (0: all are needed).
  int count_usage(const Args& args, const std::vector<std::string>& form, size_t named = 0,
                  size_t least = 0) {
    const std::vector<std::string>& words = args.words;
    const size_t needed = least != 0 ? least : form.size();
    std::string what = words[0];
    for (size_t i = 1; i <= named; ++i) what += " " + words[i];
    if (words.size() > form.size()) return usage(what + ": unexpected argument '" + words[form.size()] + "'");
    std::string missing;
    for (size_t i = words.size(); i < needed; ++i) missing += (missing.empty() ? "" : " ") + form[i];
    std::string whole;
    for (size_t i = 0; i < form.size(); ++i)
      whole += (whole.empty() ? "" : " ") + (i < needed ? form[i] : "[" + form[i] + "]");
    return usage(what + ": missing " + missing + " (" + whole + ")");
  }
  int error(const std::string& why) {
    err_ << "raidemu: " << why << "\n";
    return 1;
  }

  // The topology comes from --topology or from a preset, 40ld when neither is given, and is parsed
  // at the machine's current time. replace stores the new machine and hands back the one it
  // replaced. The exit code is that of the following show.
  int create(const Args& args) {
    std::string text;
    if (args.opts.count("--topology")) {
      const std::string& path = args.opts.at("--topology");
      std::error_code unknown;
      // A directory is refused with its own message before any attempt to read it.
      if (std::filesystem::is_directory(path, unknown)) return error(path + " is a directory, not a topology file");
      std::ifstream in(path);
      if (!in) return error("cannot read " + path);
      std::stringstream ss;
      ss << in.rdbuf();
      text = ss.str();
    } else {
      std::string name = args.opts.count("--preset") ? args.opts.at("--preset") : "40ld";
      text = preset_topology(name);
      if (text.empty()) return error("no preset '" + name + "' (see 'presets')");
    }
    std::string why;
    std::optional<Machine> m = parse_topology(text, machine_now_ms(), &why);
    if (!m) return error("topology: " + why);
    Machine previous;
    if (!store_.replace(*m, &why, &previous)) return error(why);
    const int shown = show();
    const std::string replaced = adapter_set_summary(previous);
    // The summary is empty when there was no machine before, and then nothing is said.
    if (!replaced.empty()) err_ << "raidemu: replaced " << replaced << "\n";
    // The programs that run on the machine had the adapters just replaced under them.
    std::string running;
    for (const rs::service::ServiceProcess& p : rs::service::running_service_processes())
      running += (running.empty() ? "" : ", ") + p.name;
    if (!running.empty())
      err_ << "raidemu: the adapters were replaced while services of this machine run (" << running
           << "); 'raidsuite svc shutdown' then 'raidsuite svc boot' starts them on the new adapters\n";
    return shown;
  }

  int show() {
    std::string why;
    std::ostringstream text;
    // The description is gathered into a buffer inside the update and printed only after the
    // update succeeds; a failed update prints the error alone.
    if (!store_.update([&](Machine& m) { describe_machine(m, machine_now_ms(), text); }, &why)) return error(why);
    out_ << text.str();
    return 0;
  }

  // Runs `fn` on the adapter named by --adapter (default 0); fn returns an error text.
  int on_adapter(const Args& args, const std::function<std::string(Adapter&, int64_t)>& fn) {
    long port = 0;
    if (args.opts.count("--adapter") && !number(args.opts.at("--adapter"), port, 0, 63))
      return error("bad --adapter");
    std::string problem, why;
    bool ok = store_.update([&](Machine& m) {
      if (port >= static_cast<long>(m.adapters.size()) || m.adapters[static_cast<size_t>(port)].silent) {
        problem = "no adapter " + std::to_string(port);
        return;
      }
      Adapter& a = m.adapters[static_cast<size_t>(port)];
      int64_t now = machine_now_ms();
      advance(a, now);
      problem = fn(a, now);
      // Marked even when `fn` returns an error text.
      a.mark_changed();  // every adapter command here is a change
    }, &why);
    if (!ok) return error(why);
    if (!problem.empty()) return error(problem);
    return 0;
  }

  // The drive addresses the adapter has, and those it holds drives at, for a bad address.
  static std::string drive_slots(const Adapter& a) {
    std::string present;
    for (size_t i = 0; i < a.drives.size(); ++i) {
      if (a.drives[i].present) present += (present.empty() ? "" : " ") + drive_address(static_cast<int>(i));
    }
    return "the adapter's drive addresses are CH 0-" + std::to_string(a.channels - 1) + " and TGT 0-15 but " +
           std::to_string(a.host_id) + " (its own); drives are at " + (present.empty() ? std::string("none") : present);
  }

  // Gives -1 for a channel outside the adapter or a target above 15. Otherwise CH 1 TGT 3 gives 1
  // * kTargetsPerChannel + 3.
  static int address_of(const Adapter& a, const std::string& ch, const std::string& tg) {
    long c = 0, t = 0;
    if (!number(ch, c, 0, a.channels - 1) || !number(tg, t, 0, 15)) return -1;
    return static_cast<int>(c * kTargetsPerChannel + t);
  }

  int drive_cmd(const std::string& cmd, const Args& args) {
    if (args.words.size() != 3) return count_usage(args, {cmd, "CH", "TGT"});
    return on_adapter(args, [&](Adapter& a, int64_t now) -> std::string {
      int idx = address_of(a, args.words[1], args.words[2]);
      // The adapter's own target id is refused on every channel.
      if (idx < 0 || idx % kTargetsPerChannel == a.host_id)
        return "bad drive address " + args.words[1] + ":" + args.words[2] + ": " + drive_slots(a);
      Drive& d = a.drives[static_cast<size_t>(idx)];
      if (cmd == "fail") {
        if (!d.present) return "no drive at " + drive_address(idx);
        fail_drive(a, idx, 1 /* media error */, now);
        return {};
      }
      if (cmd == "remove") {
        if (!d.present) return "no drive at " + drive_address(idx);
        remove_drive(a, idx, now);
        return {};
      }
      if (d.present) {
        // A new drive goes in only where the old one was taken out, failed or not.
        return "a drive is present at " + drive_address(idx) + ": take it out first (remove " + args.words[1] +
               " " + args.words[2] + "), then insert the new one";
      }
      Drive fresh;
      fresh.present = true;
      // 8 * 1024 * 2048 = 16777216 blocks, or 8192 MB at 2048 blocks a megabyte. --size 100 gives
      // 204800 blocks; the top of 2000000 MB gives 4096000000, which still fits in 32 bits.
      fresh.blocks = 8u * 1024 * 2048;
      if (args.opts.count("--size")) {
        long mb = 0;
        if (!number(args.opts.at("--size"), mb, 8, 2000000)) return "bad --size (megabytes)";
        fresh.blocks = static_cast<uint32_t>(mb * 2048);
      }
      // The slot's byte goes on from what it read empty, so each change is notified.
      fresh.state = d.state;
      fresh.prev_state = d.prev_state;
      // The whole Drive is replaced, so only the state bytes carry over from the old slot.
      a.drives[static_cast<size_t>(idx)] = fresh;
      // A replacement for a member is rebuilt when the adapter does that by itself.
      if (is_member(a, idx)) {
        // A replacement member starts as failed and is rebuilt only when auto_rebuild is on; any
        // other drive starts ready.
        set_device_state(a, idx, TRC_DEV_FAILED, now);
        if (a.auto_rebuild) start_rebuild(a, idx, now);
      } else {
        set_device_state(a, idx, TRC_DEV_READY, now);
      }
      // A ready drive and an empty target both read 0, so the state byte alone may not show the
      // change.
      notify_adapter_event(a);
      return {};
    });
  }

  // load READS WRITES [--ld LD]: the I/O the host sends each logical drive (every one, or LD),
  // from now on; the counters keep what they counted so far.
  int load(const Args& args) {
    constexpr long kMaxRate = 1000000;
    long reads = 0, writes = 0, ld = -1;
    if (args.words.size() != 3 || !number(args.words[1], reads, 0, kMaxRate) || !number(args.words[2], writes, 0, kMaxRate))
      return error("load READS WRITES [--ld LD] [--adapter N] (requests per second, 0 to 1000000)");
    if (args.opts.count("--ld") && !number(args.opts.at("--ld"), ld, 0, 39)) return error("bad --ld (0 to 39)");
    return on_adapter(args, [&](Adapter& a, int64_t now) -> std::string {
      // Without --ld, `ld` is -1 and passes this check.
      if (ld >= a.max_lds()) return "no LD " + std::to_string(ld) + " on a " + std::to_string(a.max_lds()) + "-LD adapter";
      // Settled first, so the growth up to now is counted at the old rates.
      settle_io_counters(a, now);
      for (size_t l = 0; l < a.reads_per_s.size(); ++l) {
        if (ld >= 0 && l != static_cast<size_t>(ld)) continue;
        a.reads_per_s[l] = static_cast<uint32_t>(reads);
        a.writes_per_s[l] = static_cast<uint32_t>(writes);
      }
      return {};
    });
  }

  // Each option the command gives overwrites the matching field of `f` through a member pointer;
  // options not given keep the Fault's defaults. The fault joins the machine's list, so --adapter
  // becomes the fault's port here rather than choosing an adapter.
  int add_fault(const Args& args, Fault f) {
    struct Option {
      const char* name;
      long low, high;
      int Fault::*field;
    };
    static const Option kOptions[] = {{"--count", 1, 1000000, &Fault::remaining},
                                      {"--opcode", 0, 255, &Fault::opcode},
                                      {"--sub", 0, 255, &Fault::sub},
                                      {"--adapter", 0, 63, &Fault::port}};
    for (const Option& o : kOptions) {
      if (!args.opts.count(o.name)) continue;
      long v = 0;
      if (!number(args.opts.at(o.name), v, o.low, o.high)) return error(std::string("bad ") + o.name);
      f.*o.field = static_cast<int>(v);
    }
    std::string why;
    if (!store_.update([&](Machine& m) {
          m.faults.push_back(f);
          m.mark_changed();
        }, &why))
      return error(why);
    return 0;
  }

  // inject end rebuild|format CH TGT | end init|chkcon|bgi|migration LD: the running operation
  // ends now, so a test ends it once a program follows it, however long the program took to
  // come to it.
  int end_operation(const Args& args) {
    static const std::map<std::string, OpKind> kinds = {{"rebuild", OpKind::Rebuild},
                                                        {"init", OpKind::Init},
                                                        {"chkcon", OpKind::ChkCon},
                                                        {"bgi", OpKind::Bgi},
                                                        {"migration", OpKind::Migration},
                                                        {"format", OpKind::Format}};
    const auto kind = kinds.find(args.words[2]);
    long ld = 0;
    const bool of_drive = kind != kinds.end() && (kind->second == OpKind::Rebuild || kind->second == OpKind::Format);
    if (kind == kinds.end() || (!of_drive && !number(args.words[3], ld, 0, 39)))
      return error("inject end rebuild|format CH TGT | end init|chkcon|bgi|migration LD");
    return on_adapter(args, [&](Adapter& a, int64_t now) -> std::string {
      const int target = of_drive ? address_of(a, args.words[3], args.words[4]) : static_cast<int>(ld);
      // A bad drive address and an operation that is not running get the same message.
      if (target < 0 || !end_op(a, kind->second, target, now)) {
        std::string where = args.words[3];
        if (of_drive) where += " " + args.words[4];
        return "no " + args.words[2] + " runs on " + (of_drive ? "" : "LD ") + where;
      }
      return {};
    });
  }

  // notexec, callfail, status, delay, check, corrupt and short add to the machine's fault list
  // through add_fault; clear empties that list. The other faults change one adapter's state at
  // once through on_adapter.
  int inject(const Args& args) {
    if (args.words.size() < 2) return count_usage(args, {"inject", "FAULT"});
    const std::string what = args.words[1];
    const size_t n = args.words.size();
    long v = 0;
    Fault f;
    if (what == "notexec" || what == "callfail") {
      f.kind = what == "notexec" ? FaultKind::NotExecuted : FaultKind::CallFails;
      return add_fault(args, f);
    }
    if (what == "status") {
      if (n != 3 || !number(args.words[2], v, 0, 255))
        return error("inject status VALUE: VALUE is a command status from 0 to 255 (0x00 to 0xff)");
      f.kind = FaultKind::Status;
      f.status = static_cast<uint8_t>(v);
      return add_fault(args, f);
    }
    if (what == "delay") {
      if (n != 3 || !number(args.words[2], v, 0, 3600000))
        return error("inject delay MS: MS is from 0 to 3600000 milliseconds");
      f.kind = FaultKind::Delay;
      f.delay_ms = static_cast<uint32_t>(v);
      return add_fault(args, f);
    }
    if (what == "check") {
      long key = 0, asc = 0, ascq = 0;
      if (n != 5 || !number(args.words[2], key, 0, 15) || !number(args.words[3], asc, 0, 255) ||
          !number(args.words[4], ascq, 0, 255))
        return error("inject check KEY ASC ASCQ");
      f.kind = FaultKind::CheckCondition;
      f.opcode = TRC_PASSTHRU;
      f.sense = {static_cast<uint8_t>(key), static_cast<uint8_t>(asc), static_cast<uint8_t>(ascq)};
      return add_fault(args, f);
    }
    if (what == "corrupt") {
      long value = 0;
      // OFFSET may go up to 1 << 20, that is 1048576.
      if (n != 4 || !number(args.words[2], v, 0, 1 << 20) || !number(args.words[3], value, 0, 255))
        return error("inject corrupt OFFSET VALUE");
      f.kind = FaultKind::Corrupt;
      f.offset = static_cast<uint32_t>(v);
      f.value = static_cast<uint8_t>(value);
      return add_fault(args, f);
    }
    if (what == "short") {
      if (n != 3 || !number(args.words[2], v, 0, 1 << 20)) return error("inject short BYTES");
      f.kind = FaultKind::Short;
      // For a short answer the byte count is stored in the `offset` field.
      f.offset = static_cast<uint32_t>(v);
      return add_fault(args, f);
    }
    if (what == "clear") {
      std::string why;
      if (!store_.update([](Machine& m) {
            m.faults.clear();
            m.mark_changed();
          }, &why))
        return error(why);
      return 0;
    }
    if (what == "battery" || what == "cycles" || what == "chkcon-status" || what == "bgi") {
      if (n != 3 || !number(args.words[2], v, 0, what == "cycles" ? 0xFFFFFFFL : 255))
        return error("inject " + what + " VALUE");
      return on_adapter(args, [&](Adapter& a, int64_t now) -> std::string {
        if (what == "battery") set_battery(a, static_cast<uint8_t>(v));
        if (what == "cycles") a.charge_cycles = static_cast<uint32_t>(v);
        if (what == "chkcon-status") a.chkcon_final_status = static_cast<uint8_t>(v);
        if (what == "bgi" && !start_bgi(a, static_cast<int>(v), now)) return "cannot start bgi on LD " + args.words[2];
        return {};
      });
    }
    if (what == "enclosure") {
      // inject enclosure CH TGT fan|supply|temp|slot INDEX VALUE, or flags VALUE
      return on_adapter(args, [&](Adapter& a, int64_t) -> std::string {
        // Guards the word count that the lookups below rely on.
        if (n < 6) return "inject enclosure CH TGT fan|supply|temp|slot INDEX VALUE | flags VALUE";
        Drive* d = drive_at(a, address_of(a, args.words[2], args.words[3]));
        // Only a drive with a kind other than processor or other has enclosure state to change.
        if (!d || d->kind.empty() || d->kind == "processor" || d->kind == "other") return "no enclosure there";
        EnclosureState& e = d->enclosure;
        const std::string item = args.words[4];
        long index = 0, value = 0;
        if (item == "flags") {
          if (n != 6 || !number(args.words[5], value, 0, 0xFFFF)) return "bad flags";
          e.temperature_flags = static_cast<uint16_t>(value);
          return {};
        }
        if (n != 7 || !number(args.words[5], index, 0, 15) || !number(args.words[6], value, 0, 255))
          return "bad INDEX or VALUE";
        size_t i = static_cast<size_t>(index);
        // An index beyond the item's vector gets the same answer as an unknown item.
        if (item == "fan" && i < e.fan_status.size()) e.fan_status[i] = static_cast<uint8_t>(value);
        else if (item == "supply" && i < e.supply_status.size()) e.supply_status[i] = static_cast<uint8_t>(value);
        else if (item == "temp" && i < e.temperatures.size()) e.temperatures[i] = static_cast<uint8_t>(value);
        else if (item == "slot" && i < e.slot_ids.size()) e.slot_ids[i] = static_cast<uint8_t>(value);
        else return "bad enclosure item " + item;
        return {};
      });
    }
    if (what == "notify") {
      // Moves one notification counter without a change behind it: a notify group's sequence
      // (40-LD), the global counter alone, or an 8-LD enquiry counter.
      static const std::map<std::string, int> groups = {
          {"param", 4}, {"viewonly-seq", 8}, {"op", 12}, {"ld", 16}, {"device", 20}, {"format", 24}, {"value", 28}};
      // The numbers are byte offsets into a.notify, one sequence byte per 40-LD notify group.
      long step = 1;
      if (n < 3 || n > 4 || (n == 4 && !number(args.words[3], step, 0, 255))) return error("inject notify GROUP [STEP]");
      const std::string group = args.words[2];
      return on_adapter(args, [&](Adapter& a, int64_t) -> std::string {
        // Through the packed record: the adapter's bytes give its counter no 4-byte alignment.
        auto& notify = *reinterpret_cast<TarvRAID_Notify*>(a.notify.data());
        auto it = groups.find(group);
        if (it != groups.end()) {
          if (a.fw != FirmwareClass::Ld40) return "notify groups exist on 40-LD adapters only";
          // The group's byte wraps modulo 256, and the global counter moves by 1 whatever the
          // step: "op" with step 3 adds 3 at byte 12 and 1 to the global counter.
          a.notify[static_cast<size_t>(it->second)] += static_cast<uint8_t>(step);
          notify.global_counter += 1;
        } else if (group == "global") {
          notify.global_counter += static_cast<uint32_t>(step);
        } else if (group == "sense") {
          a.sense_alert += static_cast<uint8_t>(step);
        } else if (group == "event") {
          a.notify_counter += static_cast<uint8_t>(step);
        } else if (group == "viewonly") {
          a.view_only_counter += static_cast<uint8_t>(step);
        } else if (group == "pfa") {
          a.pfa_counter += static_cast<uint8_t>(step);
        } else {
          return "unknown counter " + group;
        }
        return {};
      });
    }
    if (what == "io") {
      // reset: the counters start again from 0 (an adapter reset); wrap: they pass 2^32 soon.
      if (n != 3 || (args.words[2] != "reset" && args.words[2] != "wrap")) return error("inject io reset|wrap");
      const bool wrap = args.words[2] == "wrap";
      return on_adapter(args, [&](Adapter& a, int64_t now) -> std::string {
        // 0xFFFFF000 lies 4096 below 2^32, so each counter wraps after 4096 more.
        a.io.fill(wrap ? 0xFFFFF000u : 0u);
        // The counters' growth is measured again from this moment.
        a.io_updated_ms = now;
        return {};
      });
    }
    if (what == "end") return end_operation(args);
    if (what == "ld") {
      // inject ld LD offline|degraded|optimal [--silent]: --silent changes no counter.
      static const std::map<std::string, uint8_t> states = {
          {"offline", ALD_OFFLINE}, {"degraded", ALD_DEGRADED}, {"optimal", ALD_OPTIMAL}};
      if (n != 4 || !number(args.words[2], v, 0, 39) || !states.count(args.words[3]))
        return error("inject ld LD offline|degraded|optimal [--silent]");
      return on_adapter(args, [&](Adapter& a, int64_t now) -> std::string {
        if (v >= static_cast<long>(a.lds.size())) return "no LD " + args.words[2];
        // Settled before the state changes, because a change of which logical drives carry the
        // load needs the counts taken first.
        settle_io_counters(a, now);
        a.lds[static_cast<size_t>(v)].state = states.at(args.words[3]);
        if (!args.opts.count("--silent")) notify_ld_byte(a, static_cast<int>(v));
        return {};
      });
    }
    if (what == "history") {
      if (n != 5 || !number(args.words[4], v, 0, 255)) return error("inject history CH TGT REASON");
      return on_adapter(args, [&](Adapter& a, int64_t) -> std::string {
        int idx = address_of(a, args.words[2], args.words[3]);
        if (!drive_at(a, idx)) return "no drive there";
        add_failure_history(a, idx, static_cast<uint8_t>(v));
        return {};
      });
    }
    if (what == "badblock" || what == "unresponsive") {
      const bool off = args.opts.count("--off") > 0;
      // badblock without --off needs the LBA, 5 words; both --off forms and unresponsive take 4.
      // --off sets bad_block back to -1.
      const size_t want = what == "badblock" && !off ? 5 : 4;
      if (n != want || (want == 5 && !number(args.words[4], v, 0, 0xFFFFFFFFL)))
        return error("inject badblock CH TGT LBA [--off] | unresponsive CH TGT [--off]");
      return on_adapter(args, [&](Adapter& a, int64_t) -> std::string {
        Drive* d = drive_at(a, address_of(a, args.words[2], args.words[3]));
        if (!d) return "no drive there";
        if (what == "unresponsive") d->unresponsive = !off;
        else d->bad_block = off ? -1 : v;
        return {};
      });
    }
    if (what == "predict" || what == "media" || what == "other" || what == "sense") {
      return on_adapter(args, [&](Adapter& a, int64_t) -> std::string {
        int idx = address_of(a, args.words[2], args.words[3]);
        Drive* d = drive_at(a, idx);
        if (!d) return "no drive there";
        int64_t wall = machine_wall_time();
        if (what == "predict") {
          set_predicted_failure(a, idx, !args.opts.count("--off"), wall);
          return {};
        }
        if (what == "sense") {
          long key = 0, asc = 0, ascq = 0;
          if (n != 7 || !number(args.words[4], key, 0, 15) || !number(args.words[5], asc, 0, 255) ||
              !number(args.words[6], ascq, 0, 255))
            return "inject sense CH TGT KEY ASC ASCQ";
          add_sense_entry(a, idx, static_cast<uint8_t>(key), static_cast<uint8_t>(asc),
                          static_cast<uint8_t>(ascq), wall);
          return {};
        }
        long count = 1;
        // COUNT defaults to 1, and the counter stops at 255: 250 plus 10 gives 255.
        if (n == 5 && !number(args.words[4], count, 0, 255)) return "bad count";
        uint8_t& counter = what == "media" ? d->media_errors : d->other_errors;
        counter = static_cast<uint8_t>(std::min<long>(counter + count, 255));
        if (what == "media") add_sense_entry(a, idx, 0x03, 0x11, 0x00, wall);  // unrecovered read
        return {};
      });
    }
    return usage("inject: unknown fault '" + what + "'");
  }

  // on and off set the machine's journal flag. show prints the journal up to kJournalLimit and
  // prints nothing when there is no journal file. clear writes an empty journal, creating the file
  // if it is missing.
  int journal(const Args& args) {
    if (args.words.size() != 2) return count_usage(args, {"journal", "on|off|show|clear"});
    const std::string what = args.words[1];
    std::string why;
    if (what == "on" || what == "off") {
      if (!store_.update([&](Machine& m) {
            m.journal = what == "on";
            m.mark_changed();
          }, &why))
        return error(why);
      return 0;
    }
    if (what == "show") {
      std::string journal;
      if (rs::sys::read_bounded_file(store_.journal_path(), kJournalLimit, journal)) {
        out_ << journal;
      } else if (errno != ENOENT) {
        return error("cannot read " + store_.journal_path() + ": " + rs::sys::open_error_text(errno));
      }
      return 0;
    }
    if (what == "clear") {
      rs::sys::write_regular(store_.journal_path(), O_CREAT | O_TRUNC, std::string());
      return 0;
    }
    return usage("journal: '" + what + "' is none of on, off, show, clear");
  }

  // Opened on the root given to run_emulator_cli; every command reads and changes the machine
  // through it.
  MachineStore store_;
  std::ostream& out_;
  std::ostream& err_;
};

}  // namespace

const char* emulator_usage() { return kUsage; }

// A new Cli for each call; the result is the exit code, 0, 1 or 2.
int run_emulator_cli(const std::string& root, const std::vector<std::string>& args,
                     std::ostream& out, std::ostream& err) {
  return Cli(root, out, err).run(args);
}

}  // namespace rs::emu
