/*
 * Reports physics messages as log lines and changes nothing in the simulation. The collision
 * handlers share LogCollision and the trigger handlers share LogTrigger, each passing its own
 * message name, while a joint break formats its line itself. The component holds no fields, so
 * every line depends only on the message's argument.
 */
#include "samples/Scripts/ContactLogger.h"

#include <cstdio>
#include <string>

#include "Managed/OrvexEngine/Collision.h"
#include "Managed/OrvexEngine/GameObject.h"
#include "Managed/OrvexEngine/Object.h"
#include "Managed/OrvexEngine/Transform.h"
#include "samples/Scripts/SampleScriptLog.h"

namespace M = OrvexEngine;

namespace
{
// Its build outlives the level load the sample's loader makes.
void ContactLogger_Start(ContactLogger* self)
{
    // The call is made on the root's game object, not on this one, so that the whole hierarchy is
    // kept and not just the part carrying the logger.
    M::Transform* root = M::Transform_get_root(M::Component_get_transform(self));
    M::Object_DontDestroyOnLoad(M::Component_get_gameObject(root));
}

// Formats one line for enter, stay and exit alike. Only the contact at index 0 gives the normal,
// though the line prints the full count.
void LogCollision(const char* message, M::Collision* collision)
{
    const M::Vector3 velocity = M::Collision_get_relativeVelocity(collision);
    QuarnArray* contacts = M::Collision_get_contacts(collision);
    // Stays (0, 0, 0) when the contact array is empty, so a printed zero normal with "contacts 0"
    // means there was no contact to read.
    M::Vector3 normal{0, 0, 0};
    const int32_t count = quarn_array_length(contacts);
    if (count > 0)
        normal = static_cast<M::ContactPoint*>(quarn_array_element_address(contacts, sizeof(M::ContactPoint), 0))
                     ->m_Normal;
    char text[160];
    std::snprintf(text, sizeof text,
                  "ContactLogger: %s relative velocity (%.2f, %.2f, %.2f) contacts %d normal (%.2f, %.2f, %.2f)",
                  message, double(velocity.x), double(velocity.y), double(velocity.z), int(count), double(normal.x),
                  double(normal.y), double(normal.z));
    LogFromSampleScript(text);
}

// Triggers carry no contact data here, so the line names the other collider's game object instead.
void LogTrigger(const char* message, M::Collider* other)
{
    const std::string text = std::string("ContactLogger: ") + message + " " + GameObjectNameOf(other);
    LogFromSampleScript(text.c_str());
}

void ContactLogger_OnCollisionEnter(ContactLogger*, M::Collision* collision)
{
    LogCollision("OnCollisionEnter", collision);
}
void ContactLogger_OnCollisionStay(ContactLogger*, M::Collision* collision)
{
    LogCollision("OnCollisionStay", collision);
}
void ContactLogger_OnCollisionExit(ContactLogger*, M::Collision* collision)
{
    LogCollision("OnCollisionExit", collision);
}
void ContactLogger_OnTriggerEnter(ContactLogger*, M::Collider* other)
{
    LogTrigger("OnTriggerEnter", other);
}
void ContactLogger_OnTriggerExit(ContactLogger*, M::Collider* other)
{
    LogTrigger("OnTriggerExit", other);
}
void ContactLogger_OnJointBreak(ContactLogger*, float force)
{
    char text[80];
    std::snprintf(text, sizeof text, "ContactLogger: OnJointBreak %.1f", double(force));
    LogFromSampleScript(text);
}
} // namespace

// The method names must stay spelled like the engine messages, since the handlers are registered
// under these strings.
void DeclareContactLogger(QuarnImage* image)
{
    QuarnDeclareClass<ContactLogger>(image, "", "ContactLogger")
        .Parent(QuarnClassOf<OrvexEngine::MonoBehaviour>)
        .Method("Start", &ContactLogger_Start, kQuarnMethodPrivate)
        .Method("OnCollisionEnter", &ContactLogger_OnCollisionEnter, kQuarnMethodPrivate)
        .Method("OnCollisionStay", &ContactLogger_OnCollisionStay, kQuarnMethodPrivate)
        .Method("OnCollisionExit", &ContactLogger_OnCollisionExit, kQuarnMethodPrivate)
        .Method("OnTriggerEnter", &ContactLogger_OnTriggerEnter, kQuarnMethodPrivate)
        .Method("OnTriggerExit", &ContactLogger_OnTriggerExit, kQuarnMethodPrivate)
        .Method("OnJointBreak", &ContactLogger_OnJointBreak, kQuarnMethodPrivate);
}
