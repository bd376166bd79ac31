#pragma once
// Destroying objects at once: a component, a GameObject with its whole Transform
// hierarchy, or any other object. A hierarchy is prepared, detached and unregistered on the
// main thread; its destructors and memory release then run on the "BatchDeleteObjects"
// thread, which receives the objects in batches of at most 256 through a stream.
//
// Stream layout of one batch: uint32 count (0 ends the thread), padding to 8 bytes, then
// count 64-bit object pointers (null slots are skipped).
#include <cstddef>
#include <cstdint>

class Object;
namespace Orvex
{
class GameObject;
}
using Orvex::GameObject;

/// A batch being filled; its slots live in the stream's write area.
struct DeleteBatch
{
    uint32_t capacity = 0;
    uint32_t count = 0;
    Object** slots = nullptr;
};

/// Most objects in one batch.
inline constexpr uint32_t kMaxDeleteBatchSize = 256;

/// Destroys now; refusals are logged and change nothing. Null does nothing. The flag skips
/// the component removal check.
void DestroyObjectImmediate(Object* object, bool skipRemovalCheck = false);
/// Deactivates, prepares, detaches and hands the whole hierarchy to the delete thread.
void DestroyGameObjectHierarchy(GameObject& gameObject);

void BeginDeleteBatch(DeleteBatch& batch, size_t objectCount);
/// Starts a new batch when this one is full.
void AddToDeleteBatch(Object* object, DeleteBatch& batch);
/// Unregisters the stored objects under the object-table lock and publishes the batch.
void EndDeleteBatch(DeleteBatch& batch);
/// Hands the objects of the IDs that are in memory to the delete thread.
void DeleteObjectsBatched(const int* instanceIDs, size_t count);

/// Without the thread, batches are freed on the main thread when they end.
void StartBatchDeleteThread();
/// Every batch submitted before is freed when this returns.
void StopBatchDeleteThread();
bool IsBatchDeleteThreadRunning();

/// Told of every batch on the thread that frees it, just before the objects are freed
/// (diagnostics and tests); null removes it.
typedef void (*DeleteBatchListener)(Object* const* objects, uint32_t count);
void SetDeleteBatchListener(DeleteBatchListener listener);
