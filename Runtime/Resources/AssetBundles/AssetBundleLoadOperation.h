#pragma once
// Turns an archive file into a loaded AssetBundle: opens the archive and checks its CRC (on
// the thread that finished the file), then on the main thread opens its serialized files
// under "archive:/", checks that they fit this runtime, finds or makes the bundle object and
// registers it. Once the archive is open (or the load has failed) the operation joins the
// preload manager's queue, whose main-thread step integrates it; IsDone follows.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Core/Containers/EngineString.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Resources/PreloadManager.h"

class ArchiveStorageReader;
class AssetBundle;

enum AssetBundleLoadError : int32_t
{
    kAssetBundleLoadErrorNone = 0,
    kAssetBundleLoadErrorCancelled = 1,
    kAssetBundleLoadErrorCRCMismatch = 2,
    kAssetBundleLoadErrorCache = 3,
    kAssetBundleLoadErrorNotABundle = 4,
    kAssetBundleLoadErrorNoSerializedData = 5,
    kAssetBundleLoadErrorIncompatible = 6,
    kAssetBundleLoadErrorFilesAlreadyLoaded = 7,
    kAssetBundleLoadErrorReadFailure = 8,
    kAssetBundleLoadErrorDecompression = 9,
};

class AssetBundleLoadFromAsyncOperation : public PreloadManagerOperation
{
public:
    /// Holds two references: the owner releases both.
    explicit AssetBundleLoadFromAsyncOperation(const char* displayPath);
    /// Destroys an archive still held and deletes a temporary folder never handed over.
    ~AssetBundleLoadFromAsyncOperation() override;

    void Perform() override {}
    void IntegrateMainThread() override;

    /// Opens the archive file and checks its CRC; the folder holding it is deleted with the
    /// operation (or the bundle) when remembered. Queues the operation either way.
    bool OpenArchive(const char* path, bool rememberFolder);
    /// Joins the preload manager's queue (a stream that failed before its archive existed).
    void QueueForIntegration();
    bool VerifyCRC();

    /// The first error wins; logged unless the code is 1 (cancelled).
    void SetError(int code, const char* text = nullptr);
    static EngineString FormatError(int code, const char* displayPath);
    /// Empty while no error occurred.
    EngineString GetErrorString() const;
    int GetErrorCode() const { return m_ErrorCode.load(std::memory_order_acquire); }

    void SetExpectedCRC(uint32_t crc) { m_ExpectedCRC = crc; }
    uint32_t GetExpectedCRC() const { return m_ExpectedCRC; }
    void SetCheckCompatibility(bool check) { m_CheckCompatibility.store(check, std::memory_order_release); }
    bool GetCheckCompatibility() const { return m_CheckCompatibility.load(std::memory_order_acquire); }
    /// The loaded bundle's instance ID; 0 until the load has succeeded.
    int GetResultBundleID() const { return m_ResultBundleID.load(std::memory_order_acquire); }
    const EngineString& GetDisplayPath() const { return m_DisplayPath; }
    bool HoldsArchive() const { return m_Archive != nullptr; }
    const EngineString& GetTemporaryFolder() const { return m_TemporaryFolder; }

private:
    bool OpenArchiveFile(const char* path, bool rememberFolder);
    void DestroyArchive();
    bool CheckTypeHashes(const std::string& path, EngineString& message) const;
    void CloseFiles(const std::vector<std::string>& files);
    void CompleteLoad(const std::vector<std::string>& files);

    ArchiveStorageReader* m_Archive;
    EngineString m_TemporaryFolder;
    std::atomic<int> m_ResultBundleID;
    uint32_t m_ExpectedCRC;
    std::atomic<int> m_ErrorCode;
    EngineString m_ErrorMessage;
    mutable Mutex m_ErrorMutex;
    EngineString m_DisplayPath;
    std::atomic<bool> m_CheckCompatibility;
};
