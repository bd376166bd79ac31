#pragma once
// The small-block pool that the GUI element list and the render-texture pool take their
// tree nodes from: 32-byte blocks in 32768-byte bubbles under PoolAlloc, 16-byte aligned.
class MemoryPool;

/// Made on first use (safe from any thread) and entered in the global pool list, which
/// frees it at shut-down.
MemoryPool& GetGUIPoolAllocator();
