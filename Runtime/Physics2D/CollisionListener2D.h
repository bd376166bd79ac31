#pragma once
// The 2D world's contact listener: per pair of colliders, whether they touch, and at the end
// of each fixed step the collision and trigger messages that state turns into. Box2D calls
// it from inside the world step; everything runs on the main thread.
#include <cstdint>
#include <vector>

#include <box2d/b2_world_callbacks.h>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Math/Vector2.h"

class Collider2D;
class Rigidbody2D;
class b2Contact;

enum ContactState2D : int32_t
{
    kContactDropped = 0,
    kContactEntered = 1,
    kContactExited = 2,
    kContactEnteredAndExited = 3,
    kContactStaying = 4,
    kContactRecreating = 5,
};

/// One pair of colliders in touch; the payload of the 2D collision messages.
struct ContactRecord2D
{
    Rigidbody2D* rigidbodyA = nullptr;
    Rigidbody2D* rigidbodyB = nullptr;
    Collider2D* colliderA = nullptr; ///< of the Box2D contact's first fixture when last begun
    Collider2D* colliderB = nullptr;
    int32_t pointCount = 0;
    int32_t touchingCount = 0;
    Vector2f normal = Vector2f(0, 0); ///< from A towards B
    Vector2f points[2] = {Vector2f(0, 0), Vector2f(0, 0)};
    Vector2f relativeVelocity = Vector2f(0, 0); ///< B's body minus A's at the first point
    int32_t state = kContactDropped;
    uint8_t receiverIsA = 0;
    uint8_t trigger = 0;
    uint8_t reported = 0;
    uint8_t enabled = 0;
};

/// Open addressing from an ordered collider pair (smaller instance ID first) to its record:
/// a power of two of buckets, at least 32, triangular probing, an empty and a deleted key.
class ContactTable2D
{
public:
    static constexpr size_t kMinimumBuckets = 32;

    struct Key
    {
        const Collider2D* first;
        const Collider2D* second;
        bool operator==(const Key& other) const { return first == other.first && second == other.second; }
    };
    struct Bucket
    {
        Key key;
        ContactRecord2D record;
    };

    ContactTable2D();

    /// The pair's record; a blank one inserted when absent.
    ContactRecord2D& FindOrInsert(const Key& key);
    ContactRecord2D* Find(const Key& key);
    void Erase(Bucket& bucket);
    void Clear();

    size_t size() const { return m_Live; }
    size_t GetBucketCount() const { return m_Buckets.size(); }
    /// Every live bucket; f may erase the bucket it is given.
    template <class F>
    void ForEach(F&& f)
    {
        for (Bucket& bucket : m_Buckets)
            if (IsLive(bucket.key))
                f(bucket);
    }

    static Key MakeKey(const Collider2D* a, const Collider2D* b);

private:
    static bool IsEmpty(const Key& key) { return !key.first && !key.second; }
    static bool IsDeleted(const Key& key);
    static bool IsLive(const Key& key) { return !IsEmpty(key) && !IsDeleted(key); }
    size_t Probe(const Key& key, bool& found) const;
    void Rehash(size_t bucketCount);

    std::vector<Bucket> m_Buckets;
    size_t m_Live = 0;
    size_t m_Deleted = 0;
    bool m_ErasedSinceResize = false;
};

class CollisionListener2D : public b2ContactListener
{
public:
    void BeginContact(b2Contact* contact) override;
    void EndContact(b2Contact* contact) override;
    void PreSolve(b2Contact* contact, const b2Manifold* oldManifold) override;
    void PostSolve(b2Contact*, const b2ContactImpulse*) override {}

    /// Every record naming the collider takes the state; its queued messages take state 0.
    void MarkColliderContacts(const Collider2D& collider, int32_t state);
    /// Turns the table into messages and sends them; the end of each fixed step.
    void DispatchMessages();
    /// Frees the table and the queue.
    void Clear();

    ContactTable2D& GetTable() { return m_Table; }

    /// The engine's contact-disabled flag: stock Box2D has no such bit, so the contacts
    /// carrying it are kept here, applied in PreSolve and cleared in EndContact.
    void SetContactDisabled(b2Contact& contact, bool disabled);
    bool IsContactDisabled(const b2Contact* contact) const;

private:
    ContactTable2D m_Table;
    std::vector<ContactRecord2D> m_Pending;
    std::vector<const b2Contact*> m_DisabledContacts; ///< few: a sorted vector
};
