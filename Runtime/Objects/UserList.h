#pragma once
// UserList: records both ways which objects use which, so that a used object can notify
// its users and either side can unlink from all others in constant time per link.
// UserListNode is the one-way form for an object that uses exactly one other.
// Invariant: for entry {peer, i} of list L at position p, the peer's entry at i is {L, p}
// (for a node peer: its target is L and its index p). The owner is the first field of
// both types, so a peer's owner is found without knowing which of the two it is.
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"

class Object;
struct MessageIdentifier;
class UserListNode;

class UserList
{
public:
    struct Entry
    {
        void* peer;    ///< a UserList or a UserListNode
        int32_t index; ///< position of the back-entry in the peer list, -1 for a node peer
    };

    explicit UserList(Object* owner, MemLabelIdentifier label = kMemBaseObject) : m_Owner(owner), m_Entries(label) {}
    ~UserList() { Clear(); }
    UserList(const UserList&) = delete;
    UserList& operator=(const UserList&) = delete;

    /// One link, both ways; linking the same pair twice makes two links.
    void AddUser(UserList& other);
    /// Unlinks every peer; the list is empty afterwards.
    void Clear();
    void Reserve(size_t count) { m_Entries.reserve(count); }
    /// The message to the owner of every peer, last first; receivers may unlink during it.
    void SendMessage(const MessageIdentifier& message);

    Object* GetOwner() const { return m_Owner; }
    size_t size() const { return m_Entries.size(); }
    const Entry& GetEntry(size_t index) const { return m_Entries[index]; }
    /// Removes the entry (the last one takes its place) and fixes the moved back-reference.
    void RemoveEntryAt(size_t index);

private:
    friend class UserListNode;
    Object* m_Owner; // first field: see the header comment
    dynamic_array<Entry> m_Entries;
};

class UserListNode
{
public:
    explicit UserListNode(Object* owner) : m_Owner(owner), m_Target(nullptr), m_Index(-1) {}
    ~UserListNode() { Clear(); }
    UserListNode(const UserListNode&) = delete;
    UserListNode& operator=(const UserListNode&) = delete;

    void SetTarget(UserList* target);
    void Clear();

    Object* GetOwner() const { return m_Owner; }
    UserList* GetTarget() const { return m_Target; }
    int32_t GetIndex() const { return m_Index; }

private:
    friend class UserList;
    Object* m_Owner; // first field: see the header comment
    UserList* m_Target;
    int32_t m_Index;
};
