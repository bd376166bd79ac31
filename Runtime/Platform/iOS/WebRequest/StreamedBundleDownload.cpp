/*
 * Feeds an arriving asset bundle to its load operation and tracks each such download in a doubly
 * linked list. Create appends a record holding the list's reference, Feed passes chunks until one
 * is marked complete, and UpdateAll or WaitUntilDone calls Update, which settles the result and
 * unlinks the record. Locks nest, as in UpdateAll to Update to Unlink, so ListMutex has to stay
 * recursive. An unlinked record lives on while another holder has a reference.
 */
#include "Runtime/Platform/iOS/WebRequest/StreamedBundleDownload.h"

#include <cstring>

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Startup/InitCleanupRegistry.h"
#include "Platform/Host/HostRunLoop.h"
#include "Platform/Host/HostURL.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Resources/AssetBundles/AssetBundleLoadFromStreamOperation.h"
#include "Runtime/Resources/AssetBundles/AssetCache.h"

namespace
{
// Only the ends of the list. The first record's m_Previous holds this struct's address cast to a
// record pointer, so that pointer may be compared but never followed.
struct ListHead
{
    StreamedBundleDownload* previous = nullptr; ///< the last record
    StreamedBundleDownload* next = nullptr;     ///< the first record
};

// Outlives every static record holder: destroyed at process exit only.
Mutex& ListMutex()
{
    static Mutex* s_Mutex = new Mutex();
    return *s_Mutex;
}

// Guarded by ListMutex; null until the first Head call and again after CleanupList, so readers
// test it first.
ListHead* s_Head = nullptr;

InitCleanupRegistrar s_ListRegistrar(&StreamedBundleDownload::InitializeList, &StreamedBundleDownload::CleanupList,
                                     0);
// The list mutex exists before any thread can release a record.
Mutex& s_MutexAtStartup = ListMutex();

// The start-up step may not have run (a tool, a test): the first record makes the head.
ListHead& Head()
{
    if (!s_Head)
        s_Head = ORVEX_NEW(ListHead, kMemFile)();
    return *s_Head;
}

const char* const kSignatures[] = {"OrvexFS", "OrvexWeb", "OrvexRaw", "OrvexArchive"};
} // namespace

bool IsStreamedBundleSignature(const uint8_t* bytes, size_t length)
{
    if (!bytes)
        return false;
    // The compared size ends at the first zero: "OrvexFS" followed by a zero gives 7 and matches,
    // while "OrvexFS1" without one gives 8 and does not.
    const void* zero = std::memchr(bytes, 0, length);
    const size_t size = zero ? size_t(static_cast<const uint8_t*>(zero) - bytes) : length;
    for (const char* signature : kSignatures)
        if (std::strlen(signature) == size && std::memcmp(signature, bytes, size) == 0)
            return true;
    return false;
}

void StreamedBundleDownload::InitializeList(void*)
{
    AutoLock lock(ListMutex());
    Head();
}

void StreamedBundleDownload::CleanupList(void*)
{
    AutoLock lock(ListMutex());
    if (!s_Head)
        return;
    // Each release drops the list's reference, which also unlinks the record.
    for (StreamedBundleDownload* record = s_Head->next; record;)
    {
        // Read first: Unlink clears m_Next and Release may free the record.
        StreamedBundleDownload* next = record->m_Next;
        record->Unlink();
        record->Release();
        record = next;
    }
    ORVEX_DELETE(s_Head, kMemFile);
    s_Head = nullptr;
}

StreamedBundleDownload* StreamedBundleDownload::Create(const char* url, const Hash128& hash, uint32_t crc,
                                                       bool useCache)
{
    StreamedBundleDownload* record = ORVEX_NEW(StreamedBundleDownload, kMemFile)();
    record->m_Operation = new AssetBundleLoadFromStreamAsyncOperation(url);
    if (useCache)
    {
        if (AssetCache* cache = GetCachingManager().GetCurrentCache())
            record->m_Operation->SetCacheEntryName(cache->GetEntryName(url, hash));
    }
    record->m_Operation->SetExpectedCRC(crc);
    record->m_Operation->SetConvertInBackground(true);
    AutoLock lock(ListMutex());
    ListHead& head = Head();
    record->m_RefCount = 1; // the list's
    record->m_Next = nullptr;
    if (head.previous)
    {
        record->m_Previous = head.previous;
        head.previous->m_Next = record;
    }
    else
    {
        // The first record points back at the head through a stand-in: linked, no predecessor.
        record->m_Previous = reinterpret_cast<StreamedBundleDownload*>(&head);
        head.next = record;
    }
    head.previous = record;
    return record;
}

void StreamedBundleDownload::Unlink()
{
    AutoLock lock(ListMutex());
    // An unlinked record is left alone, so the Unlink inside the last Release does nothing after a
    // walk has already taken the record out.
    if (!m_Previous || !s_Head)
        return;
    StreamedBundleDownload* headStandIn = reinterpret_cast<StreamedBundleDownload*>(s_Head);
    if (m_Previous == headStandIn)
        s_Head->next = m_Next;
    else
        m_Previous->m_Next = m_Next;
    if (m_Next)
        m_Next->m_Previous = m_Previous;
    else
        s_Head->previous = m_Previous == headStandIn ? nullptr : m_Previous;
    m_Previous = nullptr;
    m_Next = nullptr;
}

void StreamedBundleDownload::Retain()
{
    AutoLock lock(ListMutex());
    ++m_RefCount;
}

void StreamedBundleDownload::Release()
{
    {
        AutoLock lock(ListMutex());
        if (--m_RefCount > 0)
            return;
        Unlink();
    }
    // Runs after this function's own lock is dropped; a walk that called in still holds its outer
    // one.
    this->~StreamedBundleDownload();
    ORVEX_FREE(kMemFile, this);
}

StreamedBundleDownload::~StreamedBundleDownload()
{
    if (m_Operation)
    {
        m_Operation->Release();
        m_Operation->Release();
    }
}

// Both callers, Feed and Update, have checked m_Operation, which is read here without a test.
void StreamedBundleDownload::MarkFailed()
{
    m_Error = m_Operation->GetErrorString().c_str();
    m_Failed = true;
}

void StreamedBundleDownload::Feed(const uint8_t* bytes, int32_t length, bool complete)
{
    if (!m_Operation)
        return;
    m_BytesPassed += length;
    if (!m_Operation->FeedData(bytes, uint64_t(length > 0 ? length : 0)))
        MarkFailed();
    // A chunk that was refused skips FinishData, so its error text stays.
    if (!m_Failed && complete && !m_Operation->FinishData())
        MarkFailed();
    // Create sets an entry name only when caching was asked for and a current cache exists, so a
    // non-empty name marks a cached download.
    if (!m_Failed && complete)
        m_Cached = !m_Operation->GetCacheEntryName().empty();
    // Set on failure too, so WaitUntilDone's loop ends.
    if (complete)
        m_AllDataReceived = true;
}

uint64_t StreamedBundleDownload::GetExpectedSize() const
{
    return m_Operation ? m_Operation->GetArchiveSize() : 0;
}

void StreamedBundleDownload::SetPriority(int priority)
{
    if (m_Operation)
        m_Operation->SetPriority(priority);
}

void StreamedBundleDownload::Update(StreamedBundleDownload& record)
{
    if (!record.m_Operation || !record.IsLinked())
        return;
    // A conversion on its own thread may refuse the stream after the last chunk fed.
    if (!record.m_Failed && !record.m_AllDataReceived && !record.m_Operation->CheckConversion())
        record.MarkFailed();
    if (!record.m_Failed)
    {
        // The bundle is registered and readable once a frame has integrated the operation.
        if (!record.m_AllDataReceived || !record.m_Operation->IsDone())
            return;
        if (record.m_Operation->GetErrorCode() != 0)
            record.MarkFailed();
        record.m_Done = true;
    }
    // A failed record is done already: the walk drops it too, so failures do not pile up.
    AutoLock lock(ListMutex());
    // Tested again under the lock, because the first test ran without it when WaitUntilDone
    // called, and the list's reference may be dropped just once.
    if (record.IsLinked())
    {
        record.Unlink();
        record.Release(); // the list's reference; the request still holds its own
    }
}

void StreamedBundleDownload::UpdateAll()
{
    AutoLock lock(ListMutex());
    if (!s_Head)
        return;
    for (StreamedBundleDownload* record = s_Head->next; record;)
    {
        StreamedBundleDownload* next = record->m_Next;
        Update(*record);
        record = next;
    }
}

void StreamedBundleDownload::WaitUntilDone(StreamedBundleDownload& record, const std::function<bool()>& transferEnded)
{
    constexpr double kStep = 0.001;
    while (!record.m_AllDataReceived && !transferEnded())
    {
        if (CurrentThreadIsMainThread())
            GetHostMainRunLoop().RunOneTurn(kStep);
        else
            Thread::Sleep(kStep);
    }
    // A single pass: if the operation is not integrated yet, the record stays linked and a later
    // walk settles it.
    Update(record);
}

int StreamedBundleDownload::GetListCount()
{
    AutoLock lock(ListMutex());
    int count = 0;
    for (StreamedBundleDownload* record = s_Head ? s_Head->next : nullptr; record; record = record->m_Next)
        ++count;
    return count;
}
