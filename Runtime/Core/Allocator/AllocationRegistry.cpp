/*
 * Keeps a set of registered addresses as a sparse tree of bits. The upper 32 bits of an address
 * select a root in a sorted array, and parts of the lower 32 lead through three node levels to a
 * leaf word and bit. Register builds the missing path, Unregister frees nodes as they become empty
 * and Contains only follows links. A node's count is its number of children in use, or of set bits
 * in a leaf, and must match exactly because it decides when the node is freed. The caller's
 * overhead total covers the nodes but not a grown root array. Nothing here locks, so overlapping
 * calls must be serialised by the caller.
 */
#include "Runtime/Core/Allocator/AllocationRegistry.h"

#include <cstdlib>
#include <cstring>

#include "Runtime/Core/Allocator/AllocationRegistryNodes.h"

namespace
{
using namespace AllocationRegistryNodes;
typedef Node<128> Level1;

// Ties the constant in the class to the real node size, so changing one without the other stops
// the build.
static_assert(sizeof(Level1) == AllocationRegistry::kLevel1Bytes);

// calloc gives null children and a zero count, which is already a valid empty node. The overhead
// grows only on success.
template <typename T>
T* NewNode(size_t& overhead)
{
    T* n = static_cast<T*>(std::calloc(1, sizeof(T)));
    if (n)
        overhead += sizeof(T);
    return n;
}

void FreeLevel1(Level1* n)
{
    for (void* c : n->child)
        if (c)
            FreeLevel2(static_cast<Level2*>(c));
    std::free(n);
}
} // namespace

AllocationRegistry::~AllocationRegistry()
{
    for (size_t i = 0; i < m_RootCount; i++)
        if (m_Roots[i].node)
            FreeLevel1(static_cast<Level1*>(m_Roots[i].node));
    if (m_Roots != m_InlineRoots)
        std::free(m_Roots);
}

// Binary search for the first root not below upper. With uppers 1, 5, 9 and a search for 5, hi
// drops to 1, lo rises to 1 and slot 1 matches. The pointer is good only until a root is added,
// which may shift or replace the array.
AllocationRegistry::Root* AllocationRegistry::FindRoot(uint32_t upper) const
{
    size_t lo = 0, hi = m_RootCount;
    while (lo < hi)
    {
        size_t mid = (lo + hi) / 2;
        if (m_Roots[mid].upper < upper)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo < m_RootCount && m_Roots[lo].upper == upper ? &m_Roots[lo] : nullptr;
}

// Inserts in order, as FindRoot depends on the sorting: adding 5 to 1, 9 stops at position 1 and
// moves 9 up.
AllocationRegistry::Root* AllocationRegistry::FindOrAddRoot(uint32_t upper, Result& result)
{
    size_t pos = 0;
    while (pos < m_RootCount && m_Roots[pos].upper < upper)
        pos++;
    if (pos < m_RootCount && m_Roots[pos].upper == upper)
        return &m_Roots[pos];
    if (m_RootCount == m_RootCapacity)
    {
        // The old array is released only after the copy, so a failed allocation leaves all
        // existing roots in place. The inline array is part of the object and must not be freed.
        size_t capacity = m_RootCapacity * 2;
        Root* roots = static_cast<Root*>(std::malloc(capacity * sizeof(Root)));
        if (!roots)
        {
            result = kOutOfRoots;
            return nullptr;
        }
        std::memcpy(roots, m_Roots, m_RootCount * sizeof(Root));
        if (m_Roots != m_InlineRoots)
            std::free(m_Roots);
        m_Roots = roots;
        m_RootCapacity = capacity;
    }
    std::memmove(&m_Roots[pos + 1], &m_Roots[pos], (m_RootCount - pos) * sizeof(Root));
    m_Roots[pos].upper = upper;
    // A root without a node is a valid state, which the lookups treat as an empty region.
    m_Roots[pos].node = nullptr;
    m_RootCount++;
    return &m_Roots[pos];
}

AllocationRegistry::Result AllocationRegistry::Register(const void* p, size_t& overhead)
{
    uintptr_t a = reinterpret_cast<uintptr_t>(p);
    uint32_t upper = uint32_t(uint64_t(a) >> 32);
    uint32_t low = uint32_t(a);
    Result result = kRegistered;
    Root* root = FindOrAddRoot(upper, result);
    if (!root)
        return result;

    // Create the whole path first so that a failure leaves the counts untouched.
    Level1* n1 = static_cast<Level1*>(root->node);
    if (!n1 && !(n1 = NewNode<Level1>(overhead)))
        return kOutOfNodes;
    root->node = n1;
    // A reference to the parent's child slot: assigning a new node links it at once, so undoing
    // must also set the slot back to null.
    Level2*& slot2 = reinterpret_cast<Level2*&>(n1->child[Index1(low)]);
    bool new2 = !slot2;
    if (new2 && !(slot2 = NewNode<Level2>(overhead)))
        return kOutOfNodes;
    Level3*& slot3 = reinterpret_cast<Level3*&>(slot2->child[Index2(low)]);
    bool new3 = !slot3;
    if (new3 && !(slot3 = NewNode<Level3>(overhead)))
    {
        if (new2)
        {
            std::free(slot2);
            slot2 = nullptr;
            overhead -= sizeof(Level2);
        }
        return kOutOfNodes;
    }
    Leaf*& leaf = reinterpret_cast<Leaf*&>(slot3->child[Index3(low)]);
    bool newLeaf = !leaf;
    // On failure only the nodes made by this call are undone, deepest first; ones that were there
    // before hold other addresses. A new level 1 node stays linked for the next call.
    if (newLeaf && !(leaf = NewNode<Leaf>(overhead)))
    {
        if (new3)
        {
            std::free(slot3);
            slot3 = nullptr;
            overhead -= sizeof(Level3);
        }
        if (new2)
        {
            std::free(slot2);
            slot2 = nullptr;
            overhead -= sizeof(Level2);
        }
        return kOutOfNodes;
    }

    uint64_t bit = uint64_t(1) << BitIndex(low);
    uint64_t& word = leaf->words[WordIndex(low)];
    // Registering an address twice changes no count, so a single Unregister removes it. The new
    // flags are all false here, as a fresh leaf has no bit set.
    if (word & bit)
        return kRegistered;
    word |= bit;
    leaf->count++;
    // A parent counts children, not addresses: the first address under a new path raises every
    // level by one, a second in the same leaf raises only the leaf.
    if (newLeaf)
        slot3->count++;
    if (new3)
        slot2->count++;
    if (new2)
        n1->count++;
    return kRegistered;
}

// An address that was never registered ends at the first missing link or clear bit, with no count
// touched.
void AllocationRegistry::Unregister(const void* p, size_t& overhead)
{
    uintptr_t a = reinterpret_cast<uintptr_t>(p);
    uint32_t low = uint32_t(a);
    Root* root = FindRoot(uint32_t(uint64_t(a) >> 32));
    if (!root || !root->node)
        return;
    Level1* n1 = static_cast<Level1*>(root->node);
    Level2* n2 = static_cast<Level2*>(n1->child[Index1(low)]);
    if (!n2)
        return;
    Level3* n3 = static_cast<Level3*>(n2->child[Index2(low)]);
    if (!n3)
        return;
    Leaf* leaf = static_cast<Leaf*>(n3->child[Index3(low)]);
    if (!leaf)
        return;
    uint64_t bit = uint64_t(1) << BitIndex(low);
    uint64_t& word = leaf->words[WordIndex(low)];
    if (!(word & bit))
        return;
    word &= ~bit;
    // Going up stops at the first node still in use. Each freed node is also cleared from its
    // parent's slot, or a later lookup would follow a dangling pointer.
    if (--leaf->count != 0)
        return;
    std::free(leaf);
    overhead -= sizeof(Leaf);
    n3->child[Index3(low)] = nullptr;
    if (--n3->count != 0)
        return;
    std::free(n3);
    overhead -= sizeof(Level3);
    n2->child[Index2(low)] = nullptr;
    if (--n2->count != 0)
        return;
    std::free(n2);
    overhead -= sizeof(Level2);
    n1->child[Index1(low)] = nullptr;
    if (--n1->count != 0)
        return;
    // The root keeps its region: regions come back soon and the slot costs nothing.
    std::free(n1);
    overhead -= sizeof(Level1);
    root->node = nullptr;
}

bool AllocationRegistry::Contains(const void* p) const
{
    uintptr_t a = reinterpret_cast<uintptr_t>(p);
    uint32_t low = uint32_t(a);
    Root* root = FindRoot(uint32_t(uint64_t(a) >> 32));
    if (!root || !root->node)
        return false;
    Level2* n2 = static_cast<Level2*>(static_cast<Level1*>(root->node)->child[Index1(low)]);
    if (!n2)
        return false;
    Level3* n3 = static_cast<Level3*>(n2->child[Index2(low)]);
    if (!n3)
        return false;
    Leaf* leaf = static_cast<Leaf*>(n3->child[Index3(low)]);
    if (!leaf)
        return false;
    // Shifts the wanted bit down to position 0: for bit 5, a word of 0x20 becomes 1.
    return (leaf->words[WordIndex(low)] >> BitIndex(low)) & 1;
}
