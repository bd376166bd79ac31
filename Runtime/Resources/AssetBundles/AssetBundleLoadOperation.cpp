/*
 * Opens a bundle's archive, verifies it and turns it into a registered AssetBundle object.
 * OpenArchive does the file work and queues the operation whether or not that succeeded;
 * IntegrateMainThread later mounts the archive, opens its serialized files, compares type hashes
 * and lets CompleteLoad find or make the bundle object. The operation owns the archive and the
 * temporary folder until CompleteLoad hands both to the bundle. The first error recorded is kept,
 * and integration stops at once when it finds one.
 */
#include "Runtime/Resources/AssetBundles/AssetBundleLoadOperation.h"

#include <algorithm>

#include "Runtime/Core/Hash/CRC32.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Core/Utilities/PathNameUtility.h"
#include "Runtime/Files/Archive/ArchiveStorageReader.h"
#include "Runtime/Files/Archive/AssetBundleFileSystem.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Resources/AssetBundles/AssetBundle.h"
#include "Runtime/Resources/AssetBundles/AssetBundleManager.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/SerializedFile.h"

namespace
{
constexpr uint64_t kCRCPieceSize = 32768;
/// Files of a bundle are opened as external streams.
constexpr uint32_t kBundleStreamOptions = 256;
/// The awake mode of an object made by a load rather than read.
constexpr int kAwakeFromLoadBundle = 4;
} // namespace

AssetBundleLoadFromAsyncOperation::AssetBundleLoadFromAsyncOperation(const char* displayPath)
    : m_Archive(nullptr), m_ResultBundleID(0), m_ExpectedCRC(0), m_ErrorCode(0),
      m_DisplayPath(displayPath ? displayPath : ""), m_CheckCompatibility(true)
{
    Retain();
}

AssetBundleLoadFromAsyncOperation::~AssetBundleLoadFromAsyncOperation()
{
    // CompleteLoad clears both members when it hands them over, so what is left here belongs to a
    // load that did not get that far. The archive goes first because its file lies in the folder.
    DestroyArchive();
    if (!m_TemporaryFolder.empty())
        DeleteFileOrDirectory(m_TemporaryFolder.c_str());
}

void AssetBundleLoadFromAsyncOperation::DestroyArchive()
{
    if (m_Archive)
        m_Archive->Release(kMemFile);
    // Clearing the pointer lets the destructor call this again after a failed open without a
    // second release.
    m_Archive = nullptr;
}

EngineString AssetBundleLoadFromAsyncOperation::FormatError(int code, const char* displayPath)
{
    // Each format takes exactly one "%s", the display path, because they share the single
    // FormatString call at the end.
    const char* format = nullptr;
    switch (code)
    {
    case kAssetBundleLoadErrorNone:
        return EngineString();
    case kAssetBundleLoadErrorCancelled:
        format = "Cancelled loading AssetBundle '%s'.";
        break;
    case kAssetBundleLoadErrorCRCMismatch:
        format = "AssetBundle '%s' has invalid crc!";
        break;
    case kAssetBundleLoadErrorCache:
        format = "Failed to initialize cache for the AssetBundle '%s'.";
        break;
    case kAssetBundleLoadErrorNotABundle:
        format = "The '%s' file is not a valid AssetBundle.";
        break;
    case kAssetBundleLoadErrorNoSerializedData:
        format = "The AssetBundle '%s' can't be loaded because it doesn't have serialized data.";
        break;
    case kAssetBundleLoadErrorIncompatible:
        format =
            "The AssetBundle '%s' can't be loaded because it was not built with the right version or build "
            "target.";
        break;
    case kAssetBundleLoadErrorFilesAlreadyLoaded:
        format =
            "The AssetBundle '%s' can't be loaded because another AssetBundle with the same files is already "
            "loaded.";
        break;
    case kAssetBundleLoadErrorReadFailure:
        format = "Failed to read data for the AssetBundle '%s'.";
        break;
    case kAssetBundleLoadErrorDecompression:
        format = "Failed to decompress data for the AssetBundle '%s'.";
        break;
    // A code without its own case still gets a text, so the message is empty just for the no-error
    // code.
    default:
        format = "The AssetBundle '%s' can't be loaded because of internal error.";
        break;
    }
    return FormatString(format, displayPath ? displayPath : "");
}

void AssetBundleLoadFromAsyncOperation::SetError(int code, const char* text)
{
    // The exchange succeeds only while the code is still 0, so the first error wins whichever
    // thread reports it. A decompression error after a CRC mismatch changes neither the code nor
    // the text, and is not logged.
    int expected = 0;
    if (code == 0 || !m_ErrorCode.compare_exchange_strong(expected, code, std::memory_order_seq_cst))
        return;
    // The copy lets the logging below run without holding the mutex.
    EngineString message;
    {
        AutoLock lock(m_ErrorMutex);
        m_ErrorMessage = text ? EngineString(text) : FormatError(code, m_DisplayPath.c_str());
        message = m_ErrorMessage;
    }
    // A cancelled load records its text but logs nothing.
    if (code != kAssetBundleLoadErrorCancelled)
        ErrorString(message.c_str());
}

EngineString AssetBundleLoadFromAsyncOperation::GetErrorString() const
{
    // The text is copied under the lock because SetError may be writing it on another thread.
    AutoLock lock(m_ErrorMutex);
    return m_ErrorMessage;
}

void AssetBundleLoadFromAsyncOperation::QueueForIntegration()
{
    GetPreloadManager().AddToQueue(this);
}

bool AssetBundleLoadFromAsyncOperation::OpenArchive(const char* path, bool rememberFolder)
{
    const bool opened = OpenArchiveFile(path, rememberFolder);
    QueueForIntegration();
    return opened;
}

bool AssetBundleLoadFromAsyncOperation::OpenArchiveFile(const char* path, bool rememberFolder)
{
    // Recorded before the open, so the destructor deletes the folder even when the archive turns
    // out to be unusable. For "mem:/x/__data" this is "mem:/x".
    if (rememberFolder && path)
        m_TemporaryFolder = DeleteLastPathNameComponent(path);
    DestroyArchive();
    m_Archive = ORVEX_NEW(ArchiveStorageReader, kMemFile)();
    // A null path takes the same way out as a file that cannot be read as an archive.
    if (!path || m_Archive->Open(path) != kArchiveReadOk)
    {
        DestroyArchive();
        SetError(kAssetBundleLoadErrorNotABundle);
        return false;
    }
    // A compressed streamed block can only be decoded from its start: not from a file.
    bool streamedCompressed = false;
    for (const ArchiveBlockInfo& block : m_Archive->GetBlocksInfo().blocks)
        streamedCompressed |= block.IsStreamed() && block.GetCompressionKind() != 0;
    // One compressed streamed block is enough to refuse the whole archive; uncompressed streamed
    // blocks pass.
    if (!m_Archive->AreNodesLoaded() || streamedCompressed)
    {
        DestroyArchive();
        SetError(kAssetBundleLoadErrorNotABundle);
        return false;
    }
    if (!VerifyCRC())
    {
        DestroyArchive();
        return false;
    }
    return true;
}

bool AssetBundleLoadFromAsyncOperation::VerifyCRC()
{
    if (!m_Archive)
        return false;
    // 0 means that no check was asked for or, for a streamed load, that the converter's CRC has
    // already matched.
    if (m_ExpectedCRC == 0)
        return true;
    // The CRC runs over the uncompressed bytes of the blocks in order, so it does not depend on
    // how they are compressed.
    uint64_t total = 0;
    for (const ArchiveBlockInfo& block : m_Archive->GetBlocksInfo().blocks)
        total += block.uncompressedSize;
    dynamic_array<uint8_t> piece(kMemTempAlloc);
    piece.resize_uninitialized(size_t(kCRCPieceSize));
    uint32_t crc = CRC32Begin();
    for (uint64_t position = 0; position < total;)
    {
        uint64_t read = 0;
        // For a total of 70000 the pieces are 32768, 32768 and 4464 bytes, so the last read does
        // not run past the end.
        const uint64_t wanted = std::min(kCRCPieceSize, total - position);
        // A short read advances by what arrived. A failed or empty one has to end the loop,
        // because position would no longer move.
        if (!m_Archive->Read(position, wanted, piece.data(), &read) || read == 0)
            break;
        crc = UpdateCRC32(crc, piece.data(), size_t(read));
        position += read;
    }
    crc = CRC32End(crc);
    if (crc == m_ExpectedCRC)
        return true;
    SetError(
        kAssetBundleLoadErrorCRCMismatch,
        FormatString("CRC Mismatch. Provided %x, calculated %x from data. Will not load AssetBundle '%s'",
                     m_ExpectedCRC, crc, m_DisplayPath.c_str())
            .c_str());
    return false;
}

void AssetBundleLoadFromAsyncOperation::CloseFiles(const std::vector<std::string>& files)
{
    PersistentManager& manager = GetPersistentManager();
    // The streams read through the archive, so they are closed before it is removed. The list may
    // name files that were not opened yet, since callers pass it whole after a failure midway.
    for (const std::string& path : files)
        manager.UnloadStream(path, true);
    GetAssetBundleFileSystem()->RemoveArchive(m_Archive);
}

void AssetBundleLoadFromAsyncOperation::IntegrateMainThread()
{
    if (GetErrorCode() != 0)
    {
        DestroyArchive();
        return;
    }
    if (!m_Archive)
        return;
    const ArchiveNodes& nodes = m_Archive->GetNodes();
    const char* firstNode = nodes.empty() ? "" : nodes[0].path.c_str();
    // The folder and the prefix both come from the first node's path. The archive is mounted under
    // the one and its files are opened under the other, so they must agree, and the mount prefix
    // must be set before AddArchive.
    m_Archive->SetMountPrefix(GetArchiveNodeFolder(firstNode));
    const EngineString prefix = GetArchiveNodePrefix(firstNode);
    // Nodes keep their order, so files.front() in CompleteLoad is the first serialized file, where
    // the bundle object is looked up.
    std::vector<std::string> files;
    for (const ArchiveNode& node : nodes)
        if (node.flags & kArchiveNodeSerializedFile)
        {
            const EngineString path = JoinPath(prefix, node.path);
            files.emplace_back(path.data(), path.size());
        }
    if (files.empty())
    {
        SetError(kAssetBundleLoadErrorNoSerializedData);
        return;
    }

    // The checks and the opening happen as one step for the loading thread.
    PersistentManager& manager = GetPersistentManager();
    manager.Lock();
    // Every path is tested before the archive is mounted, so a clash leaves nothing to undo. Each
    // return between Lock and the final Unlock has to unlock by itself.
    for (const std::string& path : files)
        if (manager.IsStreamOpen(path))
        {
            manager.Unlock();
            SetError(kAssetBundleLoadErrorFilesAlreadyLoaded);
            return;
        }
    // Mounted before the loop because the paths opened there lie inside the archive.
    GetAssetBundleFileSystem()->AddArchive(m_Archive);
    for (size_t i = 0; i < files.size(); ++i)
        if (!manager.LoadExternalStream(files[i], files[i], kBundleStreamOptions))
        {
            SetError(kAssetBundleLoadErrorIncompatible);
            CloseFiles(files);
            manager.Unlock();
            return;
        }
    // The type list comes from the opened file, so this check cannot run earlier and a mismatch
    // has to close all the files again.
    if (GetCheckCompatibility())
        for (const std::string& path : files)
        {
            EngineString message;
            if (!CheckTypeHashes(path, message))
            {
                SetError(kAssetBundleLoadErrorIncompatible, message.c_str());
                CloseFiles(files);
                manager.Unlock();
                return;
            }
        }
    manager.Unlock();
    CompleteLoad(files);
}

bool AssetBundleLoadFromAsyncOperation::CheckTypeHashes(const std::string& path, EngineString& message) const
{
    SerializedFile* file = GetPersistentManager().GetSerializedFile(path);
    // A file with type trees describes its own data layout, so its hashes need not match the
    // player's. A file that is not found also passes.
    if (!file || file->HasTypeTrees())
        return true;
    const BuildSettings* settings = GetBuildSettingsPtr();
    for (const auto& [typeID, type] : file->GetTypes())
    {
        // Negative type IDs stand for scripts, which are looked up by script ID; other types are
        // looked up by the type ID itself.
        const bool script = typeID < 0;
        const Hash128* expected = nullptr;
        if (settings)
            expected = script ? settings->scriptHashes.Find(type.scriptID)
                              : settings->runtimeClassHashes.Find(typeID);
        // Without build settings, or for a type they do not list, the wanted value is a default
        // Hash128, so the type passes only if its own hash equals that default.
        const Hash128 wanted = expected ? *expected : Hash128();
        if (wanted == type.typeHash)
            continue;
        message = FormatString(
            script ? "The AssetBundle '%s' could not be loaded because it references scripts that "
                     "are not compatible with the currently loaded ones. Rebuild the AssetBundle "
                     "to fix this error."
                   : "The AssetBundle '%s' could not be loaded because it contains run-time "
                     "classes of incompatible version. Rebuild the AssetBundle to fix this error.",
            m_DisplayPath.c_str());
        return false;
    }
    return true;
}

void AssetBundleLoadFromAsyncOperation::CompleteLoad(const std::vector<std::string>& files)
{
    PersistentManager& manager = GetPersistentManager();
    const std::string& first = files.front();
    // The bundle object is expected at local ID 1 or 2. The stored class is read first, so no
    // object of another class is loaded: with something else at 1 and an AssetBundle at 2, localID
    // becomes 2. 0 means neither holds one.
    int64_t localID = 0;
    if (manager.GetSerializedClassIDAtPath(first, 1) == ClassID(AssetBundle))
        localID = 1;
    else if (manager.GetSerializedClassIDAtPath(first, 2) == ClassID(AssetBundle))
        localID = 2;
    AssetBundle* bundle = nullptr;
    if (localID)
    {
        Object* object = PPtr<Object>::FromInstanceID(manager.PathAndLocalIDToInstanceID(first, localID));
        // Checked again on the loaded object because the cast below is static and tests nothing.
        if (object && object->IsDerivedFrom(ClassID(AssetBundle)))
            bundle = static_cast<AssetBundle*>(object);
    }
    if (!bundle)
    {
        bundle = static_cast<AssetBundle*>(
            Object::Produce(ClassID(AssetBundle), 0, kMemBaseObject, kCreateObjectDefault));
        bundle->Reset();
        bundle->AwakeAfterLoad(kAwakeFromLoadBundle);
        // Set after Reset and awake so that nothing there replaces it. With the compatibility
        // check on, the 0 makes the test below refuse this stand-alone bundle; with it off, the
        // bundle is registered without stored content.
        bundle->m_RuntimeCompatibility = 0;
    }
    // The handover comes before the compatibility test because UnloadAssetBundle needs the archive
    // and the folder on the bundle to clean up. Clearing the operation's members keeps its
    // destructor from releasing them a second time.
    bundle->m_ArchiveStorage = m_Archive;
    bundle->m_TemporaryFolder = m_TemporaryFolder;
    m_Archive = nullptr;
    m_TemporaryFolder.clear();
    if (GetCheckCompatibility() && bundle->m_RuntimeCompatibility == 0)
    {
        SetError(kAssetBundleLoadErrorIncompatible,
                 FormatString(
                     "The AssetBundle '%s' could not be loaded because it is not compatible with this newer "
                     "version of the Orvex runtime. Rebuild the AssetBundle to fix this error.",
                     m_DisplayPath.c_str())
                     .c_str());
        UnloadAssetBundle(*bundle, true);
        return;
    }
    GetAssetBundleManager().RegisterAssetBundle(*bundle);
    // Stored last, so whoever reads a non-zero ID finds a bundle that has already been registered.
    m_ResultBundleID.store(bundle->GetInstanceID(), std::memory_order_seq_cst);
}
