/*
 * Answers file queries by passing them to the children. Some calls use CHAIN_ANY, which tries
 * child after child until one says true; others use FindExisting to pick the child that has the
 * path, and that child alone decides, so that its zero or false stands. An entry attached here
 * points at the chain until Open succeeds in a child, after which its reads and writes go straight
 * to that child. Enumerate stands apart and asks the whole list.
 */
#include "Runtime/Files/HandlerChain.h"

#include <cstring>

// Walks the children newest first and ends with true at the first child that answers true.
#define CHAIN_ANY(call)                                                        \
    for (size_t i = m_Handlers.size(); i-- > 0;)                               \
    {                                                                          \
        if (m_Handlers[i]->call)                                               \
            return true;                                                       \
    }                                                                          \
    return false

void HandlerChain::Push(FileSystemHandler* handler)
{
    // The pointer is stored unchecked and the walks call through it, so it must not be null.
    // Pushing the local handler and then an archive makes the archive answer first.
    m_Handlers.push_back(handler);
}

FileSystemHandler* HandlerChain::FindExisting(FileEntryData& entry)
{
    for (size_t i = m_Handlers.size(); i-- > 0;)
    {
        // The first hit ends the search, so a path in a newer child hides the same path in an
        // older one: with an empty file in the newer and 10 bytes in the older, GetLength gives 0.
        if (m_Handlers[i]->Exists(entry))
            return m_Handlers[i];
    }
    return nullptr;
}

// A successful child Open re-points the entry at the child, so the file operations below
// are never reached on an opened entry.
bool HandlerChain::Open(FileEntryData& entry, FileOpenMode mode, uint32_t flags)
{
    CHAIN_ANY(Open(entry, mode, flags));
}

// The fixed results from here to SetLength are those of an entry with nothing open, which for
// Close is true.
bool HandlerChain::ReadAt(FileEntryData&, uint64_t, uint64_t, void*, uint64_t*) { return false; }
bool HandlerChain::Read(FileEntryData&, uint64_t, void*, uint64_t*) { return false; }
bool HandlerChain::WriteAt(FileEntryData&, uint64_t, uint64_t, const void*, uint64_t*) { return false; }
bool HandlerChain::Write(FileEntryData&, uint64_t, const void*, uint64_t*) { return false; }
bool HandlerChain::Close(FileEntryData&) { return true; }
bool HandlerChain::Seek(FileEntryData&, int64_t, SeekOrigin) { return false; }
uint64_t HandlerChain::GetPosition(FileEntryData&) { return 0; }
bool HandlerChain::SetLength(FileEntryData&, uint64_t) { return false; }

uint64_t HandlerChain::GetLength(FileEntryData& entry)
{
    FileSystemHandler* handler = FindExisting(entry);
    return handler ? handler->GetLength(entry) : 0;
}

bool HandlerChain::HandlesPath(const char* path) { CHAIN_ANY(HandlesPath(path)); }

EngineString HandlerChain::ToAbsolute(const char* path)
{
    for (size_t i = m_Handlers.size(); i-- > 0;)
    {
        EngineString result = m_Handlers[i]->ToAbsolute(path);
        // A result equal to the input counts as no answer, so a path that no child changes comes
        // back as it was.
        if (result != path)
            return result;
    }
    return EngineString(path);
}

bool HandlerChain::IsAbsolute(const char* path) { CHAIN_ANY(IsAbsolute(path)); }

void HandlerChain::AttachEntry(FileEntryData& entry)
{
    // The chain, not a child, becomes the handler, so which child serves the file is decided
    // later, at the call.
    entry.m_Handler = this;
    entry.m_Adapter = this;
}

bool HandlerChain::GetParentPath(const char* path, EngineString& parent) { CHAIN_ANY(GetParentPath(path, parent)); }

const char* HandlerChain::LastPathComponent(const char* path)
{
    for (size_t i = m_Handlers.size(); i-- > 0;)
    {
        // Null passes the question on, while an empty component is accepted as an answer.
        if (const char* result = m_Handlers[i]->LastPathComponent(path))
            return result;
    }
    return nullptr;
}

bool HandlerChain::IsDirectory(FileEntryData& entry)
{
    FileSystemHandler* handler = FindExisting(entry);
    return handler && handler->IsDirectory(entry);
}

bool HandlerChain::Reserved21(FileEntryData& entry)
{
    FileSystemHandler* handler = FindExisting(entry);
    return handler && handler->Reserved21(entry);
}

bool HandlerChain::IsSymLink(FileEntryData& entry)
{
    FileSystemHandler* handler = FindExisting(entry);
    return handler && handler->IsSymLink(entry);
}

DateTime HandlerChain::GetModificationTime(FileEntryData& entry)
{
    FileSystemHandler* handler = FindExisting(entry);
    return handler ? handler->GetModificationTime(entry) : DateTime();
}

bool HandlerChain::IsLocked(FileEntryData& entry) { CHAIN_ANY(IsLocked(entry)); }
bool HandlerChain::Reserved25(FileEntryData& entry, int value) { CHAIN_ANY(Reserved25(entry, value)); }
bool HandlerChain::SetFileFlags(FileEntryData& entry, uint32_t mask, uint32_t flags)
{
    CHAIN_ANY(SetFileFlags(entry, mask, flags));
}
// One success ends the walk, so the file is created in a single child; a child that refuses passes
// the request on.
bool HandlerChain::CreateAsFile(FileEntryData& entry) { CHAIN_ANY(CreateAsFile(entry)); }
bool HandlerChain::CreateAsDirectory(FileEntryData& entry) { CHAIN_ANY(CreateAsDirectory(entry)); }
// Removes the path from the first child that manages it; an older child with the same path keeps
// its copy.
bool HandlerChain::Delete(FileEntryData& entry, bool recursive) { CHAIN_ANY(Delete(entry, recursive)); }
bool HandlerChain::ResolveLink(FileEntryData& entry, FileEntryData& resolved) { CHAIN_ANY(ResolveLink(entry, resolved)); }
bool HandlerChain::Lock(FileEntryData& entry, int operation, uint32_t flags) { CHAIN_ANY(Lock(entry, operation, flags)); }
bool HandlerChain::Copy(FileEntryData& from, FileEntryData& to) { CHAIN_ANY(Copy(from, to)); }
bool HandlerChain::Move(FileEntryData& from, FileEntryData& to) { CHAIN_ANY(Move(from, to)); }

std::pair<uint64_t, uint64_t> HandlerChain::Reserved35(FileEntryData& entry)
{
    for (size_t i = m_Handlers.size(); i-- > 0;)
    {
        std::pair<uint64_t, uint64_t> result = m_Handlers[i]->Reserved35(entry);
        // Two zeros mean no answer and move on to the next child; one nonzero half is enough to
        // stop.
        if (result.first != 0 || result.second != 0)
            return result;
    }
    return {0, 0};
}

bool HandlerChain::ExistsWithOptions(FileEntryData& entry, uint32_t options) { CHAIN_ANY(ExistsWithOptions(entry, options)); }

// Every child lists into the same list; the chain itself reports false.
bool HandlerChain::Enumerate(FileEntryData& entry, FileSystemEntryInfoList& list, bool recursive, int* context,
                             uint32_t filter)
{
    // The children's results are ignored and their entries add up, so a path present in two
    // children can be listed twice.
    for (size_t i = m_Handlers.size(); i-- > 0;)
        m_Handlers[i]->Enumerate(entry, list, recursive, context, filter);
    return false;
}

bool HandlerChain::Exists(FileEntryData& entry) { CHAIN_ANY(Exists(entry)); }
