// The TCP segments a connection has sent, as the kernel counts them (ss -ti): the frames a
// client sends its server, each with its own segment when nothing is waiting to go with it.
#pragma once

#include <string>

namespace rs::bench {

// The segments sent so far over the established connections of the benchmark's network to
// `address`:`port`, summed; -1 when they cannot be read.
long tcp_segments_sent_to(const std::string& address, int port);

}  // namespace rs::bench
