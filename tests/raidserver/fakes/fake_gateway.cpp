// A stand-in gateway plug-in for tests, built twice with its own tag (A, B). RemoteExecCmd
// answers a text with the tag and the values it got, and claims an oversized answer for
// param1 = -1; RemotePoll counts its calls and appends a line to $SystemRoot/fake_poll_<tag>.
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#ifndef PLUGIN_TAG
#error PLUGIN_TAG names the plug-in
#endif

namespace {
std::atomic<int> g_polls{0};
}

extern "C" {

int RemoteExecCmd(std::uint32_t value, std::int32_t param1, std::int32_t param2,
                  std::int32_t param3, std::uint32_t maxdata, std::uint32_t* datasz,
                  std::uint8_t* data) {
  if (param1 == -1) {
    *datasz = 100000;
    return 0;
  }
  const int n = std::snprintf(reinterpret_cast<char*>(data), 128,
                              "%s value=%u p=%d,%d,%d max=%u in=%u", PLUGIN_TAG, value, param1,
                              param2, param3, maxdata, *datasz);
  *datasz = static_cast<std::uint32_t>(n + 1);
  return 0;
}

int RemotePoll() {
  ++g_polls;
  const char* root = std::getenv("SystemRoot");
  std::ofstream(std::string(root != nullptr ? root : ".") + "/fake_poll_" PLUGIN_TAG,
                std::ios::app)
      << "poll\n";
  return 0;
}

// For in-process tests: how often RemotePoll ran.
int fake_poll_count() { return g_polls; }

}  // extern "C"
