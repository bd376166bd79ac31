/*
 * Follows messages addressed to GameObjects by path, from the queue through argument conversion to
 * the call on the scripts. A fake bridge replaces the managed runtime: it turns numbers, strings
 * and arrays into printable nodes and logs each call as text in s_Calls. Tests queue entries,
 * drain them with DeliverQueuedMessages and compare that log and the console output. The queue and
 * the bridge are global, so TearDown empties the one and detaches the other.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <thread>

#include "Runtime/Core/Tests/CapturedConsole.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/SendMessageQueue.h"
#include "Runtime/Objects/Tests/ComponentRuleFixtures.h"

using namespace std::string_literals;

namespace
{
// Managed values of the stand-in: a tree of printable nodes.
struct FakeValue
{
    std::string text;
    std::vector<FakeValue*> elements;
    bool isArray = false;
};

// Owns the nodes; arrays and the code under test hold raw pointers to them. Each node is allocated
// on its own, so its address stays valid while the vector grows.
std::vector<std::unique_ptr<FakeValue>> s_Values;
std::vector<std::string> s_Calls; ///< "<GameObject>.<method>(<value>)"
std::vector<std::string> s_Receivers; ///< GameObject names whose scripts have every method
// Runs inside a script call, after the call has been logged. The tests' callbacks reset it first,
// so that each fires only once.
void (*s_DuringCall)() = nullptr;

FakeValue* NewValue(std::string text)
{
    s_Values.push_back(std::make_unique<FakeValue>());
    s_Values.back()->text = std::move(text);
    return s_Values.back().get();
}

// A null pointer prints as "null", whether it is a whole argument or an array slot.
std::string Print(const FakeValue* v)
{
    if (!v)
        return "null";
    if (!v->isArray)
        return v->text;
    std::string s = "[";
    for (size_t i = 0; i < v->elements.size(); ++i)
        s += (i ? "," : "") + Print(v->elements[i]);
    return s + "]";
}

const SendMessageScriptingHooks kFakeBridge = [] {
    SendMessageScriptingHooks h;
    h.boxInt32 = [](int32_t v) -> void* { return NewValue("int:" + std::to_string(v)); };
    h.boxSingle = [](float v) -> void* { return NewValue("float:" + std::to_string(v)); };
    // The length is passed along, so a zero character inside the text does not cut it short.
    h.newString = [](const char* s, size_t n) -> void* { return NewValue("str:" + std::string(s, n)); };
    h.newObjectArray = [](size_t count) -> void* {
        FakeValue* v = NewValue("");
        v->isArray = true;
        v->elements.resize(count, nullptr);
        return v;
    };
    h.setArrayElement = [](void* a, size_t i, void* e) { static_cast<FakeValue*>(a)->elements[i] = static_cast<FakeValue*>(e); };
    h.invokeMethodOnScripts = [](GameObject& go, const char* method, void* value) {
        s_Calls.push_back(std::string(go.GetName()) + "." + method + "(" + Print(static_cast<FakeValue*>(value)) + ")");
        if (s_DuringCall)
            s_DuringCall();
        // The result tells the queue whether a script had the method; false leads to the "does not
        // have receiver" line. The call is logged in either case.
        return std::find(s_Receivers.begin(), s_Receivers.end(), go.GetName()) != s_Receivers.end();
    };
    return h;
}();

class SendMessageQueueTest : public ComponentRuleTest
{
protected:
    void SetUp() override
    {
        ComponentRuleTest::SetUp();
        SetSendMessageScriptingHooks(&kFakeBridge);
        s_Values.clear();
        s_Calls.clear();
        s_Receivers.clear();
        s_DuringCall = nullptr;
    }
    void TearDown() override
    {
        // A test may end with entries undelivered, and the next one would then deliver them.
        GetSendMessageQueue().entries.clear();
        SetSendMessageScriptingHooks(nullptr);
        ComponentRuleTest::TearDown();
    }
    static MessageArgument Int(int v)
    {
        MessageArgument a;
        a.kind = MessageArgument::kInteger;
        a.integer = v;
        return a;
    }
};

TEST_F(SendMessageQueueTest, DeliversByPathWithConvertedArguments)
{
    GameObject& root = Make("Menu");
    GameObject& button = Make("Button");
    button.GetTransform().SetParent(&root.GetTransform());
    s_Receivers = {"Button", "Menu"};

    MessageArgument text;
    text.kind = MessageArgument::kString;
    // The 8 counts the zero in the middle: two letters, the zero and five letters.
    text.string = EngineString("hi\0there", 8);
    MessageArgument real;
    real.kind = MessageArgument::kFloat;
    real.real = 0.5f;
    MessageArgument list;
    list.kind = MessageArgument::kArray;
    // An argument left at its defaults is delivered as null.
    list.elements = {Int(1), text, MessageArgument()};
    QueueSendMessage("Menu/Button", "OnClick", Int(7));
    QueueSendMessage("/Menu", "Show", real);
    QueueSendMessage("Menu", "Fill", list);

    CapturedConsole console;
    DeliverQueuedMessages(GetSendMessageQueue());
    // The s suffix keeps the text after the embedded zero; as a plain literal the expected string
    // would end at "hi".
    EXPECT_EQ(s_Calls, (std::vector<std::string>{"Button.OnClick(int:7)", "Menu.Show(float:0.500000)",
                                                 "Menu.Fill([int:1,str:hi\0there,null])"s}));
    EXPECT_EQ(console.GetText(), "");
    EXPECT_TRUE(GetSendMessageQueue().entries.empty());
}

TEST_F(SendMessageQueueTest, FailuresArePrinted)
{
    GameObject& root = Make("Menu");
    GameObject& hidden = Make("Hidden");
    hidden.SetActive(false);
    GameObject& child = Make("Child");
    child.GetTransform().SetParent(&root.GetTransform());
    // Menu is found, but s_Receivers is empty in this test, so no script accepts the call.
    QueueSendMessage("Menu", "Nobody", MessageArgument());
    QueueSendMessage("Hidden", "Show", MessageArgument());
    QueueSendMessage("/Child", "Show", MessageArgument()); // not a root
    // A null path is reported as an empty name, hence the two spaces in the last expected line.
    QueueSendMessage(nullptr, "Show", MessageArgument());

    CapturedConsole console;
    DeliverQueuedMessages(GetSendMessageQueue());
    EXPECT_EQ(console.GetText(), "SendMessage: object Menu does not have receiver for function Nobody!\n"
                                 "SendMessage: object Hidden not found!\n"
                                 "SendMessage: object /Child not found!\n"
                                 "SendMessage: object  not found!\n");
    // Failed entries are dropped, not kept for another try.
    EXPECT_TRUE(GetSendMessageQueue().entries.empty());
}

TEST_F(SendMessageQueueTest, NestingDeeperThanTenLevelsIsCutOff)
{
    MessageArgument nested = Int(1);
    // Each round wraps the value so far in one more array, so the integer ends up inside eleven.
    for (int level = 0; level < 11; ++level)
    {
        MessageArgument outer;
        outer.kind = MessageArgument::kArray;
        outer.elements = {nested};
        nested = outer;
    }
    // Eleven arrays around an integer: the eleventh level arrives as null.
    EXPECT_EQ(Print(static_cast<FakeValue*>(ConvertMessageArgument(nested))), "[[[[[[[[[[null]]]]]]]]]]");
    // The counter is back at rest: a flat value converts again.
    EXPECT_EQ(Print(static_cast<FakeValue*>(ConvertMessageArgument(Int(3)))), "int:3");
}

TEST_F(SendMessageQueueTest, EntriesAppendedDuringDeliveryArriveInTheSameDrain)
{
    Make("Target");
    s_Receivers = {"Target"};
    s_DuringCall = [] {
        // Without this reset each delivery would queue another message, and the drain would not
        // end.
        s_DuringCall = nullptr;
        QueueSendMessage("Target", "Second", MessageArgument());
    };
    QueueSendMessage("Target", "First", MessageArgument());
    DeliverQueuedMessages(GetSendMessageQueue());
    EXPECT_EQ(s_Calls, (std::vector<std::string>{"Target.First(null)", "Target.Second(null)"}));
}

TEST_F(SendMessageQueueTest, AnEscapingExceptionReleasesTheLockAndKeepsUndeliveredEntries)
{
    Make("Target");
    s_Receivers = {"Target"};
    s_DuringCall = [] {
        s_DuringCall = nullptr;
        throw std::runtime_error("script failure");
    };
    MessageArgument list;
    list.kind = MessageArgument::kArray;
    list.elements = {Int(1)};
    QueueSendMessage("Target", "Boom", list);
    QueueSendMessage("Target", "Later", MessageArgument());
    // The exception reaches the caller. The entry whose call threw is already out of the queue, so
    // Boom is not sent twice, while Later stays.
    EXPECT_THROW(DeliverQueuedMessages(GetSendMessageQueue()), std::runtime_error);

    // Another thread can take the lock now.
    bool locked = false;
    // Tried from a second thread because a re-entrant lock still held by this one would let its
    // own TryLock succeed.
    std::thread other([&] {
        locked = GetSendMessageQueue().lock.TryLock();
        if (locked)
            GetSendMessageQueue().lock.Unlock();
    });
    // The join comes before locked is read, so the two threads do not race on it.
    other.join();
    EXPECT_TRUE(locked);
    ASSERT_EQ(GetSendMessageQueue().entries.size(), 1u);
    EXPECT_EQ(GetSendMessageQueue().entries[0].methodName, "Later");

    // The queue still works after the exception: a second drain delivers what was left.
    DeliverQueuedMessages(GetSendMessageQueue());
    EXPECT_EQ(s_Calls.back(), "Target.Later(null)");
    EXPECT_EQ(Print(static_cast<FakeValue*>(ConvertMessageArgument(list))), "[int:1]"); // nesting back at 0
}

TEST_F(SendMessageQueueTest, EmptyQueueDoesNothing)
{
    CapturedConsole console;
    DeliverQueuedMessages(GetSendMessageQueue());
    EXPECT_TRUE(s_Calls.empty());
    EXPECT_EQ(console.GetText(), "");
}
} // namespace
