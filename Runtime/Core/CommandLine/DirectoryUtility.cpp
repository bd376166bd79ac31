/*
 * Creates folders, either a whole path with its missing parents or a single one with a random
 * name, and produces the random UUIDs behind those names. The UUID comes from the kernel's text
 * file when it can be read and parsed, and from getrandom otherwise.
 */
#include "Runtime/Core/CommandLine/DirectoryUtility.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Core/Utilities/HexUtility.h"
#include "Runtime/Core/Utilities/PathNameUtility.h"

namespace
{
bool IsDirectory(const char* path)
{
    struct stat st;
    return ::stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

// Unlike IsDirectory, this doesn't follow symbolic links, so a dangling link counts as an existing
// entry.
bool EntryExists(const char* path)
{
    struct stat st;
    return ::lstat(path, &st) == 0;
}

bool MakeDirectory(const char* path)
{
    return ::mkdir(path, 0755) == 0;
}

// Parses the kernel's "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx" text.
bool ReadKernelUUID(unsigned char out[16])
{
    int fd = ::open("/proc/sys/kernel/random/uuid", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char text[64];
    ssize_t n = ::read(fd, text, sizeof(text) - 1);
    ::close(fd);
    // 32 digits and 4 dashes; a shorter read can't be a full UUID.
    if (n < 36)
        return false;
    char hex[32];
    int digits = 0;
    for (ssize_t i = 0; i < 36; ++i)
    {
        char c = text[i];
        if (c == '-')
            continue;
        bool isHex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        // The count is tested before the store, so a text with too few dashes can't overrun hex.
        if (!isHex || digits == 32)
            return false;
        hex[digits++] = c;
    }
    if (digits != 32)
        return false;
    HexToBytes(hex, 16, out);
    return true;
}
} // namespace

void GenerateRandomUUID(unsigned char out[16])
{
    if (ReadKernelUUID(out))
        return;
    // No /proc (e.g. in a sandbox): same form from the kernel's random bytes.
    size_t got = 0;
    while (got < 16)
    {
        // May deliver fewer bytes than asked for, so the loop continues behind those already
        // received.
        ssize_t n = ::getrandom(out + got, 16 - got, 0);
        if (n <= 0)
        {
            if (n < 0 && errno == EINTR)
                continue;
            break;
        }
        got += static_cast<size_t>(n);
    }
    // Sets the version and variant bits and keeps the others random: 0xAB becomes 0x4B here, and
    // 0xFF becomes 0xBF in byte 8.
    out[6] = static_cast<unsigned char>((out[6] & 0x0F) | 0x40);
    out[8] = static_cast<unsigned char>((out[8] & 0x3F) | 0x80);
}

bool CreateDirectoryRecursive(const EngineString& path)
{
    if (path.empty() || IsDirectory(path.c_str()))
        return true;
    EngineString parent = DeleteLastPathNameComponent(path);
    // An empty parent is the current folder: a relative first component is created there
    // rather than reported as done.
    if (parent.empty() || IsDirectory(parent.c_str()))
    {
        if (EntryExists(path.c_str()))
            return false;
        // The second test covers another process that creates the folder between the check and
        // mkdir.
        return MakeDirectory(path.c_str()) || IsDirectory(path.c_str());
    }
    if (EntryExists(parent.c_str()))
        return false; // the parent is a file
    // The second call finds the parent in place and makes just the last folder. For "a/b/c" with
    // nothing present, the order is "a", "a/b", "a/b/c".
    return CreateDirectoryRecursive(parent) && CreateDirectoryRecursive(path);
}

EngineString CreateTemporaryCacheFolder(const EngineString& basePath, int attemptCount)
{
    for (int attempt = 0; attempt < attemptCount; ++attempt)
    {
        unsigned char uuid[16];
        GenerateRandomUUID(uuid);
        // Four 32-bit words in memory order, each most significant digit first.
        uint32_t words[4];
        // On a little-endian machine the bytes 01 02 03 04 therefore print as "04030201".
        std::memcpy(words, uuid, sizeof(words));
        char name[33];
        std::snprintf(name, sizeof(name), "%08x%08x%08x%08x", words[0], words[1], words[2], words[3]);
        EngineString path = basePath;
        path.append(name, 32);
        if (EntryExists(path.c_str()))
        {
            WarningString(FormatString("Temporary cache directory '%s' exists", path.c_str()).c_str());
            continue;
        }
        // Makes one level, so the folder part of basePath must already exist or each attempt fails
        // here.
        if (!MakeDirectory(path.c_str()))
        {
            WarningString(FormatString("Failed to create temporary cache directory '%s'", path.c_str()).c_str());
            continue;
        }
        return path;
    }
    return EngineString();
}
