/*
 * Checks how messages get their indices, which classes have a handler for them and whether a sent
 * message reaches its object. Objects are produced by class ID and messages go to them directly or
 * through a game object's components; the tests then read counters on the receiver and callback
 * bits in the handler. Handler and identifier list are reached through global accessors, so tests
 * that change them register first, then initialize or resolve, and only then read.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/Tests/HierarchyTestFixtures.h"

static Object* Make(ClassIDType classID)
{
    // Instance ID 0 makes Produce pick a new run-time ID, which is negative and even.
    return Object::Produce(classID, 0, kMemBaseObject, kCreateObjectDefault);
}

TEST_F(HierarchyTest, MessageIndicesAreTheByteWiseRanksOfTheNames)
{
    const MessageHandler& handler = GetMessageHandler();
    EXPECT_EQ(GetMessageIdentifierList().size(), size_t(kBuiltinMessageCount));
    ASSERT_EQ(handler.GetMessageCount(), 70);
    EXPECT_EQ(kForceRecreateCollider.messageIndex, 0);
    EXPECT_EQ(kOnWillRenderObject.messageIndex, 69);
    // -1 marks an identifier without a rank, so the loop over the identifiers below must skip
    // negative indices before it asks for a name.
    EXPECT_EQ(kDestroyedComponentNotification.messageIndex, -1);
    // Strictly less also rules out duplicates: no name may hold two indices.
    for (int i = 1; i < handler.GetMessageCount(); ++i)
        EXPECT_LT(std::strcmp(handler.GetMessageName(i - 1), handler.GetMessageName(i)), 0);
    for (const MessageIdentifier* identifier : GetMessageIdentifierList())
    {
        if (identifier->messageIndex >= 0)
        {
            EXPECT_STREQ(handler.GetMessageName(identifier->messageIndex), identifier->messageName);
        }
    }
    EXPECT_EQ(handler.MessageNameToIndex("OnTransformChanged"), kTransformChanged.messageIndex);
}

TEST_F(HierarchyTest, DerivedClassInheritsTheNearestBaseHandler)
{
    Object* box = Make(65);
    MessageData data;
    SendMessageToObject(*box, kOnTriggerEnter, data);
    SendMessageToObject(*box, kOnTriggerExit, data); // handled by nobody: nothing happens
    EXPECT_EQ(static_cast<TestCollider*>(box)->m_Triggers, 1);
    EXPECT_TRUE(GetMessageHandler().HasMessageCallback(65, kOnTriggerEnter.messageIndex));
    EXPECT_FALSE(GetMessageHandler().HasMessageCallback(65, kOnTriggerExit.messageIndex));
    DeleteObject(box);
}

TEST_F(HierarchyTest, OneClassBitOfAMessageIsClearedAndSetAgain)
{
    Object* box = Make(65);
    MessageData data;
    MessageHandler& handler = GetMessageHandler();
    handler.SetMessageCallbackBit(65, kOnTriggerEnter.messageIndex, false);
    GameObject& gameObject = MakeGameObject("box");
    gameObject.AddComponentInternal(static_cast<Component*>(box));
    // Delivery through the game object obeys the bit of the component's own class. The message
    // sent while the bit is clear is dropped, not queued: the count goes from 0 to 1 after the
    // second send, not to 2.
    gameObject.SendMessageToComponents(kOnTriggerEnter, data);
    EXPECT_EQ(static_cast<TestCollider*>(box)->m_Triggers, 0) << "cleared: not delivered";
    EXPECT_TRUE(handler.HasMessageCallback(56, kOnTriggerEnter.messageIndex)) << "the base class keeps its bit";
    handler.SetMessageCallbackBit(65, kOnTriggerEnter.messageIndex, true);
    gameObject.SendMessageToComponents(kOnTriggerEnter, data);
    EXPECT_EQ(static_cast<TestCollider*>(box)->m_Triggers, 1);
    handler.SetMessageCallbackBit(100000, kOnTriggerEnter.messageIndex, true); // out of range: ignored
    handler.SetMessageCallbackBit(65, -1, true);
}

static void Ignore(Object*, int, MessageData&) {}

TEST_F(HierarchyTest, HandlerWithAnotherParameterTypeIsReportedAndNotDispatched)
{
    MessageHandler::Initialize();
    RegisterMessageHandler(65, kOnCollisionEnter, Ignore, 2);
    RegisterMessageHandler(65, kOnCollisionExit, Ignore, 0); // 0: no declared type, accepted
    LogRecorder log;
    // Parameter types are compared here and not at registration, so the recorder needs to be alive
    // only from this call on.
    GetMessageHandler().ResolveCallbacks();
    ASSERT_EQ(log.Get().size(), 1u);
    // The left number is the type given with the handler, the right one the type the message
    // declares.
    EXPECT_EQ(log.Get()[0], "The message: OnCollisionEnter in the class with classID: 65 uses a parameter type "
                            "that is different from the message's parameter type: 2 != 100004.");
    EXPECT_FALSE(GetMessageHandler().HasMessageCallback(65, kOnCollisionEnter.messageIndex));
    EXPECT_TRUE(GetMessageHandler().HasMessageCallback(65, kOnCollisionExit.messageIndex));
}

TEST_F(HierarchyTest, ScriptComponentsTakeOnlyScriptVisibleMessagesTheyAccept)
{
    auto* script = static_cast<TestScriptComponent*>(Make(114));
    const MessageHandler& handler = GetMessageHandler();
    EXPECT_TRUE(handler.HasMessageCallback(114, kOnApplicationPause.messageIndex));
    EXPECT_FALSE(handler.HasMessageCallback(114, kTransformChanged.messageIndex));
    // Two levels decide: the class has the callback bit, but the single object must accept the
    // message as well, and this one does so only once m_HasMethod is set.
    EXPECT_FALSE(handler.WillHandleMessage(script, 114, kOnApplicationPause.messageIndex));
    script->m_HasMethod = true;
    EXPECT_TRUE(handler.WillHandleMessage(script, 114, kOnApplicationPause.messageIndex));
    MessageData data;
    data.SetData(true);
    SendMessageToObject(*script, kOnApplicationPause, data);
    SendMessageToObject(*script, kTransformChanged, data);
    EXPECT_EQ(script->m_Received, std::vector<int>{kOnApplicationPause.messageIndex});
    DeleteObject(script);
}

TEST_F(HierarchyTest, ConflictingDefinitionsKeepTheFirst)
{
    MessageIdentifier otherParameter("OnLayersChanged", 100000, nullptr, 0);
    MessageIdentifier otherOptions("OnBecameVisible", 0, nullptr, 0);
    RegisterMessageIdentifier(otherParameter);
    RegisterMessageIdentifier(otherOptions);
    LogRecorder log;
    MessageHandler::Initialize();
    // The identifier list holds pointers and these two identifiers live on the stack, so they
    // leave the list before the ASSERT below, which can end the test early.
    UnregisterMessageIdentifier(otherParameter);
    UnregisterMessageIdentifier(otherOptions);
    ASSERT_EQ(log.Get().size(), 2u);
    EXPECT_EQ(log.Get()[0], "There are conflicting definitions of the message: OnLayersChanged. The parameter of "
                            "one message has to be the same across all definitions of that message.");
    EXPECT_EQ(log.Get()[1], "There are conflicting options of the message: OnBecameVisible");
    // A second definition shares the index of the first, so the count stays at 70 and the
    // parameter type stays 0 instead of becoming 100000.
    EXPECT_EQ(GetMessageHandler().GetMessageCount(), 70);
    EXPECT_EQ(GetMessageHandler().GetMessageParameterType(kLayersChanged.messageIndex), 0);
}
