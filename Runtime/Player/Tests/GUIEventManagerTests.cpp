/*
 * Checks input events and the queue that carries them to the GUI. An event owns its command name,
 * so copies made by queueing, popping or assignment must stay valid on their own. The queue is
 * first in, first out, but can also be indexed, searched by display and have entries removed. Most
 * tests use a local queue; the last one uses the global one.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/Player/GUIEventManager.h"

namespace
{
InputEvent MakeEvent(int type, int display, float x = 0, const char* command = nullptr)
{
    InputEvent event;
    event.type = type;
    event.displayIndex = display;
    event.mousePositionX = x;
    event.SetCommandName(command);
    return event;
}
} // namespace

TEST(InputEventTest, FreshEventsAreIgnoredAndCopiesOwnTheirCommandName)
{
    InputEvent fresh;
    EXPECT_EQ(fresh.type, InputEvent::kIgnore);
    EXPECT_EQ(fresh.GetCommandName(), nullptr);
    fresh.InitIgnored(2);
    EXPECT_EQ(fresh.displayIndex, 2);

    InputEvent original = MakeEvent(InputEvent::kMouseDown, 0, 1, "Copy");
    InputEvent copy(original);
    ASSERT_NE(copy.GetCommandName(), nullptr);
    // The pointers must differ: with a shared string, destroying one event would leave the other
    // with a dangling name.
    EXPECT_NE(copy.GetCommandName(), original.GetCommandName());
    EXPECT_STREQ(copy.GetCommandName(), "Copy");
    InputEvent assigned = MakeEvent(InputEvent::kMouseUp, 1, 2, "Paste");
    assigned = original;
    EXPECT_STREQ(assigned.GetCommandName(), "Copy");
    EXPECT_EQ(assigned.type, InputEvent::kMouseDown);
    // Self-assignment must not free the name before copying it.
    assigned = assigned;
    EXPECT_STREQ(assigned.GetCommandName(), "Copy");
    // Assigning an event without a name has to drop the old name as well.
    assigned = fresh;
    EXPECT_EQ(assigned.GetCommandName(), nullptr);
}

TEST(GUIEventManagerTest, QueueOrderRemovalAndSearch)
{
    GUIEventManager queue;
    // Events of these two types carry nothing to handle, so the queue refuses them on entry.
    queue.QueueEvent(MakeEvent(InputEvent::kIgnore, 0));
    queue.QueueEvent(MakeEvent(InputEvent::kUsed, 0));
    EXPECT_EQ(queue.GetEventCount(), 0);

    InputEvent out = MakeEvent(InputEvent::kMouseMove, 5, 99);
    EXPECT_FALSE(queue.GetNextEvent(out));
    EXPECT_EQ(out.displayIndex, 5) << "left unchanged";

    queue.QueueEvent(MakeEvent(InputEvent::kMouseDown, 0, 1));
    queue.QueueEvent(MakeEvent(InputEvent::kMouseDrag, 1, 2));
    queue.QueueEvent(MakeEvent(InputEvent::kMouseUp, 0, 3));
    ASSERT_EQ(queue.GetEventCount(), 3);
    // Events 0 and 2 both belong to display 0; the later one wins.
    EXPECT_EQ(queue.FindLastEventOfDisplay(0), &queue.GetEvent(2));
    EXPECT_EQ(queue.FindLastEventOfDisplay(1), &queue.GetEvent(1));
    EXPECT_EQ(queue.FindLastEventOfDisplay(4), nullptr);

    // Later events move down one place, so the event with x = 2 is now at index 0. An index past
    // the end, such as 7 below, is ignored.
    queue.RemoveEvent(0);
    EXPECT_EQ(queue.GetEventCount(), 2);
    EXPECT_EQ(queue.GetEvent(0).mousePositionX, 2.0f);
    queue.RemoveEvent(7);
    EXPECT_EQ(queue.GetEventCount(), 2);

    ASSERT_TRUE(queue.GetNextEvent(out));
    EXPECT_EQ(out.type, InputEvent::kMouseDrag);
    ASSERT_TRUE(queue.GetNextEvent(out));
    EXPECT_EQ(out.type, InputEvent::kMouseUp);
    EXPECT_FALSE(queue.GetNextEvent(out));
}

TEST(GUIEventManagerTest, PoppedEventsOutliveTheQueue)
{
    // Starts with a name of its own, which the pop must replace. The queue is then destroyed with
    // one event still in it, and the popped name has to survive that.
    InputEvent out = MakeEvent(InputEvent::kMouseMove, 0, 0, "Old");
    {
        GUIEventManager queue;
        queue.QueueEvent(MakeEvent(InputEvent::kMouseDown, 0, 0, "SelectAll"));
        queue.QueueEvent(MakeEvent(InputEvent::kMouseUp, 0, 0, "Other"));
        ASSERT_TRUE(queue.GetNextEvent(out));
    }
    EXPECT_STREQ(out.GetCommandName(), "SelectAll");

    GUIEventManager queue;
    queue.QueueEvent(out);
    queue.Clear();
    EXPECT_EQ(queue.GetEventCount(), 0);
}

TEST(GUIEventManagerTest, TheGlobalQueueExistsAfterStartUp)
{
    GUIEventManager* queue = GetGUIEventManager();
    ASSERT_NE(queue, nullptr);
    queue->QueueEvent(MakeEvent(InputEvent::kMouseDown, 0));
    EXPECT_EQ(queue->GetEventCount(), 1);
    // The global queue outlives this test, so it is left empty for the others.
    queue->Clear();
}
