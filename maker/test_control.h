// Test-only control of the hardware stand-ins. Production code never calls it,
// and only a build with the tests (ZTQ_TEST_HOOKS, maker/CMakeLists.txt) has it.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif
// Number of hardware reads the stand-in has served since the process started
// (exported by ztqhci).
long ZtqTestHciReadCount(void);
// Forgets the loaded hardware profile: the next call of either stand-in reads
// it again (from ZTQ_HARDWARE or the prefix as they are then). Exported by
// ztqprofile, which both stand-ins link, so it reaches both.
void ZtqTestReloadHardware(void);
// In live mode: the next call of either stand-in probes the machine again, as
// once the refresh interval has passed. Exported by ztqprofile.
void ZtqTestExpireHardwareProbe(void);
// In live mode: how many probed machines the process keeps. Exported by
// ztqprofile.
long ZtqTestKeptLiveMachines(void);
#ifdef __cplusplus
}
#endif
