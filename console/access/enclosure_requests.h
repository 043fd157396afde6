// Request 70's readers: the enclosure configuration (bytes 0-99) and status (100-199) in the
// SAF-TE layout.
#pragma once

#include <cstdint>

// Kind 1: a record made from the probe answer.
int read_enclosure_kind1(int ch, int tg, std::uint8_t* data);
// Kinds 2 and 3: the enclosure's own pages.
int read_enclosure_safte(int ch, int tg, int kind, std::uint8_t* data);
