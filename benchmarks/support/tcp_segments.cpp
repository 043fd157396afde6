/*
 * Runs ss through popen, reads its whole output and sums the number after every "segs_out:", one
 * per matching connection.
 */
#include "benchmarks/support/tcp_segments.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace rs::bench {

long tcp_segments_sent_to(const std::string& address, int port) {
  // The address is the benchmark's own (a loopback address of its table), never outside input.
  const std::string command = "ss -tinH state established dst " + address + ":" + std::to_string(port) + " 2>/dev/null";
  const std::unique_ptr<FILE, int (*)(FILE*)> out(popen(command.c_str(), "r"), pclose);
  if (!out) return -1;
  std::string text;
  char chunk[512];
  for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, out.get())) > 0;) text.append(chunk, n);
  long total = 0;
  bool found = false;
  const std::string key = "segs_out:";
  for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + key.size())) {
    total += std::strtol(text.c_str() + at + key.size(), nullptr, 10);
    found = true;
  }
  // The result is -1 when no connection matched, so 0 means matching connections that have sent no
  // segment.
  return found ? total : -1;
}

}  // namespace rs::bench
