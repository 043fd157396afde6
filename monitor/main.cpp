// raidwatch: the monitor service "Sentrel". Its arguments are ignored.
#include "monitor/service.h"

int main(int, char**) { return monitor::RunMonitorService(); }
