// raidwatch: the monitor service "Sentrel". Its arguments are ignored.
#include "monitor/service.h"
#include "platform/system/machine_check.h"

int main(int, char**) {
  if (!rs::sys::check_machine_root("raidwatch")) return 1;
  return monitor::RunMonitorService();
}
