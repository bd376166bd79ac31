/*
 * Gathers Box2D's contact callbacks into one record per pair of colliders, then turns the records
 * into script messages once the step is over. BeginContact and EndContact move a record's state
 * and count the pair's touching contacts; PreSolve fills in the manifold and relative velocity.
 * DispatchMessages copies what is to be sent into m_Pending, erases finished pairs from the table
 * and sends from the copies, because a handler may change colliders meanwhile.
 * MarkColliderContacts carries such changes into both the table and the queue. Records hold plain
 * pointers and own nothing.
 */
#include "Runtime/Physics2D/CollisionListener2D.h"

#include <algorithm>
#include <cstring>

#include <box2d/box2d.h>

#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageData.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DSettings.h"

// ---- the contact table -----------------------------------------------------------------------

namespace
{
// An address with all bits set, which no collider can have, so a deleted bucket is told apart from
// both a stored pair and an empty one.
const Collider2D* const kDeletedKey = reinterpret_cast<const Collider2D*>(~uintptr_t(0));

size_t HashKey(const ContactTable2D::Key& key)
{
    uint64_t h = uint64_t(reinterpret_cast<uintptr_t>(key.first)) * 0x9E3779B97F4A7C15ull;
    h ^= uint64_t(reinterpret_cast<uintptr_t>(key.second)) + 0x7F4A7C159E3779B9ull + (h << 6) + (h >> 2);
    // Probe keeps just the low bits of the hash, so the high bits are folded into them here.
    return size_t(h ^ (h >> 29));
}
} // namespace

ContactTable2D::ContactTable2D()
{
    m_Buckets.resize(kMinimumBuckets, Bucket{Key{nullptr, nullptr}, ContactRecord2D()});
}

bool ContactTable2D::IsDeleted(const Key& key)
{
    return key.first == kDeletedKey && key.second == kDeletedKey;
}

ContactTable2D::Key ContactTable2D::MakeKey(const Collider2D* a, const Collider2D* b)
{
    // The same pair must give the same key whichever fixture Box2D names first: IDs 40 and 12
    // become (12, 40) either way. A key's first collider is therefore not necessarily the record's
    // colliderA.
    if (a && b && b->GetInstanceID() < a->GetInstanceID())
        std::swap(a, b);
    return Key{a, b};
}

size_t ContactTable2D::Probe(const Key& key, bool& found) const
{
    // The mask replaces a modulo and needs a power of two: with 32 buckets it is 31, and a probe
    // starting at 30 visits 30, 31, 1, 4.
    const size_t mask = m_Buckets.size() - 1;
    size_t index = HashKey(key) & mask;
    size_t firstDeleted = SIZE_MAX;
    for (size_t step = 1;; ++step)
    {
        const Key& stored = m_Buckets[index].key;
        if (stored == key)
        {
            found = true;
            return index;
        }
        if (IsEmpty(stored))
        {
            found = false;
            // Reaching an empty bucket is what proves the key absent. A deleted bucket passed on
            // the way is handed out first, which keeps probe chains short.
            return firstDeleted != SIZE_MAX ? firstDeleted : index;
        }
        if (IsDeleted(stored) && firstDeleted == SIZE_MAX)
            firstDeleted = index;
        // Triangular steps visit every bucket of a power-of-two table; the table is never full.
        index = (index + step) & mask;
    }
}

// Moves the live buckets into a fresh array and leaves the deleted markers behind. The count must
// be a power of two with room to spare, and pointers to records obtained earlier no longer hold
// afterwards.
void ContactTable2D::Rehash(size_t bucketCount)
{
    std::vector<Bucket> old(bucketCount, Bucket{Key{nullptr, nullptr}, ContactRecord2D()});
    old.swap(m_Buckets);
    m_Deleted = 0;
    m_ErasedSinceResize = false;
    for (Bucket& bucket : old)
        if (IsLive(bucket.key))
        {
            bool found = false;
            m_Buckets[Probe(bucket.key, found)] = bucket;
        }
}

ContactRecord2D* ContactTable2D::Find(const Key& key)
{
    bool found = false;
    const size_t index = Probe(key, found);
    return found ? &m_Buckets[index].record : nullptr;
}

// The returned reference lasts until the next insertion, which may rehash.
ContactRecord2D& ContactTable2D::FindOrInsert(const Key& key)
{
    bool found = false;
    size_t index = Probe(key, found);
    if (found)
        return m_Buckets[index].record;
    if (m_ErasedSinceResize)
    {
        // Shrinking waits for an insertion so that Erase never moves buckets under a running
        // ForEach. The size halves while under a fifth is live: 20 live in 256 gives 128, then 64,
        // where 100 is no longer below 64.
        size_t target = m_Buckets.size();
        while (target > kMinimumBuckets && m_Live * 5 < target)
            target /= 2;
        if (target != m_Buckets.size())
            Rehash(target);
        m_ErasedSinceResize = false;
    }
    // Live and deleted buckets together stay within half the table, so a probe is sure to meet an
    // empty one. With 32 buckets and 16 in use, 17 * 2 exceeds 32 and the table doubles.
    if ((m_Live + m_Deleted + 1) * 2 > m_Buckets.size())
        Rehash(m_Buckets.size() * 2);
    // Either rehash may have moved the free slot, so the earlier index is not reused.
    index = Probe(key, found);
    Bucket& bucket = m_Buckets[index];
    if (IsDeleted(bucket.key))
        --m_Deleted;
    bucket.key = key;
    bucket.record = ContactRecord2D();
    ++m_Live;
    return bucket.record;
}

void ContactTable2D::Erase(Bucket& bucket)
{
    if (!IsLive(bucket.key))
        return;
    // Marked deleted rather than empty, since an empty key here would cut off pairs whose probe
    // passed through this bucket.
    bucket.key = Key{kDeletedKey, kDeletedKey};
    --m_Live;
    ++m_Deleted;
    m_ErasedSinceResize = true;
}

void ContactTable2D::Clear()
{
    std::vector<Bucket>(kMinimumBuckets, Bucket{Key{nullptr, nullptr}, ContactRecord2D()}).swap(m_Buckets);
    m_Live = m_Deleted = 0;
    m_ErasedSinceResize = false;
}

// ---- the listener ----------------------------------------------------------------------------

namespace
{
Collider2D* ColliderOf(const b2Fixture* fixture)
{
    return reinterpret_cast<Collider2D*>(const_cast<b2Fixture*>(fixture)->GetUserData().pointer);
}

bool TakesPart(const Collider2D* collider)
{
    return collider && collider->GetGameObjectPtr() && collider->GetGameObject().IsActive() && collider->GetEnabled();
}

/// The centre the relative velocity is taken about: the rigid body's, else the ground body's.
const b2Body& VelocityBody(const Rigidbody2D* rigidbody)
{
    if (rigidbody && rigidbody->GetBody())
        return *rigidbody->GetBody();
    return *GetPhysics2DGroundBody();
}

b2Vec2 PointVelocity(const b2Body& body, const b2Vec2& point)
{
    // Linear velocity plus the spin's share: turning at 2 rad/s, a point at (1, 0) from the centre
    // adds (0, 2).
    return body.GetLinearVelocity() + b2Cross(body.GetAngularVelocity(), point - body.GetWorldCenter());
}

/// The message-mask bit of the 2D collision messages (scripts with one of them set it).
constexpr uint32_t kCollision2DMessageBit = 0x100;

bool WantsCollisionMessages(const Component* component)
{
    return component && component->GetGameObjectPtr() &&
           (component->GetGameObject().GetSupportedMessages() & kCollision2DMessageBit);
}

/// Whether a collision message of the record could reach anyone: no receiver means the
/// manifold, the velocity and the sends are all unread. Trigger messages have no mask bit.
bool HasReceivers(const ContactRecord2D& record)
{
    return record.trigger || WantsCollisionMessages(record.rigidbodyA) || WantsCollisionMessages(record.colliderA) ||
           WantsCollisionMessages(record.rigidbodyB) || WantsCollisionMessages(record.colliderB);
}

bool IsSleeping(const Rigidbody2D* rigidbody)
{
    // A missing body counts as asleep, so a body resting on a collider without one goes quiet as
    // soon as that body sleeps.
    return !rigidbody || !rigidbody->GetBody() || !rigidbody->GetBody()->IsAwake();
}
} // namespace

// Setting the same flag twice changes nothing; the insertion point from lower_bound keeps the
// vector sorted for the binary search.
void CollisionListener2D::SetContactDisabled(b2Contact& contact, bool disabled)
{
    auto at = std::lower_bound(m_DisabledContacts.begin(), m_DisabledContacts.end(), &contact);
    const bool present = at != m_DisabledContacts.end() && *at == &contact;
    if (disabled && !present)
        m_DisabledContacts.insert(at, &contact);
    else if (!disabled && present)
        m_DisabledContacts.erase(at);
}

bool CollisionListener2D::IsContactDisabled(const b2Contact* contact) const
{
    return std::binary_search(m_DisabledContacts.begin(), m_DisabledContacts.end(), contact);
}

void CollisionListener2D::BeginContact(b2Contact* contact)
{
    Collider2D* a = ColliderOf(contact->GetFixtureA());
    Collider2D* b = ColliderOf(contact->GetFixtureB());
    if (!a || !b)
        return;
    // No effector class exists in this engine, so no effector takes the contact over.
    ContactRecord2D& record = m_Table.FindOrInsert(ContactTable2D::MakeKey(a, b));
    record.enabled = contact->IsEnabled() ? 1 : 0;
    switch (record.state)
    {
    case kContactEntered:
    case kContactStaying:
        // Colliders with several fixtures have several Box2D contacts; later ones just raise the
        // count, and the pair enters once.
        ++record.touchingCount;
        return;
    case kContactRecreating:
        // The collider's shapes were rebuilt while touching: the pair carries on as staying, with
        // its reported flag kept, instead of entering again.
        record.state = kContactStaying;
        break;
    default:
        record.state = kContactEntered;
        record.reported = 0;
        break;
    }
    record.rigidbodyA = a->GetAttachedRigidbody(false);
    record.rigidbodyB = b->GetAttachedRigidbody(false);
    record.colliderA = a;
    record.colliderB = b;
    record.touchingCount = 1;
    record.pointCount = 0;
    record.relativeVelocity = Vector2f(0, 0);
    record.receiverIsA = 0;
    record.trigger = contact->GetFixtureA()->IsSensor() || contact->GetFixtureB()->IsSensor() ? 1 : 0;
}

void CollisionListener2D::PreSolve(b2Contact* contact, const b2Manifold*)
{
    Collider2D* a = ColliderOf(contact->GetFixtureA());
    Collider2D* b = ColliderOf(contact->GetFixtureB());
    ContactRecord2D* record = a && b ? m_Table.Find(ContactTable2D::MakeKey(a, b)) : nullptr;
    // Box2D re-enables a contact at each update, so the flag has to be applied again every step,
    // and before enabled is copied into the record.
    if (IsContactDisabled(contact))
        contact->SetEnabled(false);
    if (!record)
        return;
    record->enabled = contact->IsEnabled() ? 1 : 0;
    if (record->state != kContactEntered && record->state != kContactStaying && record->state != kContactRecreating)
        return;
    if (!HasReceivers(*record))
        return;
    const b2Manifold* manifold = contact->GetManifold();
    // When a pair has several contacts, the last one solved overwrites the manifold; points are
    // not gathered across contacts.
    record->pointCount = std::clamp(manifold->pointCount, 0, 2);
    b2WorldManifold world;
    contact->GetWorldManifold(&world);
    record->normal = Vector2f(world.normal.x, world.normal.y);
    for (int i = 0; i < 2; ++i)
        record->points[i] = Vector2f(world.points[i].x, world.points[i].y);
    const b2Vec2& p = world.points[0];
    const b2Vec2 v = PointVelocity(VelocityBody(b->GetAttachedRigidbody(false)), p) -
                     PointVelocity(VelocityBody(a->GetAttachedRigidbody(false)), p);
    record->relativeVelocity = Vector2f(v.x, v.y);
}

void CollisionListener2D::EndContact(b2Contact* contact)
{
    // Box2D may free the contact after this call and reuse its address, and a leftover entry would
    // then disable an unrelated contact.
    SetContactDisabled(*contact, false);
    contact->SetEnabled(true);
    Collider2D* a = ColliderOf(contact->GetFixtureA());
    Collider2D* b = ColliderOf(contact->GetFixtureB());
    ContactRecord2D* record = a && b ? m_Table.Find(ContactTable2D::MakeKey(a, b)) : nullptr;
    // With two contacts touching, the first end takes the count from 2 to 1 and stops here; the
    // second reaches 0 and ends the pair.
    if (!record || --record->touchingCount > 0)
        return;
    record->touchingCount = 0;
    if (TakesPart(a) && TakesPart(b))
    {
        // A pair that began and ended before any dispatch still owes its enter message, so it gets
        // the state that sends both.
        if (record->state != kContactDropped && record->state != kContactRecreating)
            record->state = record->reported ? kContactExited : kContactEnteredAndExited;
    }
    else
        record->state = kContactDropped;
}

void CollisionListener2D::MarkColliderContacts(const Collider2D& collider, int32_t state)
{
    m_Table.ForEach([&](ContactTable2D::Bucket& bucket) {
        ContactRecord2D& record = bucket.record;
        if (record.state != kContactDropped && (record.colliderA == &collider || record.colliderB == &collider))
            record.state = state;
    });
    // Queued copies are dropped whatever state was asked for, because their pointers may not
    // outlive the change being made.
    for (ContactRecord2D& message : m_Pending)
        if (message.colliderA == &collider || message.colliderB == &collider)
            message.state = kContactDropped;
}

void CollisionListener2D::DispatchMessages()
{
    // The queue is walked by index: a handler's change may mark its entries, never grow it.
    std::vector<ContactRecord2D> queue;
    // Nothing is sent during this pass: handlers can alter the table, so it is finished with
    // before the first message goes out. Erasing inside the walk works because buckets stay in
    // place.
    m_Table.ForEach([&](ContactTable2D::Bucket& bucket) {
        ContactRecord2D& record = bucket.record;
        switch (record.state)
        {
        case kContactEnteredAndExited:
            if (HasReceivers(record))
            {
                queue.push_back(record);
                queue.back().state = kContactEntered;
                queue.push_back(record);
                queue.back().state = kContactExited;
            }
            m_Table.Erase(bucket);
            break;
        case kContactRecreating:
        case kContactExited:
            if (HasReceivers(record))
            {
                queue.push_back(record);
                queue.back().state = kContactExited;
            }
            m_Table.Erase(bucket);
            break;
        case kContactDropped:
            m_Table.Erase(bucket);
            break;
        default: // entered, staying
            record.reported = 1;
            // Entering is reported even for sleeping bodies; staying needs at least one of the two
            // awake.
            if ((record.state == kContactEntered || !IsSleeping(record.rigidbodyA) || !IsSleeping(record.rigidbodyB)) &&
                HasReceivers(record))
                queue.push_back(record);
            // The queued copy keeps the old state, so the first dispatch sends enter and the
            // following ones send stay.
            record.state = kContactStaying;
            break;
        }
    });
    // The queue becomes a member before sending so that MarkColliderContacts, called from a
    // handler, can reach the messages still waiting.
    m_Pending.swap(queue);

    const Physics2DSettings* settings = GetPhysics2DSettingsPtr();
    const bool changeStops = settings && settings->GetChangeStopsCallbacks();
    for (size_t i = 0; i < m_Pending.size(); ++i)
    {
        ContactRecord2D& message = m_Pending[i];
        // A message whose contact was dropped before its turn names nothing any more.
        if (message.state == kContactDropped)
            continue;
        const MessageIdentifier* identifier;
        if (message.trigger)
            identifier = message.state == kContactEntered  ? &kOnTriggerEnter2D
                         : message.state == kContactExited ? &kOnTriggerExit2D
                                                           : &kOnTriggerStay2D;
        else
            identifier = message.state == kContactEntered  ? &kOnCollisionEnter2D
                         : message.state == kContactExited ? &kOnCollisionExit2D
                                                           : &kOnCollisionStay2D;
        // A collider on its rigid body's own game object is left out as a target, or that object
        // would get the message twice.
        const bool ownA = !message.rigidbodyA || message.colliderA->GetGameObjectPtr() != message.rigidbodyA->GetGameObjectPtr();
        const bool ownB = !message.rigidbodyB || message.colliderB->GetGameObjectPtr() != message.rigidbodyB->GetGameObjectPtr();
        Component* targets[4] = {message.rigidbodyA, ownA ? message.colliderA : nullptr, message.rigidbodyB,
                                 ownB ? message.colliderB : nullptr};
        for (int send = 0; send < 4; ++send)
        {
            // A handler of an earlier send may have dropped this contact; the setting decides
            // whether the remaining targets are still told.
            if (send > 0 && changeStops && m_Pending[i].state == kContactDropped)
                break;
            Component* target = targets[send];
            if (!target || !target->GetGameObjectPtr() || (!message.trigger && !WantsCollisionMessages(target)))
                continue;
            const bool sideA = send < 2;
            MessageData data;
            if (message.trigger)
                data.SetData(sideA ? message.colliderB : message.colliderA, ClassID(Collider2D));
            else
            {
                // One queued record serves both sides, so the side is set just before each send;
                // the managed conversion reads it to pick the other collider and the sign.
                m_Pending[i].receiverIsA = sideA ? 1 : 0;
                data.SetData(static_cast<const void*>(&m_Pending[i]), kMessageParamCollision2D);
            }
            target->SendMessageToGameObject(*identifier, data);
        }
    }
    std::vector<ContactRecord2D>().swap(m_Pending);
}

void CollisionListener2D::Clear()
{
    m_Table.Clear();
    std::vector<ContactRecord2D>().swap(m_Pending);
    std::vector<const b2Contact*>().swap(m_DisabledContacts);
}
