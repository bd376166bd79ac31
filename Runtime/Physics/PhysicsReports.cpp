/*
 * Turns the physics kit's trigger, contact and joint-break callbacks into engine messages in two
 * phases. The callbacks only append records; ProcessReports later walks those lists, sends the
 * messages and empties the lists. Overlapping trigger pairs live in two tables: the stay table,
 * whose pairs get a stay message on each pass, and the quiet table, for pairs where no receiver
 * handled stays at the time they met. Both tables delete in two steps, marking an entry first and
 * erasing it in EraseRemovedTriggerPairs, which ProcessReports does not call itself.
 */
#include "Runtime/Physics/PhysicsReports.h"

#include <algorithm>

#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageData.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/ObjectTable.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/Joint.h"
#include "Runtime/Physics/KitConversions.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/Rigidbody.h"

namespace
{
// These bits are tested against both the status of trigger records and the events of collision
// records.
constexpr int kTouchFound = pkit::PairFlag::eNOTIFY_TOUCH_FOUND;
constexpr int kTouchPersists = pkit::PairFlag::eNOTIFY_TOUCH_PERSISTS;
constexpr int kTouchLost = pkit::PairFlag::eNOTIFY_TOUCH_LOST;
constexpr uint32_t kTriggerStayMessageBit = 0x200;

// The trigger's shape comes first, matching the key onTrigger builds and the check in
// SendTriggerStays.
TriggerPairKey KeyOf(const Collider& trigger, const Collider& other)
{
    return {trigger.GetShape(), other.GetShape()};
}

/// The GameObject messages for a collider go to: its body's, else its own.
GameObject& ReceiverOf(Collider& collider)
{
    Rigidbody* body = collider.GetRigidbody();
    return body ? body->GetGameObject() : collider.GetGameObject();
}

// Each side's message carries the other collider. With a on a child of body object P and b on its
// own body's object, three sends result: a's object, b's object, then P. The identity checks keep
// an object that is both the collider's own and its body's from being told twice.
void SendTriggerMessage(Collider& a, Collider& b, const MessageIdentifier& message)
{
    MessageData toA, toB;
    toA.SetData(&b, ClassID(Collider));
    toB.SetData(&a, ClassID(Collider));
    a.SendMessageToGameObject(message, toA);
    GameObject& bReceiver = ReceiverOf(b);
    bReceiver.SendMessageToComponents(message, toB);
    if (&bReceiver != &b.GetGameObject() && b.GetIsTrigger())
        b.SendMessageToGameObject(message, toB);
    if (Rigidbody* aBody = a.GetRigidbody(); aBody && &aBody->GetGameObject() != &a.GetGameObject())
        aBody->GetGameObject().SendMessageToComponents(message, toA);
}

// Asks the same objects SendTriggerMessage can reach, so a pair counts as soon as one possible
// receiver handles the message.
bool HandlesTriggerStay(Collider& a, Collider& b)
{
    for (GameObject* gameObject : {&a.GetGameObject(), &b.GetGameObject(), &ReceiverOf(b), &ReceiverOf(a)})
        if (gameObject->GetSupportedMessages() & kTriggerStayMessageBit)
            return true;
    return false;
}

bool Names(const TriggerPairEntry& entry, const Collider& collider)
{
    return entry.trigger == &collider || entry.other == &collider;
}

// Compares against the body the colliders report now, so a pair is found only while one of its
// colliders still belongs to that body.
bool NamesBody(const TriggerPairEntry& entry, const Rigidbody& body)
{
    return entry.trigger->GetRigidbody() == &body || entry.other->GetRigidbody() == &body;
}
} // namespace

// Only flags the entry and queues its key, so a loop over the table keeps valid iterators. Returns
// false for an unknown or already marked pair, which keeps one removal from being reported twice;
// taken is then left untouched.
bool TriggerPairTable::MarkRemoved(const TriggerPairKey& key, TriggerPairEntry* taken)
{
    auto it = entries.find(key);
    if (it == entries.end() || it->second.removed)
        return false;
    if (taken)
        *taken = it->second;
    it->second.removed = true;
    eraseList.push_back(key);
    return true;
}

// The flag is checked again because a pair may have been lost and found since it was queued: the
// new entry has removed set to false and survives, though its key is still in the list. A key
// queued twice is harmless, as the second lookup finds nothing.
void TriggerPairTable::EraseRemoved()
{
    for (const TriggerPairKey& key : eraseList)
        if (auto it = entries.find(key); it != entries.end() && it->second.removed)
            entries.erase(it);
    eraseList.clear();
}

// ---- the kit's callbacks: record only ----

void PhysicsManager::onTrigger(pkit::TriggerPair* pairs, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        const pkit::TriggerPair& pair = pairs[i];
        TriggerRecord record;
        record.status = pair.status;
        if (pair.flags & (pkit::TriggerPairFlag::eREMOVED_SHAPE_TRIGGER | pkit::TriggerPairFlag::eREMOVED_SHAPE_OTHER))
        {
            // With a shape removed, its userData is not read; the two pointers serve only as a
            // key, and the colliders come from the table entry.
            const TriggerPairKey key{pair.triggerShape, pair.otherShape};
            TriggerPairEntry taken;
            const bool inStay = m_TriggerStay.MarkRemoved(key, &taken);
            // Both calls must run, since a rearmed pair sits in both tables; joining them with a
            // short-circuit would leave the quiet copy live.
            const bool inQuiet = m_TriggerQuiet.MarkRemoved(key, &taken);
            // Neither table has a live entry, so there are no colliders to report and no record is
            // made.
            if (!inStay && !inQuiet)
                continue;
            record.trigger = taken.trigger;
            record.other = taken.other;
        }
        else
        {
            record.trigger = static_cast<Collider*>(pair.triggerShape->userData);
            record.other = static_cast<Collider*>(pair.otherShape->userData);
        }
        m_TriggerRecords.push_back(record);
    }
}

void PhysicsManager::onContact(const pkit::ContactPairHeader& header, const pkit::ContactPair* pairs, uint32_t count)
{
    if (count == 0 ||
        (header.flags & (pkit::ContactPairHeaderFlag::eDELETED_ACTOR_0 | pkit::ContactPairHeaderFlag::eDELETED_ACTOR_1)))
        return;
    // As the bodies met: after the step the solver has already parted them.
    const Vector3f relativeVelocity = FromKit(header.relativeVelocity);
    for (uint32_t i = 0; i < count; ++i)
    {
        const pkit::ContactPair& pair = pairs[i];
        if (pair.flags & (pkit::ContactPairFlag::eREMOVED_SHAPE_0 | pkit::ContactPairFlag::eREMOVED_SHAPE_1))
            continue;
        CollisionRecord& record = m_CollisionRecords.emplace_back();
        record.events = pair.events;
        for (int party = 0; party < 2; ++party)
        {
            record.bodies[party] = static_cast<Rigidbody*>(header.actors[party]->userData);
            record.colliders[party] = static_cast<Collider*>(pair.shapes[party]->userData);
        }
        record.relativeVelocity = relativeVelocity;
        // Points beyond the cap are left out of the contact list and of the summed impulse alike.
        const uint32_t points = std::min(pair.contactCount, CollisionRecord::kMaxContacts);
        // The record is already in the list, so a pair without points still gets its messages,
        // with no contacts.
        if (!pair.points || points == 0)
            continue;
        record.contacts.reserve(points);
        for (uint32_t p = 0; p < points; ++p)
        {
            const pkit::ContactPairPoint& point = pair.points[p];
            record.contacts.push_back({record.colliders[0], record.colliders[1], FromKit(point.position),
                                       FromKit(point.normal)});
            record.impulse += FromKit(point.impulse);
        }
    }
}

void PhysicsManager::onConstraintBreak(pkit::ConstraintInfo* constraints, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        // The instance ID is stored, not the pointer, so that SendJointBreaks can find out whether
        // the joint still exists.
        const auto* kitJoint = static_cast<const pkit::Joint*>(constraints[i].externalReference);
        const Joint* joint = kitJoint ? static_cast<const Joint*>(kitJoint->userData) : nullptr;
        if (joint && Object::IDToPointer(joint->GetInstanceID()))
            m_BrokenJoints.push_back(joint->GetInstanceID());
    }
}

// ---- the tables ----

template <class Predicate> void PhysicsManager::RearmTriggerStayWhere(Predicate picks)
{
    // Copies live quiet pairs to the stay table without asking HandlesTriggerStay again. The quiet
    // entry remains, which is why removals go through both tables.
    for (const auto& [key, entry] : m_TriggerQuiet.entries)
        if (!entry.removed && picks(entry))
            m_TriggerStay.entries[KeyOf(*entry.trigger, *entry.other)] = {false, entry.trigger, entry.other};
}

void PhysicsManager::RearmTriggerStayForRigidbody(const Rigidbody& body)
{
    RearmTriggerStayWhere([&](const TriggerPairEntry& entry) { return NamesBody(entry, body); });
}

void PhysicsManager::RearmTriggerStayForCollider(const Collider& collider)
{
    RearmTriggerStayWhere([&](const TriggerPairEntry& entry) { return Names(entry, collider); });
}

void PhysicsManager::RemoveTriggerPairsOfRigidbody(const Rigidbody& body)
{
    for (TriggerPairTable* table : {&m_TriggerStay, &m_TriggerQuiet})
        table->MarkRemovedWhere([&](const TriggerPairEntry& entry) { return NamesBody(entry, body); });
}

void PhysicsManager::RemoveTriggerPairsOfCollider(const Collider& collider)
{
    for (TriggerPairTable* table : {&m_TriggerStay, &m_TriggerQuiet})
        table->MarkRemovedWhere([&](const TriggerPairEntry& entry) { return Names(entry, collider); });
}

void PhysicsManager::EraseRemovedTriggerPairs()
{
    m_TriggerStay.EraseRemoved();
    m_TriggerQuiet.EraseRemoved();
}

// ---- dispatch ----

void PhysicsManager::ProcessReports()
{
    // The order matters: a pair found in this step gets its enter before its first stay, and a
    // lost pair is marked before the stays go out. Immediate destruction is forbidden while
    // handlers run, because the records and tables hold raw collider pointers.
    SetDestroyImmediateForbidden(true);
    ProcessTriggerRecords();
    SendTriggerStays();
    SendCollisionMessages();
    SendJointBreaks();
    SetDestroyImmediateForbidden(false);
}

void PhysicsManager::ProcessTriggerRecords()
{
    // Handlers may make new records only in a later step: the list is stable here.
    for (const TriggerRecord& record : m_TriggerRecords)
    {
        Collider& a = *record.trigger;
        Collider& b = *record.other;
        // A collider may have lost its shape since the callback; without both shapes there is no
        // key, and no message is sent.
        if (!a.GetShape() || !b.GetShape())
            continue;
        const TriggerPairKey key = KeyOf(a, b);
        if (record.status & kTouchLost)
        {
            m_TriggerStay.MarkRemoved(key);
            m_TriggerQuiet.MarkRemoved(key);
            SendTriggerMessage(a, b, kOnTriggerExit);
        }
        else if (record.status & kTouchFound)
        {
            // The table is chosen and filled before the enter message, so a handler that causes a
            // rearm or removal already finds the pair.
            TriggerPairTable& table = HandlesTriggerStay(a, b) ? m_TriggerStay : m_TriggerQuiet;
            table.entries[key] = {false, &a, &b};
            SendTriggerMessage(a, b, kOnTriggerEnter);
        }
    }
    m_TriggerRecords.clear();
}

void PhysicsManager::SendTriggerStays()
{
    for (auto& [key, entry] : m_TriggerStay.entries)
    {
        if (entry.removed)
            continue;
        const pkit::Shape* shapeA = entry.trigger->GetShape();
        const pkit::Shape* shapeB = entry.other->GetShape();
        // A collider whose shape was replaced no longer matches the key it was stored under. Such
        // a pair is dropped without an exit message, and only marked here because the loop is
        // still walking the table.
        if (shapeA && shapeB && shapeA == key.first && shapeB == key.second)
            SendTriggerMessage(*entry.trigger, *entry.other, kOnTriggerStay);
        else
        {
            entry.removed = true;
            m_TriggerStay.eraseList.push_back(key);
        }
    }
}

void PhysicsManager::SendCollisionMessages()
{
    // The array sets the sending order: for a record with both found and lost set, both parties
    // get the enter before either gets the exit.
    static const std::pair<int, const MessageIdentifier*> kEvents[] = {
        {kTouchFound, &kOnCollisionEnter}, {kTouchLost, &kOnCollisionExit}, {kTouchPersists, &kOnCollisionStay}};
    for (CollisionRecord& record : m_CollisionRecords)
        for (const auto& [bit, message] : kEvents)
        {
            if (!(record.events & bit))
                continue;
            for (uint8_t party = 0; party < 2; ++party)
            {
                // One record serves both parties, and this index tells the handler which side it
                // is on. The message holds only a pointer to the record, valid until the list is
                // cleared below.
                record.receiver = party;
                MessageData data;
                data.SetData(static_cast<const void*>(&record), kMessageParamCollision);
                if (Rigidbody* body = record.bodies[party])
                    body->SendMessageToGameObject(*message, data);
                else if (Collider* collider = record.colliders[party])
                    collider->SendMessageToGameObject(*message, data);
            }
        }
    m_CollisionRecords.clear();
}

void PhysicsManager::SendJointBreaks()
{
    for (const int instanceID : m_BrokenJoints)
    {
        auto* joint = dynamic_cast<Joint*>(Object::IDToPointer(instanceID));
        // On an inactive object the message is skipped, but the joint is still destroyed below.
        if (joint && joint->GetGameObjectPtr() && joint->GetGameObjectPtr()->IsActive())
        {
            Vector3f force, torque;
            joint->GetConstraintForce(force, torque);
            MessageData data;
            // Handlers get only the size of the force: (3, 4, 0) arrives as 5.
            data.SetData(Magnitude(force));
            joint->SendMessageToGameObject(kOnJointBreak, data);
        }
        // Looked up afresh, because the handlers that just ran may have led to the joint's
        // removal.
        joint = dynamic_cast<Joint*>(Object::IDToPointer(instanceID));
        if (joint && joint->GetGameObjectPtr())
        {
            // The ban is lifted for this one call and restored at once, so the next joint's
            // handlers run under it again.
            SetDestroyImmediateForbidden(false);
            DestroyObjectImmediate(joint);
            SetDestroyImmediateForbidden(true);
        }
    }
    m_BrokenJoints.clear();
}
