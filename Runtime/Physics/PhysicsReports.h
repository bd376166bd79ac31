#pragma once
// What the kit's event callbacks record during a step, for the dispatch after it: trigger
// and collision records, broken joints, and the live trigger pairs the stay messages come from.
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Runtime/Math/Vector3.h"

class Collider;
class Rigidbody;

struct TriggerRecord
{
    int status = 0; ///< 0x4 touch found, 0x10 touch lost
    Collider* trigger = nullptr;
    Collider* other = nullptr;
};

struct ContactRecord
{
    Collider* collider0 = nullptr;
    Collider* collider1 = nullptr;
    Vector3f point;
    Vector3f normal; ///< as the kit reports it for the pair
};

/// The payload of the collision messages (parameter type 100004).
struct CollisionRecord
{
    static constexpr uint32_t kMaxContacts = 16;

    int events = 0;       ///< 0x4 found, 0x8 persists, 0x10 lost
    uint8_t receiver = 0; ///< the party the message is going to
    Rigidbody* bodies[2] = {nullptr, nullptr};
    Collider* colliders[2] = {nullptr, nullptr};
    Vector3f impulse = Vector3f(0, 0, 0);
    Vector3f relativeVelocity = Vector3f(0, 0, 0); ///< party 0's velocity minus party 1's
    std::vector<ContactRecord> contacts;
};

struct TriggerPairEntry
{
    bool removed = false;
    Collider* trigger = nullptr;
    Collider* other = nullptr;
};
typedef std::pair<const pkit::Shape*, const pkit::Shape*> TriggerPairKey;

/// Live trigger pairs in key order, and the keys to erase at the end of the step.
struct TriggerPairTable
{
    std::map<TriggerPairKey, TriggerPairEntry> entries;
    std::vector<TriggerPairKey> eraseList;

    /// Marks a live entry removed and queues its key; false when none was live.
    bool MarkRemoved(const TriggerPairKey& key, TriggerPairEntry* taken = nullptr);
    /// Every live entry the predicate picks, marked removed and queued.
    template <class Predicate> void MarkRemovedWhere(Predicate picks)
    {
        for (auto& [key, entry] : entries)
            if (!entry.removed && picks(entry))
            {
                entry.removed = true;
                eraseList.push_back(key);
            }
    }
    void EraseRemoved();
};
