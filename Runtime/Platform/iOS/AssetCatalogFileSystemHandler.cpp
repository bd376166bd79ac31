/*
 * Serves read-only file entries out of memory. Open loads the whole resource through the host
 * bundle, and the entry's m_File then owns a record with the bytes, their length and the read
 * position. Read is ReadAt at the stored position, and ReadAt moves that position, so both share
 * one cursor with Seek. Close frees the record. Exists, and GetLength on an entry that is not
 * open, load the complete asset just to answer.
 */
#include "Runtime/Platform/iOS/AssetCatalogFileSystemHandler.h"

#include <algorithm>
#include <cstring>

#include "Platform/Host/HostBundle.h"
#include "Platform/Host/HostDeviceProfile.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Utilities/PathNameUtility.h"
#include "Runtime/Files/FileSystemEntryInfo.h"

EngineString AssetCatalogFileSystemHandler::ResolveName(const char* path) const
{
    if (!path)
        return EngineString();
    size_t i = 0;
    while (path[i] && i < m_Prefix.size() && path[i] == m_Prefix[i])
        ++i;
    while (path[i] == '/')
        ++i;
    return EngineString(path + i);
}

std::shared_ptr<const std::vector<unsigned char>> AssetCatalogFileSystemHandler::LoadAsset(const char* path) const
{
    const EngineString name = ResolveName(path);
    if (!HostSystemVersionAtLeast("9.0"))
    {
        PrintConsole("Asset catalog file system is since iOS9 (path: \"%s\")\n", name.c_str());
        return nullptr;
    }
    const HostBundle* bundle = GetHostMainBundle();
    auto bytes = std::make_shared<std::vector<unsigned char>>();
    // The bundle refuses names that would leave its resource folder.
    if (!bundle || !bundle->ReadResource(name, *bytes))
        return nullptr;
    return bytes;
}

bool AssetCatalogFileSystemHandler::Open(FileEntryData& entry, FileOpenMode mode, uint32_t)
{
    if (mode != kFileOpenRead)
        return false;
    // Loaded before the old file is closed, so a failed open leaves a file that the entry already
    // had open in place.
    auto asset = LoadAsset(entry.m_Path);
    if (!asset)
    {
        entry.m_Error = kFileEntryNotFound;
        return false;
    }
    if (entry.m_File)
        Close(entry);
    AssetCatalogFile* file = new AssetCatalogFile;
    file->asset = asset;
    // Points into the vector that file->asset keeps alive, so it stays valid until Close deletes
    // the record.
    file->data = asset->data();
    file->length = asset->size();
    entry.m_Handler = this;
    entry.m_Adapter = this;
    entry.m_File = file;
    entry.m_Error = kFileEntryNoError;
    return true;
}

bool AssetCatalogFileSystemHandler::ReadAt(FileEntryData& entry, uint64_t offset, uint64_t size, void* buffer, uint64_t* bytesRead)
{
    AssetCatalogFile* file = static_cast<AssetCatalogFile*>(entry.m_File);
    if (!file || !file->data)
        return false;
    uint64_t count = 0;
    // The test keeps the unsigned subtraction from wrapping. With length 10, offset 8 and size 5
    // the count is 2; an offset past the end gives 0, and the read still succeeds.
    if (offset <= file->length)
        count = std::min(size, file->length - offset);
    // A null buffer skips only the copy: the count is still reported and the position still moves.
    if (count && buffer)
        std::memcpy(buffer, file->data + offset, count);
    if (bytesRead)
        *bytesRead = count;
    file->position = offset + count;
    return true;
}

bool AssetCatalogFileSystemHandler::Read(FileEntryData& entry, uint64_t size, void* buffer, uint64_t* bytesRead)
{
    AssetCatalogFile* file = static_cast<AssetCatalogFile*>(entry.m_File);
    if (!file)
        return false;
    return ReadAt(entry, file->position, size, buffer, bytesRead);
}

bool AssetCatalogFileSystemHandler::Close(FileEntryData& entry)
{
    AssetCatalogFile* file = static_cast<AssetCatalogFile*>(entry.m_File);
    if (!file)
        return false;
    delete file;
    entry.m_File = nullptr;
    entry.m_Error = kFileEntryNoError;
    return true;
}

bool AssetCatalogFileSystemHandler::Seek(FileEntryData& entry, int64_t offset, SeekOrigin origin)
{
    AssetCatalogFile* file = static_cast<AssetCatalogFile*>(entry.m_File);
    if (!file || !file->data)
        return false;
    // Signed arithmetic, so a negative offset or target can be refused instead of wrapping.
    const int64_t length = int64_t(file->length), position = int64_t(file->position);
    int64_t target;
    switch (origin)
    {
    case kSeekBegin:
        target = offset;
        break;
    case kSeekCurrent:
        if (__builtin_add_overflow(position, offset, &target))
            return false;
        break;
    case kSeekEnd:
        // The offset counts backwards from the end here: with length 10, an offset of 4 leads to
        // position 6, and a negative offset is refused below as past the end.
        if (__builtin_sub_overflow(length, offset, &target))
            return false;
        break;
    default:
        // An unknown origin rewinds to the start and counts as success.
        file->position = 0;
        return true;
    }
    // A target equal to the length is allowed; the next Read there succeeds with 0 bytes.
    if (target < 0 || target > length)
        return false;
    file->position = uint64_t(target);
    return true;
}

uint64_t AssetCatalogFileSystemHandler::GetPosition(FileEntryData& entry)
{
    const AssetCatalogFile* file = static_cast<const AssetCatalogFile*>(entry.m_File);
    return file ? file->position : 0;
}

uint64_t AssetCatalogFileSystemHandler::GetLength(FileEntryData& entry)
{
    if (const AssetCatalogFile* file = static_cast<const AssetCatalogFile*>(entry.m_File))
        return file->length;
    auto asset = LoadAsset(entry.m_Path);
    return asset ? asset->size() : 0;
}

bool AssetCatalogFileSystemHandler::HandlesPath(const char* path)
{
    // An empty prefix compares zero characters and so accepts every path that is not null.
    return path && std::strncmp(path, m_Prefix.c_str(), m_Prefix.size()) == 0;
}

EngineString AssetCatalogFileSystemHandler::ToAbsolute(const char* path)
{
    return JoinPath(m_Prefix, path ? path : "");
}

void AssetCatalogFileSystemHandler::AttachEntry(FileEntryData& entry)
{
    entry.m_Handler = this;
    entry.m_Adapter = this;
}

DateTime AssetCatalogFileSystemHandler::GetModificationTime(FileEntryData& entry)
{
    entry.m_Error = kFileEntryUnsupported;
    return DateTime();
}

std::pair<uint64_t, uint64_t> AssetCatalogFileSystemHandler::Reserved35(FileEntryData& entry)
{
    entry.m_Error = kFileEntryUnsupported;
    return {0, 0};
}

bool AssetCatalogFileSystemHandler::Exists(FileEntryData& entry)
{
    return LoadAsset(entry.m_Path) != nullptr;
}
