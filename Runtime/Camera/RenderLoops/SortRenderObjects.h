#pragma once
// The in-place quicksort the loops run on the job queue over their draw entries: up to four
// jobs take the smaller halves of large partitions while the caller prepares the frame; a
// completion job waits for them and frees the shared context. One template over the entry
// type serves the forward loop, the deferred loops and the passes.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <utility>

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Memory/MemoryManager.h"

namespace renderobjectsort
{
constexpr int kMaxJobs = 4;
constexpr ptrdiff_t kInsertionSortMax = 31;
constexpr ptrdiff_t kNintherAbove = 65;
constexpr ptrdiff_t kMinJobEntries = 32;

/// floor(log2(n)) - 5, clamped to 0..4.
inline int AllowedJobCount(size_t n)
{
    int log2 = -1;
    for (size_t v = n; v; v >>= 1)
        ++log2;
    return std::clamp(log2 - 5, 0, kMaxJobs);
}

template <class T, class Less>
struct Context
{
    struct Range
    {
        Context* context;
        T* first;
        ptrdiff_t count;
        ptrdiff_t budget;
    };

    Context(Less l, int allowed) : less(std::move(l)), limit(allowed) {}

    Less less;
    int limit;
    std::atomic<int> counter{-1};
    JobGroupHandle slots[kMaxJobs];
    Range ranges[kMaxJobs];
    Range root;

    /// A free job slot, or -1 when the limit is reached.
    int ClaimSlot()
    {
        const int claimed = counter.fetch_add(1, std::memory_order_acq_rel) + 1;
        if (claimed >= limit)
        {
            counter.store(limit, std::memory_order_relaxed);
            return -1;
        }
        return claimed;
    }

    T* MedianOfThree(T* a, T* b, T* c) const
    {
        if (less(*a, *b))
            return less(*b, *c) ? b : (less(*a, *c) ? c : a);
        return less(*a, *c) ? a : (less(*b, *c) ? c : b);
    }

    void InsertionSort(T* first, ptrdiff_t count) const
    {
        for (ptrdiff_t i = 1; i < count; ++i)
        {
            T value = std::move(first[i]);
            ptrdiff_t j = i;
            for (; j > 0 && less(value, first[j - 1]); --j)
                first[j] = std::move(first[j - 1]);
            first[j] = std::move(value);
        }
    }

    void Sort(T* first, ptrdiff_t count, ptrdiff_t budget)
    {
        while (count > kInsertionSortMax)
        {
            if (budget < 1)
            {
                std::make_heap(first, first + count, less);
                std::sort_heap(first, first + count, less);
                return;
            }
            budget = budget / 4 + budget / 2;
            T* last = first + count - 1;
            T* middle = first + count / 2;
            T* pivot;
            if (count > kNintherAbove)
            {
                const ptrdiff_t step = count / 8;
                pivot = MedianOfThree(MedianOfThree(first, first + step, first + 2 * step),
                                      MedianOfThree(middle - step, middle, middle + step),
                                      MedianOfThree(last - 2 * step, last - step, last));
            }
            else
            {
                pivot = MedianOfThree(first, middle, last);
            }
            std::iter_swap(first, pivot);
            // The other candidates stay in the range, so one at least as large as the pivot
            // stops the upward scan and the pivot itself stops the downward one.
            T* lo = first + 1;
            T* hi = first + count;
            for (;;)
            {
                while (less(*lo, *first))
                    ++lo;
                --hi;
                while (less(*first, *hi))
                    --hi;
                if (!(lo < hi))
                    break;
                std::iter_swap(lo, hi);
                ++lo;
            }
            std::iter_swap(first, lo - 1);
            // [first, lo - 1) holds the smaller or equal entries, lo - 1 the pivot.
            T* leftFirst = first;
            const ptrdiff_t leftCount = (lo - 1) - first;
            T* rightFirst = lo;
            const ptrdiff_t rightCount = count - leftCount - 1;
            const bool leftSmaller = leftCount < rightCount;
            T* smallFirst = leftSmaller ? leftFirst : rightFirst;
            const ptrdiff_t smallCount = leftSmaller ? leftCount : rightCount;
            int slot = smallCount >= kMinJobEntries ? ClaimSlot() : -1;
            if (slot >= 0)
            {
                ranges[slot] = Range{this, smallFirst, smallCount, budget};
                ScheduleJob(slots[slot], &RunRange, &ranges[slot]);
            }
            else
            {
                Sort(smallFirst, smallCount, budget);
            }
            first = leftSmaller ? rightFirst : leftFirst;
            count = leftSmaller ? rightCount : leftCount;
        }
        InsertionSort(first, count);
    }

    static void RunRange(void* userData)
    {
        Range& range = *static_cast<Range*>(userData);
        range.context->Sort(range.first, range.count, range.budget);
    }

    /// A slot is only ever claimed by the root or by a job of a lower slot, so waiting in
    /// slot order sees every job that was started.
    static void Complete(void* userData)
    {
        auto* context = static_cast<Context*>(userData);
        for (JobGroupHandle& slot : context->slots)
            WaitForJobGroup(slot);
        ORVEX_DELETE(context, kMemTempJobAlloc);
    }
};
} // namespace renderobjectsort

/// Sorts [data, data + count) by `less`. With a job queue and enough entries the work runs on
/// it and `outFence` is the completion job to wait for; otherwise the sort is done on return
/// and the fence stays empty.
template <class T, class Less>
void SortRenderObjectsParallel(T* data, size_t count, Less less, JobGroupHandle& outFence)
{
    using Context = renderobjectsort::Context<T, Less>;
    const int allowed = renderobjectsort::AllowedJobCount(count);
    if (allowed == 0 || !GetJobQueue())
    {
        Context context(less, 0);
        context.Sort(data, ptrdiff_t(count), ptrdiff_t(count));
        return;
    }
    Context* context = ORVEX_NEW(Context, kMemTempJobAlloc)(less, allowed);
    context->root = typename Context::Range{context, data, ptrdiff_t(count), ptrdiff_t(count)};
    JobGroupHandle root;
    ScheduleJob(root, &Context::RunRange, &context->root);
    ScheduleJobAfter(outFence, &Context::Complete, context, root);
}
