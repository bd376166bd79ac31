#pragma once
// A pointer and a 64-bit tag read and replaced as one 16-byte unit (cmpxchg16b, built with
// -mcx16), the base of the lock-free stack and queue and of the job groups' state.
// The __sync builtins are inlined as lock cmpxchg16b and are understood by ThreadSanitizer.
#include <cstdint>

/// One processor yield hint for spin loops.
inline void CpuPause()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    __asm__ __volatile__("yield");
#endif
}

/// The 16-byte value of an AtomicPair: pointer first, tag second.
struct alignas(16) AtomicPairValue
{
    void* pointer;
    uint64_t tag;
};

namespace AtomicPairDetail
{
typedef unsigned __int128 Word;

inline Word ToWord(const AtomicPairValue& v)
{
    Word w;
    __builtin_memcpy(&w, &v, sizeof(w));
    return w;
}

inline AtomicPairValue FromWord(Word w)
{
    AtomicPairValue v;
    __builtin_memcpy(&v, &w, sizeof(v));
    return v;
}

/// Full-barrier 16-byte compare-and-swap; on failure `expected` receives the current value.
inline bool CompareExchange(AtomicPairValue* target, AtomicPairValue& expected, const AtomicPairValue& desired)
{
    Word e = ToWord(expected);
    Word old = __sync_val_compare_and_swap(reinterpret_cast<Word*>(target), e, ToWord(desired));
    if (old == e)
        return true;
    expected = FromWord(old);
    return false;
}

/// Two 8-byte reads, each atomic but possibly from different moments: a first guess for a
/// compare-and-swap loop. Acquire, so that what a pointer or a tag change published is visible.
/// ThreadSanitizer keys synchronisation by address and would not pair an 8-byte read of the
/// tag half with a 16-byte exchange, so its builds read the pair with the exchange itself.
inline AtomicPairValue LoadGuess(const AtomicPairValue* target)
{
#if defined(ORVEX_TSAN)
    AtomicPairValue v = {nullptr, 0};
    AtomicPairValue* t = const_cast<AtomicPairValue*>(target);
    Word old = __sync_val_compare_and_swap(reinterpret_cast<Word*>(t), ToWord(v), ToWord(v));
    return FromWord(old);
#else
    AtomicPairValue v;
    v.tag = __atomic_load_n(&target->tag, __ATOMIC_ACQUIRE);
    v.pointer = __atomic_load_n(&target->pointer, __ATOMIC_ACQUIRE);
    return v;
#endif
}

/// A consistent snapshot: a compare-and-swap that writes back what it finds.
inline AtomicPairValue LoadExact(AtomicPairValue* target)
{
    AtomicPairValue v = LoadGuess(target);
    CompareExchange(target, v, v);
    return v;
}
} // namespace AtomicPairDetail

/// Any structure whose first word is its next pointer can be linked by the lock-free containers.
/// Other threads may read `next` of a node they no longer own (a stale pop), so it is only
/// touched through these atomic accessors.
struct LockFreeNode
{
    LockFreeNode* next;
};

inline LockFreeNode* LoadNext(const LockFreeNode* node)
{
    return __atomic_load_n(&node->next, __ATOMIC_RELAXED);
}

inline void StoreNext(LockFreeNode* node, LockFreeNode* next)
{
    __atomic_store_n(&node->next, next, __ATOMIC_RELAXED);
}

/// Tagged pointer used for job groups: {pointer, tag} accessed as one unit.
class alignas(16) AtomicPair
{
public:
    AtomicPair() { m_Value.pointer = nullptr; m_Value.tag = 0; }

    void Clear() { Store(nullptr, 0); }
    void Store(void* pointer, uint64_t tag);
    AtomicPairValue Load() { return AtomicPairDetail::LoadExact(&m_Value); }
    void* LoadPointer() const { return AtomicPairDetail::LoadGuess(&m_Value).pointer; }
    uint64_t LoadTag() const { return AtomicPairDetail::LoadGuess(&m_Value).tag; }

    /// Sets {null, tag}; returns the former pointer.
    void* ExchangeToTag(uint64_t tag);
    /// Links node in front of the pointer while the tag equals expectedTag; false when it differs.
    bool PushIfTag(LockFreeNode* node, uint64_t expectedTag) { return PushChainIfTag(node, node, expectedTag); }
    /// The same for a chain already linked from first to last.
    bool PushChainIfTag(LockFreeNode* first, LockFreeNode* last, uint64_t expectedTag);
    /// {pointer, tag} → {null, tag + 1} when the pair is exactly that; returns pointer, else null.
    void* TakeIfMatch(void* expectedPointer, uint64_t expectedTag);
    /// General form: on failure `expected` receives the current value.
    bool CompareExchange(AtomicPairValue& expected, const AtomicPairValue& desired)
    {
        return AtomicPairDetail::CompareExchange(&m_Value, expected, desired);
    }

private:
    AtomicPairValue m_Value;
};

inline void AtomicPair::Store(void* pointer, uint64_t tag)
{
    AtomicPairValue desired = {pointer, tag};
    AtomicPairValue current = AtomicPairDetail::LoadGuess(&m_Value);
    while (!AtomicPairDetail::CompareExchange(&m_Value, current, desired))
    {
    }
}

inline void* AtomicPair::ExchangeToTag(uint64_t tag)
{
    AtomicPairValue desired = {nullptr, tag};
    AtomicPairValue current = AtomicPairDetail::LoadGuess(&m_Value);
    while (!AtomicPairDetail::CompareExchange(&m_Value, current, desired))
    {
    }
    return current.pointer;
}

inline bool AtomicPair::PushChainIfTag(LockFreeNode* first, LockFreeNode* last, uint64_t expectedTag)
{
    AtomicPairValue current = AtomicPairDetail::LoadGuess(&m_Value);
    for (;;)
    {
        if (current.tag != expectedTag)
            return false; // the tag half alone is read atomically, and tags only grow
        StoreNext(last, static_cast<LockFreeNode*>(current.pointer));
        AtomicPairValue desired = {first, expectedTag};
        if (AtomicPairDetail::CompareExchange(&m_Value, current, desired))
            return true;
    }
}

inline void* AtomicPair::TakeIfMatch(void* expectedPointer, uint64_t expectedTag)
{
    AtomicPairValue expected = {expectedPointer, expectedTag};
    AtomicPairValue desired = {nullptr, expectedTag + 1};
    if (AtomicPairDetail::CompareExchange(&m_Value, expected, desired))
        return expectedPointer;
    return nullptr;
}
