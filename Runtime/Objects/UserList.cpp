/*
 * Keeps two-way links in unordered arrays where an entry stores the position of its counterpart,
 * so unlinking needs no search. Whenever an entry changes slot, the counterpart's stored position
 * must be rewritten in the same call. Clearing pops an own entry first and then removes the other
 * half, and messages walk from the back so that receivers may unlink.
 */
#include "Runtime/Objects/UserList.h"

#include <cstddef>

#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/Object.h"

// Needs m_Owner at offset zero in both peer types; a field placed ahead of it would break this
// read.
static Object* OwnerOfPeer(void* peer) { return *static_cast<Object**>(peer); }

void UserList::AddUser(UserList& other)
{
    const int32_t ourIndex = int32_t(m_Entries.size());
    // Linking a list with itself puts both entries in the one array.
    const int32_t otherIndex = &other == this ? ourIndex + 1 : int32_t(other.m_Entries.size());
    m_Entries.push_back(Entry{&other, otherIndex});
    other.m_Entries.push_back(Entry{this, ourIndex});
}

// Removes one half of a link only, so the caller must deal with the counterpart. The index must be
// below the size; an empty list would wrap the subtraction.
void UserList::RemoveEntryAt(size_t index)
{
    const size_t last = m_Entries.size() - 1;
    if (index != last)
    {
        const Entry moved = m_Entries[last];
        m_Entries[index] = moved;
        if (moved.index < 0)
            static_cast<UserListNode*>(moved.peer)->m_Index = int32_t(index);
        else
            static_cast<UserList*>(moved.peer)->m_Entries[size_t(moved.index)].index = int32_t(index);
    }
    m_Entries.pop_back();
}

void UserList::Clear()
{
    while (!m_Entries.empty())
    {
        const Entry entry = m_Entries.back();
        m_Entries.pop_back();
        if (entry.index < 0)
        {
            UserListNode* node = static_cast<UserListNode*>(entry.peer);
            node->m_Target = nullptr;
            node->m_Index = -1;
        }
        else
        {
            UserList* peer = static_cast<UserList*>(entry.peer);
            // Removing the back-entry may move one of our own entries (a self link), so
            // the walk always works on the current last entry.
            if (size_t(entry.index) < peer->m_Entries.size())
                peer->RemoveEntryAt(size_t(entry.index));
        }
    }
    m_Entries = dynamic_array<Entry>(m_Entries.get_memory_label());
}

void UserList::SendMessage(const MessageIdentifier& message)
{
    size_t c = m_Entries.size();
    while (c > 0)
    {
        if (Object* owner = OwnerOfPeer(m_Entries[c - 1].peer))
        {
            MessageData data;
            SendMessageToObject(*owner, message, data);
        }
        // With 5 entries, if the first receiver's unlinking leaves 2, c becomes min(4, 2) = 2 and
        // the next read stays in range.
        c = c - 1 < m_Entries.size() ? c - 1 : m_Entries.size();
    }
}

void UserListNode::SetTarget(UserList* target)
{
    Clear();
    if (!target)
        return;
    m_Target = target;
    // Taken before the push, so it is the slot the new entry gets.
    m_Index = int32_t(target->m_Entries.size());
    target->m_Entries.push_back(UserList::Entry{this, -1});
}

void UserListNode::Clear()
{
    if (!m_Target)
        return;
    m_Target->RemoveEntryAt(size_t(m_Index));
    m_Target = nullptr;
    m_Index = -1;
}

