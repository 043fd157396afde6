// Test doubles for the request engine: a scripted remote route that records every call,
// and engine services that record boxes and the end of the process instead of showing or
// exiting.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "adapter/trc.h"
#include "console/access/engine_globals.h"
#include "console/access/engine_services.h"
#include "console/access/front_door.h"
#include "console/access/notify_queue.h"

namespace enginetest {

struct SeenCall {
  std::uint32_t cmd = 0;
  std::int32_t p1 = 0, p2 = 0, p3 = 0;
  std::uint32_t maxdata = 0;
  std::uint32_t datasz = 0;
  std::vector<std::uint8_t> sent;
  bool rpc = false;
  std::uint8_t opcode() const { return TrcOpcode(cmd); }
};

class ScriptedRoutes : public RouteSelector {
 public:
  // Answers a call: status, with the answer written into call.data / call.datasz. Without
  // a script every call succeeds with no data.
  std::function<int(AdapterCall&)> script;
  std::vector<SeenCall> calls;
  bool local = false;
  bool socket = true;

  bool IsLocal() const override { return local; }
  bool HasSocket() const override { return socket; }
  int SocketCall(AdapterCall& call) override { return Answer(call, false); }
  int RpcCall(AdapterCall& call) override { return Answer(call, true); }

  std::vector<std::uint8_t> Opcodes() const {
    std::vector<std::uint8_t> out;
    for (const SeenCall& c : calls) out.push_back(c.opcode());
    return out;
  }
  int Count(std::uint8_t opcode) const {
    int n = 0;
    for (const SeenCall& c : calls) n += c.opcode() == opcode;
    return n;
  }

 private:
  int Answer(AdapterCall& call, bool rpc) {
    SeenCall seen{call.cmd, call.param1, call.param2, call.param3, call.maxdata, call.datasz,
                  {}, rpc};
    if (call.data != nullptr) seen.sent.assign(call.data, call.data + call.datasz);
    calls.push_back(seen);
    if (!script) {
      call.datasz = 0;
      return TRC_ST_OK;
    }
    return script(call);
  }
};

struct Box {
  int text = 0;     // message number or text string
  int caption = 0;  // caption string
  bool message = false;
  int severity = -1;  // of a message
};

class RecordingServices : public EngineServices {
 public:
  std::vector<Box> boxes;
  std::vector<std::uint32_t> ended_with;
  int answer_yes_no = BOX_NO;
  std::map<int, std::string> strings;  // language strings the test needs; others are ""
  int flag_map_news = 0;
  int sense_news = 0;
  std::vector<std::uint32_t> status_words;

  // Runs while a message box is open, as the console goes on meanwhile.
  std::function<void(int message)> while_shown;

  int ShowMessage(int message, int severity, int caption, bool) override {
    boxes.push_back({message, caption, true, severity});
    if (while_shown) while_shown(message);
    return BOX_OK;
  }
  int ShowStringBox(int text, int caption, BoxStyle style) override {
    boxes.push_back({text, caption, false});
    return style == BoxStyle::QuestionYesNo ? answer_yes_no : BOX_OK;
  }
  void EndProcess(std::uint32_t exit_code) override { ended_with.push_back(exit_code); }
  std::string LanguageString(int id) override {
    const auto it = strings.find(id);
    return it == strings.end() ? "" : it->second;
  }
  int ShowText(const std::string& first, const std::string& second, int severity, bool = false) override {
    texts.push_back(first + "|" + second);
    text_severities.push_back(severity);
    return BOX_OK;
  }
  std::vector<std::string> texts;
  std::vector<int> text_severities;
  int ReadDeviceFlagMap(bool) override { return flag_map_news; }
  int CheckSenseLog(bool) override { return sense_news; }
  void ReportStatusWord(std::uint32_t value, bool) override { status_words.push_back(value); }
};

// Writes a status and an answer into a call, as a route would.
inline int Reply(AdapterCall& call, int status, const void* answer = nullptr,
                 std::uint32_t length = 0) {
  if (answer != nullptr && length > 0) std::memcpy(call.data, answer, length);
  call.datasz = length;
  return status;
}

// Installs the fakes and fresh engine state for one test; restores the defaults after.
class EngineEnvironment {
 public:
  EngineEnvironment() {
    reset_engine_globals();
    set_route_selector(&routes);
    set_engine_services(&services);
    set_notify_queue(&notifications);
  }
  ~EngineEnvironment() {
    set_route_selector(nullptr);
    set_engine_services(nullptr);
    set_notify_queue(nullptr);
    reset_engine_globals();
  }
  std::vector<NotifyRecord> Drain() {
    std::vector<NotifyRecord> out;
    NotifyRecord r;
    while (notifications.Pop(&r) != 0) out.push_back(r);
    return out;
  }

  ScriptedRoutes routes;
  RecordingServices services;
  NotifyQueue notifications;
};

}  // namespace enginetest
