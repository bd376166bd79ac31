/*
 * Lays out the application's folders, marks files as excluded from backup, and provides a lasting
 * identifier for the installation. Folder paths are built and created by one function, and a
 * separate call stores them for the whole process. The backup mark lives on the file itself as an
 * extended attribute, so no list of files is kept. The identifier comes from the settings store if
 * its form is right; otherwise a new one is generated and saved, and a per-process copy serves
 * later calls.
 */
#include "Platform/Host/HostSandbox.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <sys/xattr.h>

#include "Runtime/Core/CommandLine/DirectoryUtility.h"
#include "Runtime/Core/CommandLine/PlatformSettings.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Core/Utilities/PathNameUtility.h"

// Linux lets ordinary programs set their own attributes under the "user." prefix.
const char kHostBackupExclusionAttribute[] = "user.com.apple.MobileBackup";
const char kHostVendorIdentifierKey[] = "OrvexVendorIdentifier";

namespace
{
HostSandboxFolders& Sandbox()
{
    // Never deleted, so the folders stay readable while other static objects are destroyed at
    // exit.
    static HostSandboxFolders* s_Sandbox = new HostSandboxFolders();
    return *s_Sandbox;
}

std::atomic<bool> g_ReportedNoAttributes{false};

bool ReportAttributeFailure(const char* path)
{
    // Reads errno, so it must be called straight after the failed system call. The flag is tested
    // last: other errors, such as a missing file, do not use up the single warning.
    if ((errno == ENOTSUP || errno == EOPNOTSUPP) && !g_ReportedNoAttributes.exchange(true))
        WarningString(FormatString("The file system of '%s' keeps no user attributes: files cannot be excluded from backup", path).c_str());
    return false;
}

bool IsVendorIdentifier(const EngineString& text)
{
    // 32 hex digits and 4 hyphens make 36 characters; the hyphens stand at 8, 13, 18 and 23.
    // Lower-case digits are refused.
    if (text.size() != 36)
        return false;
    for (size_t i = 0; i < text.size(); ++i)
    {
        const char c = text[i];
        if (i == 8 || i == 13 || i == 18 || i == 23)
        {
            if (c != '-')
                return false;
        }
        else if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')))
            return false;
    }
    return true;
}
} // namespace

bool CreateHostSandbox(std::string_view root, HostSandboxFolders& out)
{
    out.root = EngineString(root);
    out.documents = JoinPath(root, "Documents");
    out.library = JoinPath(root, "Library");
    out.caches = JoinPath(out.library, "Caches");
    out.preferences = JoinPath(out.library, "Preferences");
    if (root.empty())
    {
        ErrorString("No sandbox folder was given");
        return false;
    }
    // Library and the root are not listed because they are parents of these folders and are made
    // along the way. The first failure ends the loop, and folders already made stay.
    for (const EngineString* folder : {&out.documents, &out.caches, &out.preferences})
    {
        if (!CreateDirectoryRecursive(*folder))
        {
            ErrorString(FormatString("Could not create the sandbox folder '%s'", folder->c_str()).c_str());
            return false;
        }
    }
    return true;
}

const HostSandboxFolders& GetHostSandbox()
{
    return Sandbox();
}

void SetHostSandbox(const HostSandboxFolders& folders)
{
    // Assigns to the one shared object, so references obtained earlier from GetHostSandbox show
    // the new paths.
    Sandbox() = folders;
}

bool HostSetFileBackupExclusion(const char* path, bool exclude)
{
    if (!path || !*path)
        return false;
    if (exclude)
    {
        const unsigned char one = 1;
        // Flags of 0 create the attribute or replace it, so excluding a file twice succeeds both
        // times.
        if (setxattr(path, kHostBackupExclusionAttribute, &one, 1, 0) == 0)
            return true;
        return ReportAttributeFailure(path);
    }
    if (removexattr(path, kHostBackupExclusionAttribute) == 0)
        return true;
    return ReportAttributeFailure(path);
}

bool HostIsFileExcludedFromBackup(const char* path)
{
    unsigned char value = 0;
    // The mark counts only if it is exactly one byte of value 1. A longer value does not fit the
    // buffer, so getxattr fails and the answer is false.
    return path && getxattr(path, kHostBackupExclusionAttribute, &value, 1) == 1 && value == 1;
}

EngineString LoadOrCreateHostVendorIdentifier()
{
    EngineString stored = GetPlatformSetting(kHostVendorIdentifierKey);
    if (IsVendorIdentifier(stored))
        return stored;
    unsigned char uuid[16];
    GenerateRandomUUID(uuid);
    // 36 characters and the terminating null. Two digits per byte, such as 0A for 10, keep the
    // length fixed, so IsVendorIdentifier accepts the text at the next start.
    char text[37];
    std::snprintf(text, sizeof(text), "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", uuid[0],
                  uuid[1], uuid[2], uuid[3], uuid[4], uuid[5], uuid[6], uuid[7], uuid[8], uuid[9], uuid[10], uuid[11],
                  uuid[12], uuid[13], uuid[14], uuid[15]);
    // Written at once: it names the installation from now on. When the store cannot be
    // written the identifier still holds for this run.
    SetPlatformSetting(kHostVendorIdentifierKey, text);
    SyncPlatformSettings();
    return EngineString(text);
}

const char* HostVendorIdentifier()
{
    static std::once_flag s_Once;
    static EngineString* s_Identifier = nullptr;
    // Concurrent first calls wait for one load. The string is never freed, so the pointer stays
    // valid until the process ends.
    std::call_once(s_Once, [] { s_Identifier = new EngineString(LoadOrCreateHostVendorIdentifier()); });
    return s_Identifier->c_str();
}
