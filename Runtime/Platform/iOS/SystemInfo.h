#pragma once
// What the engine's platform-neutral code asks about the machine: processor, memory,
// operating system, device model and identifier, documents folder, language and the
// runtime platform code. The answers come from the host's device profile and the real
// system. The processor count is GetCpuCount (Runtime/Core/Threads/ProcessorCount.h).
#include "Runtime/Core/Containers/EngineString.h"

/// The runtime platform code of this player, answered to scripts and sent in reports.
constexpr int kRuntimePlatformCode = 8;

int GetProcessorFrequencyMHz(); ///< 0: the platform does not say
/// The machine's architecture name, or "UNKNOWN".
EngineString GetProcessorType();
/// Physical memory in megabytes; kept after the first non-zero answer, 0 when unknown.
int GetSystemMemoryMegabytes();

/// String answers are copied once on first use and kept for the life of the process: the
/// same pointer on every call. Null when the profile has no value.
const char* GetDeviceModel();
const char* GetOperatingSystemName();
const char* GetOperatingSystemVersion();
/// The vendor identifier: a random identifier kept per installation. Never derived from a
/// hardware address.
const char* GetDeviceUniqueIdentifier();
/// System name and version joined by one space.
EngineString GetOperatingSystem();
EngineString GetUserDocumentsPath();

/// Generation of the device model (0 for unknown families, computed again on every call)
/// and its screen density.
int GetDeviceGeneration();
float GetDeviceDPI();

/// The system-language number of the first preferred language; computed once and kept.
int GetSystemLanguage();
int GetSystemLanguageForScripts();
int GetRuntimePlatform();
