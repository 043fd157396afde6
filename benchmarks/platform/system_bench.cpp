// Costs of the system layer's calls that programs make on every pass: registry reads (raidwatch
// re-reads its schedule on each adapter visit), registry writes and event reports.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/system/eventlog.h"
#include "platform/system/named_objects.h"
#include "platform/system/registry.h"
#include "tests/support/machine_root.h"

namespace {

// A machine root of its own, the current one while the benchmark runs.
struct BenchRoot {
    rs::test::MachineRoot root{"rsbench"};
    BenchRoot() { root.enter(); }
};

// A registry of a realistic size: a few services and event sources besides the schedule.
void fill(int keys) {
    for (int i = 0; i < keys; ++i) {
        rs::sys::RegKey k;
        k.create(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services\\Svc" + std::to_string(i));
        k.set_string("ImagePath", "%SystemRoot%\\system32\\svc.exe", REG_EXPAND_SZ);
        k.set_dword("Start", 2);
    }
    rs::sys::RegKey s;
    s.create(HKEY_LOCAL_MACHINE, "SOFTWARE\\ROVODizidov\\ChkConSchedule");
    s.set_dword("HourOfDay", 18);
}

void BM_RegistryQueryDword(benchmark::State& state) {
    BenchRoot root;
    fill(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        rs::sys::RegKey k;
        k.open(HKEY_LOCAL_MACHINE, "SOFTWARE\\ROVODizidov\\ChkConSchedule");
        benchmark::DoNotOptimize(k.get_dword("HourOfDay"));
    }
}
BENCHMARK(BM_RegistryQueryDword)->Arg(10)->Arg(200);

void BM_RegistrySetDword(benchmark::State& state) {
    BenchRoot root;
    fill(static_cast<int>(state.range(0)));
    rs::sys::RegKey k;
    k.open(HKEY_LOCAL_MACHINE, "SOFTWARE\\ROVODizidov\\ChkConSchedule", KEY_ALL_ACCESS);
    DWORD v = 0;
    for (auto _ : state) k.set_dword("HourOfDay", ++v % 24);
}
BENCHMARK(BM_RegistrySetDword)->Arg(10)->Arg(200);

void BM_ReportEvent(benchmark::State& state) {
    BenchRoot root;
    HANDLE h = RegisterEventSource(nullptr, "Sentrel.Log");
    LPCSTR strings[] = {"Adapter 0", "Logical drive 1 is degraded"};
    for (auto _ : state) ReportEvent(h, EVENTLOG_WARNING_TYPE, 0, 1201, nullptr, 2, 0, strings, nullptr);
    DeregisterEventSource(h);
}
BENCHMARK(BM_ReportEvent);

void BM_NamedSemaphoreCreateClose(benchmark::State& state) {
    BenchRoot root;
    for (auto _ : state) {
        HANDLE h = CreateSemaphore(nullptr, 0, 1, "RAID_ALL_ACCESS");
        CloseHandle(h);
    }
}
BENCHMARK(BM_NamedSemaphoreCreateClose);

}  // namespace

BENCHMARK_MAIN();
