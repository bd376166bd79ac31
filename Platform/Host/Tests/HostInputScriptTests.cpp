/*
 * Checks how the lines of an input script become a list of events. A line holds a frame number, an
 * event word and that event's arguments, and the events come out in line order, so the tests read
 * them back by index. One event struct serves all kinds, and the kind decides which of its fields
 * carry meaning. After the valid texts, a table pairs bad lines with the message each must log,
 * and the last test covers files that cannot be loaded. The name passed to the parser is only what
 * its messages put before the line number.
 */
#include <gtest/gtest.h>

#include <string>

#include "Platform/Host/HostInputScript.h"
#include "Platform/Host/Tests/HostTestFolder.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
TEST(HostInputScript, ParsesEveryEventKind)
{
    // Comment lines and blank lines yield no event, so this text gives ten.
    const char* text =
        "# a comment\n"
        "0 t 7 began 10 20\n"
        "0 t 7 3 10.5 20 indirect   # trailing comment\n"
        "\n"
        "2 resign\n"
        "2 active\n"
        "3 background\n3 foreground\n3 memory\n"
        "4 orientation 3\n"
        "5 url https://example.org/a?b\n"
        "9 quit 2\n";
    std::vector<HostScriptEvent> events;
    ASSERT_TRUE(ParseHostInputScript(text, "s", events));
    // An ASSERT, because the lines below index into the vector.
    ASSERT_EQ(events.size(), 10u);
    EXPECT_EQ(events[0].kind, kHostScriptTouch);
    EXPECT_EQ(events[0].touchID, 7);
    EXPECT_EQ(events[0].phase, kHostTouchBegan);
    // The script gave this phase as the number 3: a phase may be a word or its number.
    EXPECT_EQ(events[1].phase, kHostTouchEnded);
    EXPECT_EQ(events[1].x, 10.5);
    EXPECT_EQ(events[1].type, kHostTouchIndirect);
    // Events 2 to 6, in the order of their lines; several events may share a frame.
    const HostScriptEventKind kinds[] = {kHostScriptResign, kHostScriptBecomeActive, kHostScriptBackground,
                                         kHostScriptForeground, kHostScriptMemoryWarning};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(events[2 + i].kind, kinds[i]);
    EXPECT_EQ(events[7].value, 3);
    EXPECT_EQ(events[8].text, "https://example.org/a?b");
    EXPECT_EQ(events[9].frame, 9u);
    EXPECT_EQ(events[9].value, 2);
}

TEST(HostInputScript, MotionAndControllerLines)
{
    const char* text = "1 accel 0.5 -1 0.25\n"
                       "2 controller 3 connect extended motion\n2 controller -4 connect gamepad\n"
                       "3 controller 3 press l2\n3 controller 3 release a\n"
                       "4 controller 3 stick right -1 0.5\n4 controller -4 dpad 1 0\n"
                       "5 controller 3 pause\n6 controller -4 disconnect\n";
    std::vector<HostScriptEvent> events;
    ASSERT_TRUE(ParseHostInputScript(text, "s", events));
    ASSERT_EQ(events.size(), 9u);
    EXPECT_EQ(events[0].kind, kHostScriptAccelerometer);
    // Exact comparison works because 0.5, -1 and 0.25 have exact binary forms.
    EXPECT_EQ(events[0].x, 0.5);
    EXPECT_EQ(events[0].y, -1);
    EXPECT_EQ(events[0].z, 0.25);
    // The controller events in script order. What element means depends on the action: for connect
    // 1 is extended and 0 gamepad, for a stick 1 is right, for press and release it is the button,
    // and for the rest it stays 0. IDs may be negative.
    const struct
    {
        int id, action, element;
        bool motion;
    } want[] = {{3, kHostControllerConnect, 1, true},  {-4, kHostControllerConnect, 0, false},
                {3, kHostControllerPress, kHostButtonL2, false}, {3, kHostControllerRelease, kHostButtonA, false},
                {3, kHostControllerStick, 1, false},   {-4, kHostControllerDpad, 0, false},
                {3, kHostControllerPause, 0, false},   {-4, kHostControllerDisconnect, 0, false}};
    for (size_t i = 0; i < 8; ++i)
    {
        // The accelerometer line is event 0, so the wanted entries are one behind the events.
        const HostScriptEvent& e = events[i + 1];
        EXPECT_EQ(e.kind, kHostScriptController) << i;
        EXPECT_EQ(e.value, want[i].id) << i;
        EXPECT_EQ(e.action, want[i].action) << i;
        EXPECT_EQ(e.element, want[i].element) << i;
        EXPECT_EQ(e.motion, want[i].motion) << i;
    }
    // Event 5 is the line "stick right -1 0.5".
    EXPECT_EQ(events[5].x, -1);
    EXPECT_EQ(events[5].y, 0.5);
}

// The text of a keyboard line is the rest of the line after one blank, spaces and all.
TEST(HostInputScript, KeyboardLinesKeepTheirText)
{
    // In the second line the first blank after the word text separates and the next one is typed;
    // the blank before the line end is typed too, but the carriage return is not. A # still starts
    // a comment, so the third line types "a" and a blank.
    const char* text = "3 keyboard text Orvex\n"
                       "3 keyboard text  two words \r\n"
                       "3 keyboard text a # not typed\n"
                       "4 keyboard done\n4 keyboard cancel\n4 keyboard return\n4 keyboard hide\n";
    std::vector<HostScriptEvent> events;
    ASSERT_TRUE(ParseHostInputScript(text, "s", events));
    ASSERT_EQ(events.size(), 7u);
    const int actions[] = {kHostKeyboardText, kHostKeyboardText, kHostKeyboardText, kHostKeyboardDone,
                           kHostKeyboardCancel, kHostKeyboardReturn, kHostKeyboardHide};
    for (size_t i = 0; i < events.size(); ++i)
    {
        EXPECT_EQ(events[i].kind, kHostScriptKeyboard) << i;
        EXPECT_EQ(events[i].value, actions[i]) << i;
    }
    EXPECT_EQ(events[0].text, "Orvex");
    EXPECT_EQ(events[1].text, " two words ");
    EXPECT_EQ(events[2].text, "a ");
}

TEST(HostInputScript, MovieLinesNameABundleFileAndTheCancelOption)
{
    std::vector<HostScriptEvent> events;
    ASSERT_TRUE(ParseHostInputScript("10 movie clip.ovideo\n12 movie Movies/intro.ovideo cancelOnTouch\n", "input.txt",
                                     events));
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].kind, kHostScriptMovie);
    EXPECT_EQ(events[0].frame, 10u);
    EXPECT_EQ(events[0].text, "clip.ovideo");
    // For a movie, value tells whether a touch cancels it: 0 without the option, 1 with
    // cancelOnTouch.
    EXPECT_EQ(events[0].value, 0);
    EXPECT_EQ(events[1].text, "Movies/intro.ovideo");
    EXPECT_EQ(events[1].value, 1);
}

TEST(HostInputScript, BadLinesNameTheirLineAndWhatIsWrong)
{
    // Each text is paired with a part of the message it must cause. Where the part starts with
    // input.txt:2, the fault is in the second line, so the count starts at 1. Numbers stand for
    // words only in some places: a touch phase may be 0, but a keyboard event or a controller
    // action given as 1 is refused. An overlong word is cut and ended with dots in the message, as
    // the case of 100 letters shows.
    const struct
    {
        // A std::string because one case builds its text from a repeated letter.
        std::string text;
        const char* says;
    } cases[] = {
        {"x t 1 began 1 1", "input.txt:1: the frame number is not a whole number"},
        {"1 t 1 began 1", "input.txt:1: a touch is: t ID PHASE X Y [TYPE]"},
        {"1 t one began 1 1", "input.txt:1: the touch ID 'one' is not a whole number"},
        {"1 t 1 lifted 1 1", "input.txt:1: the touch PHASE 'lifted' is not began, moved"},
        {"1 t 1 9 1 1", "the touch PHASE '9' is not"},
        {"1 t 1 0 nan 1", "input.txt:1: the touch X 'nan' is not a number of window points"},
        {"1 t 1 0 1 2e9", "the touch Y '2e9' is not"},
        {"1 t 1 0 1 1 finger", "input.txt:1: the touch TYPE 'finger' is not direct, indirect, stylus or 0 to 2"},
        {"1 t 1 0 1 1 " + std::string(100, 'f'), "TYPE 'ffffffffffffffffffffffffffffffffffffffff...' is not"},
        {"1 orientation 5", "an orientation is 1 to 4"},
        {"1 quit 256", "quit takes an exit code of 0 to 255"},
        {"1 resign now", "the event takes no arguments"},
        {"1 jump", "unknown event"},
        {"1 movie", "movie takes a file of the bundle and optionally cancelOnTouch"},
        {"1 movie clip.ovideo cancel", "movie takes a file of the bundle and optionally cancelOnTouch"},
        {"1 movie ../clip.ovideo", "the movie must be a file inside the bundle"},
        {"1 movie /tmp/clip.ovideo", "the movie must be a file inside the bundle"},
        {"2 resign\n1 active", "input.txt:2: frames must not go back"},
        {"1", "an event is missing"},
        {"1 keyboard", "a keyboard event is text TEXT, done, cancel, return or hide"},
        {"1 keyboard 1", "a keyboard event is text TEXT"},
        {"1 keyboard type x", "a keyboard event is text TEXT"},
        {"1 keyboard text", "keyboard text takes the text to type"},
        {"1 keyboard text   ", "keyboard text takes the text to type"},
        {"1 keyboard done now", "keyboard done takes no arguments"},
        {"1 accel 1 2", "accel takes X Y Z"},
        {"1 accel 1 2 2000", "the acceleration '2000' is not a number of g within 1000 of 0"},
        {"1 controller x connect extended", "a controller line is: controller I ACTION"},
        {"1 controller 1 plug", "the controller action 'plug' is not connect, press"},
        {"1 controller 1 1", "the controller action '1' is not"},
        {"1 controller 1 connect joystick", "connect takes extended or gamepad, then motion"},
        {"1 controller 1 connect gamepad tilt", "connect takes extended or gamepad, then motion"},
        {"1 controller 1 press z", "press and release take up, right, down"},
        {"1 controller 1 release", "press and release take up"},
        {"1 controller 1 stick middle 0 0", "stick takes left or right, then X and Y"},
        {"1 controller 1 stick left 0 1.5", "a stick's X and Y are numbers from -1 to 1"},
        {"1 controller 1 dpad 0", "dpad takes X and Y"},
        {"1 controller 1 pause now", "pause takes no arguments"},
    };
    for (const auto& c : cases)
    {
        // A new capture for each case, so a message from an earlier line cannot satisfy a later
        // check.
        LogCapture log;
        std::vector<HostScriptEvent> events;
        EXPECT_FALSE(ParseHostInputScript(c.text, "input.txt", events)) << c.text;
        EXPECT_TRUE(log.Contains(c.says)) << c.text << "\n" << ::testing::PrintToString(log.Get());
    }
}

// Gives the file tests a folder to write in, under a suite name apart from the plain tests above.
class HostInputScriptFile : public HostTestFolder
{
};

// Each file that cannot serve as a script says why.
TEST_F(HostInputScriptFile, RefusalsSayWhatIsWrong)
{
    // One byte over the limit: 1048576 + 1 is the 1048577 in the expected message.
    WriteFile("big.txt", std::string((1 << 20) + 1, '#'));
    // A newline and "1 quit" are 7 characters, so this file is exactly 1 MiB, the largest allowed.
    // Its only event sits in the last bytes with no newline after it, so finding that event shows
    // the file was read to its end.
    WriteFile("limit.txt", std::string((1 << 20) - 7, '#') + "\n1 quit");
    // Writing a file below it makes "folder" a directory, which exists but cannot be read as a
    // script.
    WriteFile("folder/x", "");
    const struct
    {
        const char* name;
        const char* says; ///< null: loads
    } cases[] = {
        {"big.txt", "is 1048577 bytes, over the limit of 1 MiB"},
        {"limit.txt", nullptr},
        {"folder", "is not a file"},
        {"absent.txt", "Cannot read the input script"},
    };
    for (const auto& c : cases)
    {
        LogCapture log;
        std::vector<HostScriptEvent> events;
        // Loading must succeed exactly for the entries without a message.
        EXPECT_EQ(LoadHostInputScript(Path(c.name).c_str(), events), c.says == nullptr) << c.name;
        if (c.says)
        {
            EXPECT_TRUE(log.Contains(c.says)) << c.name;
        }
        else
        {
            // The quit at the very end of limit.txt; quit is accepted without an exit code.
            EXPECT_EQ(events.size(), 1u);
        }
    }
}
} // namespace
