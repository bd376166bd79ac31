/*
 * Carves one caller-supplied memory region into blocks and keeps the free ones in lists by size
 * class, with two levels of bitmaps that lead to a fitting list without walking through blocks. An
 * allocation rounds the request, takes the head of a suitable list, splits off the surplus and
 * marks the block as used. A release merges the block with free neighbours before it enters a
 * list, so free blocks don't stay adjacent. The list index is computed from the block size, so a
 * block must leave its list before its size changes.
 */
#include "Runtime/Core/Allocator/tlsf.h"

#include <cstdint>
#include <cstring>

#include "Runtime/Core/Log/LogAssert.h"

namespace
{
constexpr int kAlignSizeLog2 = 3;
constexpr size_t kAlignSize = size_t(1) << kAlignSizeLog2;
constexpr int kSlIndexCountLog2 = 5;
constexpr int kSlIndexCount = 1 << kSlIndexCountLog2;
constexpr int kFlIndexMax = 32;
constexpr int kFlIndexShift = kSlIndexCountLog2 + kAlignSizeLog2;
constexpr int kFlIndexCount = kFlIndexMax - kFlIndexShift + 1;
constexpr size_t kSmallBlockSize = size_t(1) << kFlIndexShift;

constexpr size_t kBlockFreeBit = 1;
constexpr size_t kBlockPrevFreeBit = 2;

// The previous-block pointer belongs to the previous block's payload and is valid only
// while that block is free. The free-list links are valid only in a free block.
struct BlockHeader
{
    BlockHeader* prevPhys;
    size_t size; // low bits: free, previous free
    BlockHeader* nextFree;
    BlockHeader* prevFree;
};

// A used block costs just its size field, because the back pointer of its successor lies in the
// last 8 bytes of its own payload.
constexpr size_t kBlockOverhead = sizeof(size_t);
constexpr size_t kBlockStartOffset = offsetof(BlockHeader, size) + sizeof(size_t);
// The payload of a free block must hold two list links and the successor's back pointer: 32 - 8 =
// 24 bytes.
constexpr size_t kBlockSizeMin = sizeof(BlockHeader) - sizeof(BlockHeader*);
constexpr size_t kBlockSizeMax = size_t(1) << kFlIndexMax;
constexpr size_t kPoolOverhead = 2 * kBlockOverhead;

struct Control
{
    // Marks the end of every list in place of a null pointer, so unlinking can write through both
    // neighbours without a test.
    BlockHeader blockNull;
    uint32_t flBitmap;
    uint32_t slBitmap[kFlIndexCount];
    BlockHeader* blocks[kFlIndexCount][kSlIndexCount];
};

static_assert(kBlockSizeMin == 24 && kBlockOverhead == 8);
static_assert(sizeof(Control) + kPoolOverhead + kBlockSizeMin == 6576);

inline int Ffs(uint32_t w) { return w ? __builtin_ctz(w) : -1; }
inline int Fls(size_t w) { return w ? 63 - __builtin_clzll(w) : -1; }

inline size_t BlockSize(const BlockHeader* b) { return b->size & ~(kBlockFreeBit | kBlockPrevFreeBit); }
// Sizes are multiples of 8, which leaves the low bits to the flags; they survive a size change
// here.
inline void SetBlockSize(BlockHeader* b, size_t size) { b->size = size | (b->size & (kBlockFreeBit | kBlockPrevFreeBit)); }
inline bool IsLast(const BlockHeader* b) { return BlockSize(b) == 0; }
inline bool IsFree(const BlockHeader* b) { return b->size & kBlockFreeBit; }
inline void SetFree(BlockHeader* b) { b->size |= kBlockFreeBit; }
inline void SetUsed(BlockHeader* b) { b->size &= ~kBlockFreeBit; }
inline bool IsPrevFree(const BlockHeader* b) { return b->size & kBlockPrevFreeBit; }
inline void SetPrevFree(BlockHeader* b) { b->size |= kBlockPrevFreeBit; }
inline void SetPrevUsed(BlockHeader* b) { b->size &= ~kBlockPrevFreeBit; }

inline BlockHeader* FromPtr(const void* p)
{
    return reinterpret_cast<BlockHeader*>(const_cast<char*>(static_cast<const char*>(p)) - kBlockStartOffset);
}
inline void* ToPtr(const BlockHeader* b) { return const_cast<char*>(reinterpret_cast<const char*>(b)) + kBlockStartOffset; }
inline BlockHeader* OffsetToBlock(const void* p, ptrdiff_t offset)
{
    return reinterpret_cast<BlockHeader*>(const_cast<char*>(static_cast<const char*>(p)) + offset);
}
inline BlockHeader* NextBlock(const BlockHeader* b)
{
    // Goes back 8 bytes from the payload's end, since the next header begins inside this payload.
    // The zero-sized sentinel has no successor to step to.
    return OffsetToBlock(ToPtr(b), ptrdiff_t(BlockSize(b) - kBlockOverhead));
}
inline BlockHeader* LinkNext(BlockHeader* b)
{
    BlockHeader* next = NextBlock(b);
    next->prevPhys = b;
    return next;
}
inline void MarkAsFree(BlockHeader* b)
{
    BlockHeader* next = LinkNext(b);
    SetPrevFree(next);
    SetFree(b);
}
inline void MarkAsUsed(BlockHeader* b)
{
    SetPrevUsed(NextBlock(b));
    SetUsed(b);
}

inline size_t AlignUp(size_t x, size_t a) { return (x + (a - 1)) & ~(a - 1); }
inline size_t AlignDown(size_t x, size_t a) { return x - (x & (a - 1)); }
inline char* AlignPtr(const void* p, size_t a)
{
    return reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(p) + (a - 1)) & ~(uintptr_t)(a - 1));
}

/// 0 for a request that no block can hold.
inline size_t AdjustRequestSize(size_t size, size_t align)
{
    if (!size || size > kBlockSizeMax)
        return 0;
    size_t aligned = AlignUp(size, align);
    if (aligned >= kBlockSizeMax)
        return 0;
    return aligned < kBlockSizeMin ? kBlockSizeMin : aligned;
}

// Sizes below 256 go to class 0 in steps of 8, so 24 lands in list 3. From 256 on, the highest bit
// picks the class and the next five bits the list: for 1000 the top bit is 9, 1000 >> 4 = 62, 62 ^
// 32 = 30, and the class is 9 - 7 = 2. That list holds sizes 992 to 1007.
inline void MappingInsert(size_t size, int& fl, int& sl)
{
    if (size < kSmallBlockSize)
    {
        fl = 0;
        sl = int(size) / int(kSmallBlockSize / kSlIndexCount);
    }
    else
    {
        fl = Fls(size);
        sl = int(size >> (fl - kSlIndexCountLog2)) ^ (1 << kSlIndexCountLog2);
        fl -= kFlIndexShift - 1;
    }
}

// Rounds up to the next list so that any block found there is large enough.
inline void MappingSearch(size_t size, int& fl, int& sl)
{
    // For 1000 this adds 15, and 1015 >> 4 = 63 gives list 31, which starts at 1008. A block of
    // 1000 bytes in list 30 is passed over although it would fit.
    if (size >= kSmallBlockSize)
        size += (size_t(1) << (Fls(size) - kSlIndexCountLog2)) - 1;
    MappingInsert(size, fl, sl);
}

// Looks first in the same class at lists from sl upward, then in the lowest non-empty higher
// class. fl and sl are changed to the list that was found, because the caller unlinks the block
// with them.
BlockHeader* SearchSuitableBlock(Control* c, int& fl, int& sl)
{
    // Rounding up in MappingSearch can carry a size just under 4 GiB into class 25, one past the
    // last.
    if (fl >= kFlIndexCount)
        return nullptr;
    uint32_t slMap = c->slBitmap[fl] & (~0u << sl);
    if (!slMap)
    {
        uint32_t flMap = fl + 1 < 32 ? c->flBitmap & (~0u << (fl + 1)) : 0;
        if (!flMap)
            return nullptr;
        fl = Ffs(flMap);
        slMap = c->slBitmap[fl];
    }
    sl = Ffs(slMap);
    return c->blocks[fl][sl];
}

void RemoveFreeBlock(Control* c, BlockHeader* b, int fl, int sl)
{
    BlockHeader* prev = b->prevFree;
    BlockHeader* next = b->nextFree;
    next->prevFree = prev;
    prev->nextFree = next;
    if (c->blocks[fl][sl] == b)
    {
        c->blocks[fl][sl] = next;
        if (next == &c->blockNull)
        {
            // The bits are cleared as soon as a list or class runs empty; a stale bit would make
            // the search return blockNull.
            c->slBitmap[fl] &= ~(1u << sl);
            if (!c->slBitmap[fl])
                c->flBitmap &= ~(1u << fl);
        }
    }
}

void InsertFreeBlock(Control* c, BlockHeader* b, int fl, int sl)
{
    BlockHeader* current = c->blocks[fl][sl];
    b->nextFree = current;
    b->prevFree = &c->blockNull;
    current->prevFree = b;
    c->blocks[fl][sl] = b;
    c->flBitmap |= 1u << fl;
    c->slBitmap[fl] |= 1u << sl;
}

void BlockRemove(Control* c, BlockHeader* b)
{
    int fl, sl;
    MappingInsert(BlockSize(b), fl, sl);
    RemoveFreeBlock(c, b, fl, sl);
}

void BlockInsert(Control* c, BlockHeader* b)
{
    int fl, sl;
    MappingInsert(BlockSize(b), fl, sl);
    InsertFreeBlock(c, b, fl, sl);
}

inline bool CanSplit(const BlockHeader* b, size_t size) { return BlockSize(b) >= sizeof(BlockHeader) + size; }

// Cuts b to size and returns the free remainder, which is in no list yet: 128 bytes split at 40
// leave 128 - (40 + 8) = 80. The remainder's size field was payload before, so its previous-free
// bit is arbitrary and the caller must set it.
BlockHeader* Split(BlockHeader* b, size_t size)
{
    BlockHeader* remaining = OffsetToBlock(ToPtr(b), ptrdiff_t(size - kBlockOverhead));
    size_t remainSize = BlockSize(b) - (size + kBlockOverhead);
    SetBlockSize(remaining, remainSize);
    SetBlockSize(b, size);
    MarkAsFree(remaining);
    return remaining;
}

BlockHeader* Absorb(BlockHeader* prev, BlockHeader* b)
{
    prev->size += BlockSize(b) + kBlockOverhead;
    LinkNext(prev);
    return prev;
}

BlockHeader* MergePrev(Control* c, BlockHeader* b)
{
    // The back pointer may be read just when this flag is set; otherwise those bytes are the
    // neighbour's user data.
    if (IsPrevFree(b))
    {
        BlockHeader* prev = b->prevPhys;
        BlockRemove(c, prev);
        b = Absorb(prev, b);
    }
    return b;
}

BlockHeader* MergeNext(Control* c, BlockHeader* b)
{
    BlockHeader* next = NextBlock(b);
    // The sentinel is marked as used, so a merge stops at the end of the pool.
    if (IsFree(next))
    {
        BlockRemove(c, next);
        b = Absorb(b, next);
    }
    return b;
}

void TrimFree(Control* c, BlockHeader* b, size_t size)
{
    if (CanSplit(b, size))
    {
        BlockHeader* remaining = Split(b, size);
        LinkNext(b);
        // Here b is still marked as free; MarkAsUsed in PrepareUsed clears this flag afterwards.
        SetPrevFree(remaining);
        BlockInsert(c, remaining);
    }
}

void TrimUsed(Control* c, BlockHeader* b, size_t size)
{
    if (CanSplit(b, size))
    {
        BlockHeader* remaining = Split(b, size);
        SetPrevUsed(remaining);
        // The block behind a used block may be free. Without this merge, two free blocks would lie
        // side by side.
        remaining = MergeNext(c, remaining);
        BlockInsert(c, remaining);
    }
}

BlockHeader* TrimFreeLeading(Control* c, BlockHeader* b, size_t size)
{
    BlockHeader* remaining = b;
    if (CanSplit(b, size))
    {
        // The front part gets size - 8 bytes so that, with the remainder's size field, the new
        // payload begins exactly size bytes after the old one. For a gap of 40 the front block
        // keeps 32 bytes.
        remaining = Split(b, size - kBlockOverhead);
        SetPrevFree(remaining);
        LinkNext(b);
        BlockInsert(c, b);
    }
    return remaining;
}

BlockHeader* LocateFree(Control* c, size_t size)
{
    if (!size)
        return nullptr;
    int fl, sl;
    MappingSearch(size, fl, sl);
    BlockHeader* b = SearchSuitableBlock(c, fl, sl);
    if (b && b != &c->blockNull)
    {
        RemoveFreeBlock(c, b, fl, sl);
        return b;
    }
    return nullptr;
}

void* PrepareUsed(Control* c, BlockHeader* b, size_t size)
{
    if (!b)
        return nullptr;
    TrimFree(c, b, size);
    MarkAsUsed(b);
    return ToPtr(b);
}

void ControlConstruct(Control* c)
{
    c->blockNull.nextFree = &c->blockNull;
    c->blockNull.prevFree = &c->blockNull;
    c->flBitmap = 0;
    for (int i = 0; i < kFlIndexCount; i++)
    {
        c->slBitmap[i] = 0;
        for (int j = 0; j < kSlIndexCount; j++)
            c->blocks[i][j] = &c->blockNull;
    }
}

void* PoolStart(tlsf_t t) { return static_cast<char*>(t) + sizeof(Control); }
} // namespace

size_t tlsf_size()
{
    return sizeof(Control);
}

size_t tlsf_min_pool_size()
{
    return sizeof(Control) + kPoolOverhead + kBlockSizeMin;
}

tlsf_t tlsf_create_with_pool(void* mem, size_t bytes)
{
    if (!mem || bytes < tlsf_min_pool_size() || (reinterpret_cast<uintptr_t>(mem) & (kAlignSize - 1)))
    {
        PrintConsole("tlsf_create: Pool size must be at least %d bytes.\n", int(tlsf_min_pool_size()));
        return nullptr;
    }
    Control* c = static_cast<Control*>(mem);
    ControlConstruct(c);

    size_t poolBytes = AlignDown(bytes - sizeof(Control) - kPoolOverhead, kAlignSize);
    if (poolBytes > kBlockSizeMax)
        poolBytes = kBlockSizeMax;
    // The first block's previous-block field lies before the pool, in the control
    // structure; it is never read because the block is marked as having a used neighbour.
    BlockHeader* b = OffsetToBlock(PoolStart(c), -ptrdiff_t(kBlockOverhead));
    // SetBlockSize keeps the two low bits, so the field is cleared first; the memory may hold
    // anything.
    b->size = 0;
    SetBlockSize(b, poolBytes);
    SetFree(b);
    SetPrevUsed(b);
    BlockInsert(c, b);

    // Zero-sized sentinel that ends the pool.
    BlockHeader* next = LinkNext(b);
    next->size = 0;
    SetUsed(next);
    SetPrevFree(next);
    return c;
}

void* tlsf_malloc(tlsf_t tlsf, size_t size)
{
    Control* c = static_cast<Control*>(tlsf);
    size_t adjust = AdjustRequestSize(size, kAlignSize);
    return PrepareUsed(c, LocateFree(c, adjust), adjust);
}

void* tlsf_memalign(tlsf_t tlsf, size_t alignment, size_t size)
{
    Control* c = static_cast<Control*>(tlsf);
    size_t adjust = AdjustRequestSize(size, kAlignSize);
    if (!adjust)
        return nullptr;
    // A leading gap must be able to hold a free block of its own.
    const size_t gapMinimum = sizeof(BlockHeader);
    size_t alignedSize = adjust;
    if (alignment > kAlignSize)
    {
        // Asks for enough to move the start forward past a front block. For 100 bytes at alignment
        // 64, adjust is 104, and 104 + 64 + 32 = 200 rounds up to 256.
        alignedSize = AdjustRequestSize(adjust + alignment + gapMinimum, alignment);
        if (!alignedSize)
            return nullptr;
    }
    BlockHeader* b = LocateFree(c, alignedSize);
    if (b)
    {
        char* ptr = static_cast<char*>(ToPtr(b));
        char* aligned = AlignPtr(ptr, alignment);
        size_t gap = size_t(aligned - ptr);
        // A gap too small for a block is widened to a later aligned address. With alignment 16 and
        // a gap of 8, offset is 24, and rounding up gives a gap of 40.
        if (gap && gap < gapMinimum)
        {
            size_t gapRemain = gapMinimum - gap;
            size_t offset = gapRemain > alignment ? gapRemain : alignment;
            aligned = AlignPtr(aligned + offset, alignment);
            gap = size_t(aligned - ptr);
        }
        if (gap)
            b = TrimFreeLeading(c, b, gap);
    }
    return PrepareUsed(c, b, adjust);
}

void tlsf_free(tlsf_t tlsf, void* ptr)
{
    if (!ptr)
        return;
    Control* c = static_cast<Control*>(tlsf);
    BlockHeader* b = FromPtr(ptr);
    // The flags and the successor's back pointer are set before the merges, and the block enters a
    // list last, when its final size is known. ptr must come from this pool and still be
    // allocated.
    MarkAsFree(b);
    b = MergePrev(c, b);
    b = MergeNext(c, b);
    BlockInsert(c, b);
}

bool tlsf_realloc_in_place(tlsf_t tlsf, void* ptr, size_t size)
{
    Control* c = static_cast<Control*>(tlsf);
    BlockHeader* b = FromPtr(ptr);
    size_t adjust = AdjustRequestSize(size, kAlignSize);
    if (!adjust)
        return false;
    size_t current = BlockSize(b);
    if (adjust > current)
    {
        BlockHeader* next = NextBlock(b);
        // A block of 64 followed by a free one of 128 can grow to 64 + 8 + 128 = 200.
        if (!IsFree(next) || adjust > current + BlockSize(next) + kBlockOverhead)
            return false;
        MergeNext(c, b);
        // The absorbed block was free, so the block behind it still carries the previous-free
        // flag, which has to be cleared.
        MarkAsUsed(b);
    }
    TrimUsed(c, b, adjust);
    return true;
}

void* tlsf_realloc(tlsf_t tlsf, void* ptr, size_t size)
{
    if (ptr && size == 0)
    {
        tlsf_free(tlsf, ptr);
        return nullptr;
    }
    if (!ptr)
        return tlsf_malloc(tlsf, size);
    if (tlsf_realloc_in_place(tlsf, ptr, size))
        return ptr;
    // If this fails, the old block stays allocated with its contents and the caller gets null.
    void* p = tlsf_malloc(tlsf, size);
    if (p)
    {
        size_t current = tlsf_block_size(ptr);
        std::memcpy(p, ptr, current < size ? current : size);
        tlsf_free(tlsf, ptr);
    }
    return p;
}

size_t tlsf_block_size(const void* ptr)
{
    return ptr ? BlockSize(FromPtr(ptr)) : 0;
}

void tlsf_walk_pool(tlsf_t tlsf, tlsf_walker walker, void* user)
{
    BlockHeader* b = OffsetToBlock(PoolStart(tlsf), -ptrdiff_t(kBlockOverhead));
    while (b && !IsLast(b))
    {
        // The successor is found from this block's header after the call, so the walker must not
        // allocate or free in the pool.
        if (walker)
            walker(ToPtr(b), BlockSize(b), !IsFree(b), user);
        b = NextBlock(b);
    }
}

int tlsf_check(tlsf_t tlsf)
{
    Control* c = static_cast<Control*>(tlsf);
    int status = 0;
    for (int i = 0; i < kFlIndexCount; i++)
    {
        for (int j = 0; j < kSlIndexCount; j++)
        {
            bool flBit = c->flBitmap & (1u << i);
            bool slBit = c->slBitmap[i] & (1u << j);
            BlockHeader* b = c->blocks[i][j];
            if (!flBit && slBit)
                status--;
            if (!slBit)
            {
                if (b != &c->blockNull)
                    status--;
                continue;
            }
            if (b == &c->blockNull)
                status--;
            for (; b != &c->blockNull; b = b->nextFree)
            {
                int fli, sli;
                // A listed block must be free, lie between used neighbours, be announced in its
                // successor's flag and have the minimum size.
                if (!IsFree(b) || IsPrevFree(b) || IsFree(NextBlock(b)) || !IsPrevFree(NextBlock(b)) ||
                    BlockSize(b) < kBlockSizeMin)
                    status--;
                MappingInsert(BlockSize(b), fli, sli);
                if (fli != i || sli != j)
                    status--;
            }
        }
    }
    return status ? -status : 0;
}
