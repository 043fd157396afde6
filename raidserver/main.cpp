#include <cstdio>
#include <strings.h>

#include "raidserver/server_main.h"

int main(int argc, char** argv) {
  if (argc == 2 && strcasecmp(argv[1], "-ver") == 0) {
    std::printf("Version # : %s\n", kServerVersionText);
    return 0;
  }
  return RunServerForeground();
}
