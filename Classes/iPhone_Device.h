#pragma once
// The shell's device settings and application paths: small C functions through which the
// engine learns about the device and the application's folders, the backup-exclusion mark,
// the last font fallbacks, the release of ad objects, the uncaught-exception logger and the
// start-up feature flags.
// String answers are copied once and kept for the process (the same pointer every call).

extern "C" {
const char* OrvexSystemName();
const char* OrvexSystemVersion();
const char* OrvexDeviceModel();
int OrvexGetCPUCount();
const char* OrvexSystemLanguage();
int OrvexDeviceGeneration();
float OrvexDeviceDPI();
/// The vendor identifier: never derived from a hardware address.
const char* OrvexDeviceUniqueIdentifier();
const char* OrvexVendorIdentifier();
const char* OrvexBundlePath();
const char* OrvexDocumentsPath();
const char* OrvexLibraryPath();
const char* OrvexCachesPath();
bool OrvexSetFileBackupExclusion(const char* path, bool exclude);
/// The null-terminated list of the 16 last-resort font names.
const char** OrvexGetFallbackFontNames();
/// Drop one reference of a native ad object (OrvexAds.h); null does nothing.
void OrvexReleaseADBanner(void* banner);
void OrvexReleaseADInterstitial(void* interstitial);
[[noreturn]] void OrvexUnhandledExceptionTrap();
void OrvexInstallExceptionHandler();
void OrvexUncaughtExceptionLogger();
void OrvexClearStartupFeatureFlags();
}

/// The start-up feature flags: gyroscope/device motion and precise (stylus) touches.
bool OrvexIsDeviceMotionSupportEnabled();
bool OrvexIsPreciseTouchEnabled();
