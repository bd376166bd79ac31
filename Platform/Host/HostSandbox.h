#pragma once
// The application's sandbox: Documents, Library, Library/Caches and Library/Preferences
// (the settings store) under one root folder given at start; the backup-exclusion flag of
// files; and the vendor identifier, a random UUID kept in the settings store.
#include <string_view>

#include "Runtime/Core/Containers/EngineString.h"

struct HostSandboxFolders
{
    EngineString root;
    EngineString documents;
    EngineString library;
    EngineString caches;
    EngineString preferences;
};

/// Creates the folders under root (and root itself). False, with the folder named in the
/// log, when one cannot be made; out is filled either way.
bool CreateHostSandbox(std::string_view root, HostSandboxFolders& out);

/// The process's sandbox: empty paths until the host sets it at start.
const HostSandboxFolders& GetHostSandbox();
void SetHostSandbox(const HostSandboxFolders& folders);

/// The user extended attribute that marks a file as not to be backed up.
extern const char kHostBackupExclusionAttribute[];

/// Excluding sets the attribute to the single byte 1; including removes it. True when the
/// system call succeeded, so including a file that has no mark answers false. On a file
/// system without user attributes it answers false and says so in the log once.
bool HostSetFileBackupExclusion(const char* path, bool exclude);
/// Whether the file carries the mark.
bool HostIsFileExcludedFromBackup(const char* path);

/// The settings key of the vendor identifier.
extern const char kHostVendorIdentifierKey[];
/// The stored identifier, or a fresh random one that is stored for next time (upper-case
/// 8-4-4-4-12 hex). A stored value that is not in that form is replaced.
EngineString LoadOrCreateHostVendorIdentifier();
/// LoadOrCreateHostVendorIdentifier once per process; the same pointer on every call.
const char* HostVendorIdentifier();
