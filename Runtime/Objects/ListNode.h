#pragma once
// An intrusive, circular, doubly linked list with a sentinel. A node unlinks itself in
// constant time without knowing its list; a node outside any list has null links.
// SafeListIterator walks a list while its members are removed and inserted.
#include <cstddef>
#include <cstdint>
#include <type_traits>

class Behaviour;

namespace listnode_detail
{
/// Counts unlinks of behaviour nodes, so that a pass can tell that none happened during a
/// call and step on without re-reading its list. Behaviour lists are main-thread only.
inline uint32_t g_BehaviourUnlinks = 0;
}

template <class T>
class ListNode
{
public:
    explicit ListNode(T* data = nullptr) : m_Prev(nullptr), m_Next(nullptr), m_Data(data) {}
    ~ListNode() { RemoveFromList(); }
    ListNode(const ListNode&) = delete;
    ListNode& operator=(const ListNode&) = delete;

    bool IsInList() const { return m_Next != nullptr; }
    void RemoveFromList()
    {
        if (!m_Next)
            return;
        if constexpr (std::is_same_v<T, Behaviour>)
            ++listnode_detail::g_BehaviourUnlinks;
        m_Prev->m_Next = m_Next;
        m_Next->m_Prev = m_Prev;
        m_Prev = m_Next = nullptr;
    }
    /// Unlinks the node first when it is in a list.
    void InsertBefore(ListNode& position)
    {
        RemoveFromList();
        m_Prev = position.m_Prev;
        m_Next = &position;
        m_Prev->m_Next = this;
        position.m_Prev = this;
    }

    T* GetData() const { return m_Data; }
    void SetData(T* data) { m_Data = data; }
    ListNode* GetNext() const { return m_Next; }
    ListNode* GetPrev() const { return m_Prev; }

private:
    template <class U>
    friend class List;
    ListNode* m_Prev;
    ListNode* m_Next;
    T* m_Data;
};

template <class T>
class List
{
public:
    typedef ListNode<T> Node;

    List() { m_Root.m_Prev = m_Root.m_Next = &m_Root; }
    /// Members are unlinked, never destroyed.
    ~List() { clear(); }
    List(const List&) = delete;
    List& operator=(const List&) = delete;

    bool empty() const { return m_Root.m_Next == &m_Root; }
    size_t size() const
    {
        size_t n = 0;
        for (const Node* node = m_Root.m_Next; node != &m_Root; node = node->m_Next)
            n++;
        return n;
    }
    Node* front() const { return empty() ? nullptr : m_Root.m_Next; }
    /// The member after node (a member), null at the end.
    Node* NextOf(const Node& node) const { return node.m_Next == &m_Root ? nullptr : node.m_Next; }
    void push_back(Node& node) { node.InsertBefore(m_Root); }
    void clear()
    {
        while (!empty())
            m_Root.m_Next->RemoveFromList();
    }
    /// Moves every node, in order, onto the end of the destination; constant time.
    void SpliceAllTo(List& destination)
    {
        if (empty() || &destination == this)
            return;
        Node* first = m_Root.m_Next;
        Node* last = m_Root.m_Prev;
        Node& root = destination.m_Root;
        first->m_Prev = root.m_Prev;
        root.m_Prev->m_Next = first;
        last->m_Next = &root;
        root.m_Prev = last;
        m_Root.m_Prev = m_Root.m_Next = &m_Root;
    }

    /// Moves the nodes from the first through last (a member) to the end of destination
    /// (another list), in order; constant time.
    void SpliceFrontThroughTo(Node& last, List& destination)
    {
        Node* first = m_Root.m_Next;
        Node* rest = last.m_Next;
        m_Root.m_Next = rest;
        rest->m_Prev = &m_Root;
        Node& root = destination.m_Root;
        first->m_Prev = root.m_Prev;
        root.m_Prev->m_Next = first;
        last.m_Next = &root;
        root.m_Prev = &last;
    }

    /// Moves the first node to the end of destination (another list); the list must not
    /// be empty. The step of a removal-tolerant walk, in six stores.
    void MoveFrontToBackOf(List& destination)
    {
        Node* node = m_Root.m_Next;
        Node* next = node->m_Next;
        m_Root.m_Next = next;
        next->m_Prev = &m_Root;
        Node* last = destination.m_Root.m_Prev;
        node->m_Prev = last;
        node->m_Next = &destination.m_Root;
        last->m_Next = node;
        destination.m_Root.m_Prev = node;
    }

    template <class F>
    void ForEach(F&& f) const
    {
        for (Node* node = m_Root.m_Next; node != &m_Root;)
        {
            Node* next = node->m_Next;
            f(*node);
            node = next;
        }
    }

private:
    Node m_Root;
};

/// Takes the list's members into a private list (on the caller's stack) and hands them
/// back to the list one by one as it visits them. A member unlinked before its turn is
/// simply not visited; one inserted during the walk lands in the list, not in the walk.
template <class T>
class SafeListIterator
{
public:
    explicit SafeListIterator(List<T>& list) : m_List(list), m_Current(nullptr) { list.SpliceAllTo(m_Private); }
    ~SafeListIterator() { m_Private.clear(); }
    SafeListIterator(const SafeListIterator&) = delete;
    SafeListIterator& operator=(const SafeListIterator&) = delete;

    /// False once every member was visited.
    bool Next()
    {
        ListNode<T>* node = m_Private.front();
        if (!node)
        {
            m_Current = nullptr;
            return false;
        }
        m_Private.MoveFrontToBackOf(m_List);
        m_Current = node;
        return true;
    }
    ListNode<T>* GetCurrent() const { return m_Current; }

private:
    List<T>& m_List;
    List<T> m_Private;
    ListNode<T>* m_Current;
};
