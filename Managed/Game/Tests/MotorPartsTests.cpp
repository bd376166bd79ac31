// The motor parts over real Bullet: what each command handler writes, when it reaches the
// joint, the direction rules, parts on rotors, lost mounts and missing rotors.
#include <cmath>

#include "Managed/Game/Build/MotorParts.h"
#include "Managed/Game/GameLiterals.h"
#include "Managed/Game/Tests/PartsWorld.h"
#include "Platform/Quarn/QuarnApi.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Physics/HingeJoint.h"

namespace
{
namespace L = GameLiterals;

// The helpers here cross between a managed part script and the native engine object behind it. A
// test changes or reads the script's fields, then checks the native joint or object IDs to see
// what really reached the engine.
class MotorParts : public PartsWorldTest
{
protected:
    // Looks for the exact class, so the result is null when the object has no hinge. The last test
    // relies on that null to show that a joint is gone; the other callers dereference the result
    // straight away and need a rotor that has been rigged.
    static ::HingeJoint* NativeHinge(GameObject& object)
    {
        return static_cast<::HingeJoint*>(object.FindComponentOfExactClass(ClassID(HingeJoint)));
    }
    // Copies the converted text into a std::string before freeing the buffer, so the caller owns
    // nothing. A null buffer reads as an empty string.
    static std::string Text(QuarnString* text)
    {
        char* utf8 = quarn_string_to_utf8(text);
        std::string s = utf8 ? utf8 : "";
        quarn_free(utf8);
        return s;
    }
    // Needs a component whose cached native pointer is still set: neither pointer is checked. Ask
    // for a rotor body only once its part has rigged.
    static GameObject& Native(OrvexEngine::Component* component)
    {
        return *static_cast<Component*>(component->m_CachedPtr.value)->GetGameObjectPtr();
    }
};

// Every class, facing and variant against every command, pressed and released: the motor
// value the handler stores, the force kept (hinges) or set (the wheel), and the joint seeing
// it only after the next frame's ApplyMotor.
TEST_F(MotorParts, CommandsWriteTheMotorTable)
{
    GameObject& root = MakeRoot();
    Transform& top = root.GetTransform();
    // The position in this table is the part's identity: made[] runs parallel to it and Row::part
    // indexes it. A part inserted in the middle therefore shifts the index of each later part and
    // the rows must follow.
    struct Part
    {
        const char* name;
        const char* script;
        float yaw, pitch;
        bool steering;
        const char* direction; ///< the keyword rigging must set; null: none
    } parts[] = {
        {"HingeLeft", "HingeMotorPart", -90, 0, false, L::kDirectionLeft},
        {"HingeRight", "HingeMotorPart", 90, 0, false, L::kDirectionRight},
        {"HingeForward", "HingeMotorPart", 0, 0, false, L::kDirectionForward},
        {"HingeBack", "HingeMotorPart", 180, 0, false, L::kDirectionBack},
        {"HingeTilted", "HingeMotorPart", 45, 0, false, L::kDirectionLeft},
        {"SteerBack", "HingeMotorPart", 180, 0, true, L::kDirectionBack},
        {"SteerRight", "HingeMotorPart", 90, 0, true, L::kDirectionRight},
        {"Basic", "BasicHingeMotorPart", 0, 0, false, nullptr},
        {"Double", "DoubleHingeMotorPart", 0, 0, false, nullptr},
        {"WheelPlusX", "WheelMotorPart", 90, 0, false, L::kDirectionLeft},
        {"WheelMinusX", "WheelMotorPart", -90, 0, false, L::kDirectionForward},
        {"WheelPlusZ", "WheelMotorPart", 0, 0, false, L::kDirectionForward},
        {"WheelMinusZ", "WheelMotorPart", 180, 0, false, L::kDirectionLeft},
        {"WheelDiagonal", "WheelMotorPart", 45, 0, false, L::kDirectionForward}, // +x then +z: the later wins
        {"WheelUp", "WheelMotorPart", 0, -90, false, L::kDirectionWheel},
    };
    constexpr int kParts = sizeof(parts) / sizeof(parts[0]);
    GameObject* made[kParts];
    for (int i = 0; i < kParts; ++i)
    {
        const bool isDouble = std::string(parts[i].script) == "DoubleHingeMotorPart";
        // The double hinge needs a stator and two rotors, the other scripts one rotor. Parts stand
        // 2 units apart along x, so part 3 sits at x = 6.
        made[i] = &MakePart(parts[i].name, top, parts[i].script, parts[i].yaw, parts[i].pitch,
                            isDouble ? std::initializer_list<const char*>{L::kNameStator, L::kNameRotorA, L::kNameRotorB}
                                     : std::initializer_list<const char*>{L::kNameStator, L::kNameRotor},
                            Vector3f(float(i) * 2.0f, 0, 0));
        // The variant and the wheel speed are set before the first frame and StartRun, so rigging
        // already finds them. The speed of 400 is where the 400 and -400 in the wheel rows come
        // from.
        if (std::string(parts[i].script) == "HingeMotorPart")
            ScriptOf<Game::HingeMotorPart>(*made[i], "HingeMotorPart")->steeringVariant = parts[i].steering;
        if (std::string(parts[i].script) == "WheelMotorPart")
            ScriptOf<Game::WheelMotorPart>(*made[i], "WheelMotorPart")->speed = 400;
    }
    Frame();
    StartRun(root);
    for (int i = 0; i < kParts; ++i)
    {
        const std::string script = parts[i].script;
        // Just the hinge and wheel scripts are checked for a direction. The basic and double
        // hinges have a null keyword in the table, and comparing a std::string with a null pointer
        // is undefined, so they must stay out of these branches.
        if (script == "HingeMotorPart")
        {
            auto* part = ScriptOf<Game::HingeMotorPart>(*made[i], script.c_str());
            EXPECT_TRUE(part->rigged) << parts[i].name;
            EXPECT_EQ(Text(part->direction), parts[i].direction) << parts[i].name;
        }
        if (script == "WheelMotorPart")
        {
            auto* part = ScriptOf<Game::WheelMotorPart>(*made[i], script.c_str());
            EXPECT_TRUE(part->rigged) << parts[i].name;
            EXPECT_EQ(Text(part->direction), parts[i].direction) << parts[i].name;
        }
    }

    // The pressed value of each part under each command; a released command writes 0 and
    // the force of the row's release. 'x' columns: no handler, nothing changes.
    constexpr float N = NAN;
    // One row describes one motor, not one part. The double hinge takes two rows, both with part
    // 8, so from there on row numbers run one ahead of part numbers: row 10 is part 9, WheelPlusX.
    struct Row
    {
        int part;
        char motor; ///< 'A' or 'B' for the double hinge
        // Indexed by command number less one: for HingeLeft, index 2 holds 50, so Command3 pressed
        // must store 50, and index 3 holds -50 for Command4.
        float pressed[8];
        // Hinges keep 20000 when released, so they hold against the load. Wheels drop from 100 to
        // 0.
        float pressedForce, releasedForce;
    } rows[] = {
        {0, 0, {N, N, 50, -50, N, N, N, N}, 20000, 20000},
        {1, 0, {N, N, 50, -50, N, N, N, N}, 20000, 20000},
        {2, 0, {N, N, 50, -50, N, N, N, N}, 20000, 20000},
        {3, 0, {N, N, -50, 50, N, N, N, N}, 20000, 20000},
        {4, 0, {N, N, 50, -50, N, N, N, N}, 20000, 20000},
        {5, 0, {N, N, N, N, -50, 50, N, N}, 20000, 20000},
        {6, 0, {N, N, N, N, 50, -50, N, N}, 20000, 20000},
        {7, 0, {-50, 50, N, N, N, N, N, N}, 20000, 20000},
        {8, 'A', {N, N, N, N, 50, -50, N, N}, 20000, 20000},
        {8, 'B', {-50, 50, N, N, N, N, N, N}, 20000, 20000},
        {9, 0, {N, 0, 400, -400, N, N, N, N}, 100, 0},
        {10, 0, {N, 0, -400, 400, N, N, N, N}, 100, 0},
        {11, 0, {N, 0, -400, 400, N, N, N, N}, 100, 0},
        {12, 0, {N, 0, 400, -400, N, N, N, N}, 100, 0},
        {13, 0, {N, 0, -400, 400, N, N, N, N}, 100, 0},
        {14, 0, {N, 0, 400, 400, N, N, N, N}, 100, 0},
    };
    // Reads the motor value held by the script, which a command handler changes at once. A script
    // name not matched above falls through to the double hinge, so a new script in the table needs
    // its own branch here and in the joint lookup below.
    auto stored = [&](const Row& row) -> OrvexEngine::JointMotor {
        const std::string script = parts[row.part].script;
        if (script == "HingeMotorPart")
            return ScriptOf<Game::HingeMotorPart>(*made[row.part], script.c_str())->motor;
        if (script == "BasicHingeMotorPart")
            return ScriptOf<Game::BasicHingeMotorPart>(*made[row.part], script.c_str())->motor;
        if (script == "WheelMotorPart")
            return ScriptOf<Game::WheelMotorPart>(*made[row.part], script.c_str())->motor;
        auto* part = ScriptOf<Game::DoubleHingeMotorPart>(*made[row.part], script.c_str());
        return row.motor == 'A' ? part->motorA : part->motorB;
    };
    // Reads the motor from the native hinge, which sits on the rotor's body and not on the part
    // object itself.
    auto joint = [&](const Row& row) -> ::JointMotor {
        const std::string script = parts[row.part].script;
        if (script == "DoubleHingeMotorPart")
        {
            auto* part = ScriptOf<Game::DoubleHingeMotorPart>(*made[row.part], script.c_str());
            return NativeHinge(Native(row.motor == 'A' ? part->rotorBodyA : part->rotorBodyB))->GetMotor();
        }
        OrvexEngine::Rigidbody* body = script == "HingeMotorPart"
                                           ? ScriptOf<Game::HingeMotorPart>(*made[row.part], script.c_str())->rotorBody
                                       : script == "BasicHingeMotorPart"
                                           ? ScriptOf<Game::BasicHingeMotorPart>(*made[row.part], script.c_str())->rotorBody
                                           : ScriptOf<Game::WheelMotorPart>(*made[row.part], script.c_str())->rotorBody;
        return NativeHinge(Native(body))->GetMotor();
    };
    for (int command = 0; command < 8; ++command)
    {
        const std::string message = "Command" + std::to_string(command + 1);
        for (bool pressed : {true, false})
        {
            // Joint speeds are taken before the broadcast so the check below can tell the
            // handler's write from ApplyMotor's. For HingeLeft and Command3 pressed, the script
            // holds 50 while the joint still reads 0; after the frame both read 50. On release the
            // script holds 0 while the joint keeps 50 until the next frame.
            float before[sizeof(rows) / sizeof(rows[0])];
            for (size_t r = 0; r < sizeof(rows) / sizeof(rows[0]); ++r)
                before[r] = joint(rows[r]).targetVelocity;
            Broadcast(root, message.c_str(), pressed);
            for (size_t r = 0; r < sizeof(rows) / sizeof(rows[0]); ++r)
            {
                const Row& row = rows[r];
                const std::string what = std::string(parts[row.part].name) + (row.motor ? std::string(1, row.motor) : "") +
                                         " " + message + (pressed ? " pressed" : " released");
                // NaN marks a missing handler and has to survive into the release case; turning it
                // into 0 would make the test expect a release force from a motor that never heard
                // the command.
                const float want = pressed ? row.pressed[command] : (std::isnan(row.pressed[command]) ? NAN : 0.0f);
                const OrvexEngine::JointMotor motor = stored(row);
                // NaN never compares equal, not even to itself, so these cases need their own
                // branch. Expecting 0 works because each command is released before the next one
                // is pressed.
                if (std::isnan(want))
                {
                    EXPECT_EQ(motor.targetVelocity, 0.0f) << what << ": no handler, nothing held";
                    continue;
                }
                EXPECT_EQ(motor.targetVelocity, want) << what;
                // The wheel's third handler leaves the force as it was: 0 after the releases.
                const bool wheelStop = command == 1 && row.pressedForce == 100;
                EXPECT_EQ(motor.force, wheelStop ? 0.0f : (pressed ? row.pressedForce : row.releasedForce)) << what;
                EXPECT_EQ(joint(row).targetVelocity, before[r]) << what << ": not before ApplyMotor";
            }
            Frame();
            // This pass covers the rows without a handler too, so a joint that moved on a command
            // its part ignores would also be caught.
            for (const Row& row : rows)
            {
                EXPECT_EQ(joint(row).targetVelocity, stored(row).targetVelocity) << parts[row.part].name << " " << message;
                EXPECT_EQ(joint(row).force, stored(row).force) << parts[row.part].name << " " << message;
            }
        }
    }
}

// A motor on another motor's rotor rigs through the rotor's re-broadcast, joins the rotor's
// body, and a recorder on the upper rotor hears the lower part's relays before anything else.
TEST_F(MotorParts, MotorOnARotorJoinsThatRotorAndHearsTheRelays)
{
    GameObject& root = MakeRoot();
    GameObject& lower = MakePart("Lower", root.GetTransform(), "HingeMotorPart", 0, 0, {L::kNameStator, L::kNameRotor});
    Transform& lowerRotor = Child(lower, L::kNameRotor);
    // Parented to the lower part's rotor and not to the root, so a root broadcast has to pass
    // through the lower part to reach it.
    GameObject& upper = MakePart("Upper", lowerRotor, "HingeMotorPart", 90, 0, {L::kNameStator, L::kNameRotor},
                                 Vector3f(0, 1, 0));
    // The recorder sits on the lower rotor, where the lower part's relays arrive.
    AddScript(lowerRotor.GetGameObject(), "CommandRecorder", true);
    Frame();
    StartRun(root);
    auto* lowerPart = ScriptOf<Game::HingeMotorPart>(lower, "HingeMotorPart");
    auto* upperPart = ScriptOf<Game::HingeMotorPart>(upper, "HingeMotorPart");
    // These stop the test on failure, since the lines below dereference the rotor bodies.
    ASSERT_TRUE(lowerPart->rigged);
    ASSERT_TRUE(upperPart->rigged);
    EXPECT_EQ(upperPart->mountBody, lowerPart->rotorBody) << "the mount is the lower rotor's body";
    // The joint is checked natively as well, by instance ID, because the script's mountBody alone
    // would not show what the hinge is connected to.
    EXPECT_EQ(NativeHinge(Native(upperPart->rotorBody))->GetConnectedBody().GetInstanceID(),
              static_cast<Object*>(lowerPart->rotorBody->m_CachedPtr.value)->GetInstanceID());
    EXPECT_EQ(ScriptOf<Game::HingeMotorPart>(upper, "HingeMotorPart")->mountParent,
              Wrap(&lowerRotor)) << "its parent at rig time";

    // Drops whatever was recorded during rigging, so that the exact list below holds the four
    // relays and nothing else.
    ReceiverCalls().clear();
    // Odd commands are sent pressed and even ones released, so the expected list also proves that
    // the flag is passed on unchanged.
    for (int i = 1; i <= 4; ++i)
        Broadcast(root, ("Command" + std::to_string(i)).c_str(), i % 2 == 1);
    // The lower rotor hears each relay once (the upper part relays into its own rotor).
    EXPECT_EQ(ReceiverCalls(), (std::vector<std::string>{"RelayCommand1 true", "RelayCommand2 false",
                                                         "RelayCommand3 true", "RelayCommand4 false"}));
}

// Destroying what a part was mounted on removes the part and its joint in the next frame;
// a part missing its rotor stays inert with the engine's null-reference error, and the other
// parts still rig.
TEST_F(MotorParts, LostMountRemovesThePartAndAMissingRotorLeavesItInert)
{
    GameObject& root = MakeRoot();
    GameObject& block = MakeGameObject("Block", Vector3f(0, 0, 0), &root.GetTransform());
    // Has a stator but no rotor, which is the failing case. The wheel below has a rotor but no
    // stator and must still rig.
    GameObject& broken = MakePart("Broken", root.GetTransform(), "BasicHingeMotorPart", 0, 0, {L::kNameStator});
    GameObject& mounted = MakePart("Mounted", block.GetTransform(), "HingeMotorPart", 0, 0, {L::kNameStator, L::kNameRotor});
    GameObject& wheel = MakePart("Wheel", root.GetTransform(), "WheelMotorPart", 90, 0, {L::kNameRotor});
    Frame();
    // Empties the log so the error searched for below can only come from the start of the run.
    TakeLog();
    StartRun(root);
    bool nullReference = false;
    for (const GameLoggedMessage& entry : TakeLog())
        nullReference |= entry.message.find("Object reference not set to an instance of an object.") != std::string::npos;
    EXPECT_TRUE(nullReference);
    EXPECT_FALSE(ScriptOf<Game::BasicHingeMotorPart>(broken, "BasicHingeMotorPart")->rigged);
    auto* part = ScriptOf<Game::HingeMotorPart>(mounted, "HingeMotorPart");
    EXPECT_TRUE(part->rigged);
    EXPECT_TRUE(ScriptOf<Game::WheelMotorPart>(wheel, "WheelMotorPart")->rigged);
    // Command1 is one the basic hinge handles, so this sends it to a part that never rigged and
    // checks that the part is still there afterwards.
    Broadcast(root, "Command1", true);
    Frame();
    EXPECT_EQ(Object::IDToPointer(broken.GetInstanceID()), &broken) << "inert, not removed";

    // IDs are taken while the objects live. After destruction a pointer may dangle, but looking up
    // an ID simply gives null.
    const int partID = mounted.GetInstanceID();
    // This reference is used again after the part has gone, so the test also depends on the rotor
    // object outliving its part.
    GameObject& rotor = Native(part->rotorBody);
    const int hingeID = NativeHinge(rotor)->GetInstanceID();
    // The part was created as a child of the block, so it survives this line only because the run
    // start moved it elsewhere.
    DestroyObjectImmediate(&block);
    EXPECT_NE(Object::IDToPointer(partID), nullptr) << "the part was moved under the root";
    Frame();
    Frame();
    EXPECT_EQ(Object::IDToPointer(partID), nullptr);
    EXPECT_EQ(Object::IDToPointer(hingeID), nullptr);
    EXPECT_EQ(NativeHinge(rotor), nullptr) << "the rotor no longer lists the destroyed joint";
    bool logged = false;
    for (const GameLoggedMessage& entry : TakeLog())
        logged |= entry.message == "HingeMotorPart: mount lost, removing part";
    EXPECT_TRUE(logged);
}
} // namespace
