// The legacy networking classes over recording stand-ins of the network manager's calls: the
// stream's typed overloads, player and view identities, the message record's view and the
// host record's native form.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Managed/OrvexEngine/BitStream.h"
#include "Managed/OrvexEngine/HostData.h"
#include "Managed/OrvexEngine/NetworkMessageInfo.h"
#include "Managed/OrvexEngine/NetworkView.h"
#include "Managed/OrvexEngine/Tests/ManagedTestWorld.h"
#include "Platform/Quarn/QuarnCorlib.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/InternalCalls/DebugBindings.h"
#include "Runtime/Mono/Tests/ScriptingLogCapture.h"
#include "Runtime/Testing/DeclaredMetadata.h"

namespace M = OrvexEngine;

namespace
{
std::string Text(QuarnString* s)
{
    return ManagedText(s);
}

std::vector<std::string> g_Calls;
// What the stream's primitives saw, and what a reading stream writes back.
int32_t g_ReadWord = 0;
// Records the word before overwriting it, so one call shows both directions: what was passed in
// and what the caller makes of g_ReadWord. Bools travel as a full int32 word.
void Serializeb(M::BitStream*, int32_t* value)
{
    g_Calls.push_back("b " + std::to_string(*value));
    *value = g_ReadWord;
}
// Also carries network players, which are serialized as their index.
void Serializei(M::BitStream*, int32_t* value)
{
    g_Calls.push_back("i " + std::to_string(*value));
    *value = g_ReadWord;
}
// Leaves the value alone, so a test can pass the same variable twice. std::to_string prints six
// decimals, which turns a threshold of 0.00001 into "0.000010".
void Serializef(M::BitStream*, float* value, float maxDelta)
{
    g_Calls.push_back("f " + std::to_string(*value) + " " + std::to_string(maxDelta));
}
// Records x as a sample of the vector; y and z are not checked.
void Serializev(M::BitStream*, M::Vector3* value, float maxDelta)
{
    g_Calls.push_back("v " + std::to_string(value->x) + " " + std::to_string(maxDelta));
}
void Serializeq(M::BitStream*, M::Quaternion* value, float maxDelta)
{
    g_Calls.push_back("q " + std::to_string(value->w) + " " + std::to_string(maxDelta));
}

// The player with this index counts as the local one; any other index is a peer and goes through
// the calls that take an index.
int32_t g_LocalIndex = 3;
int32_t GetPlayerIndex() { return g_LocalIndex; }
QuarnString* GetLocalIP() { return quarn_string_new("local"); }
// Puts the index into the text, so the result shows which player was asked for.
QuarnString* GetIPAddress(int32_t index) { return quarn_string_new(("peer " + std::to_string(index)).c_str()); }
int32_t GetLocalPort() { return 25000; }
// Peer ports start at 26000, apart from the local 25000, so a mix-up of the two calls shows in the
// number.
int32_t GetPort(int32_t index) { return 26000 + index; }

// View identities: the unassigned ID is all zero; two IDs are equal when their words are.
int g_Compares = 0;
void GetUnassigned(M::NetworkViewID* id) { *id = M::NetworkViewID{0, 0, 0}; }
bool Compare(M::NetworkViewID* a, M::NetworkViewID* b)
{
    ++g_Compares;
    return a->a == b->a && a->b == b->b && a->c == b->c;
}
// Holds the address IsMine was given, for comparison with the caller's variable. It may point at a
// temporary, so it must not be dereferenced once the call has returned.
M::NetworkViewID* g_Mine = nullptr;
bool IsMine(M::NetworkViewID* id)
{
    g_Mine = id;
    return id->a == 7;
}
// Starts at a value that no test expects, so the check for 0 cannot pass unless GetOwner really
// ran.
int32_t g_OwnerSeen = -99;
void GetOwner(M::NetworkViewID* id, M::NetworkPlayer* player)
{
    // The incoming index has to be read before the next line replaces it with the answer.
    g_OwnerSeen = player->index;
    player->index = id->b;
}
// What Find returns. SetUp does not reset it, so a test that sets it puts it back to null.
M::NetworkView* g_Found = nullptr;
M::NetworkView* Find(M::NetworkViewID* id)
{
    g_Calls.push_back("find " + std::to_string(id->a));
    return g_Found;
}
M::NetworkView* NullNetworkView(M::NetworkMessageInfo*)
{
    g_Calls.push_back("null view");
    return nullptr;
}

class NetworkingApiTest : public ::testing::Test
{
protected:
    // Registers the fakes once per process and clears the recordings before each test. The fakes
    // answer from globals, so tests steer them by assigning values and need no new registration.
    void SetUp() override
    {
        GetManagedTestWorld();
        static const bool s_Registered = [] {
            // An EXPECT and not an ASSERT, because a fatal assertion cannot be used in a function
            // that returns a value.
            EXPECT_TRUE(LoadDeclaredMetadata()); // the logger's static constructor
            // Each name carries the managed signature, with & for arguments passed by address, and
            // the C++ function must take matching parameters. The last entry is not a fake: it
            // binds the logger's own call, so the tests can count messages through
            // ScriptingLogCapture.
            const struct
            {
                const char* name;
                const void* fn;
            } fakes[] = {
                {"OrvexEngine.BitStream::Serializeb(System.Int32&)", (const void*)&Serializeb},
                {"OrvexEngine.BitStream::Serializei(System.Int32&)", (const void*)&Serializei},
                {"OrvexEngine.BitStream::Serializef(System.Single&,System.Single)", (const void*)&Serializef},
                {"OrvexEngine.BitStream::INTERNAL_CALL_Serializev(OrvexEngine.BitStream,OrvexEngine.Vector3&,"
                 "System.Single)",
                 (const void*)&Serializev},
                {"OrvexEngine.BitStream::INTERNAL_CALL_Serializeq(OrvexEngine.BitStream,OrvexEngine.Quaternion&,"
                 "System.Single)",
                 (const void*)&Serializeq},
                {"OrvexEngine.NetworkPlayer::Internal_GetPlayerIndex()", (const void*)&GetPlayerIndex},
                {"OrvexEngine.NetworkPlayer::Internal_GetLocalIP()", (const void*)&GetLocalIP},
                {"OrvexEngine.NetworkPlayer::Internal_GetIPAddress(System.Int32)", (const void*)&GetIPAddress},
                {"OrvexEngine.NetworkPlayer::Internal_GetLocalPort()", (const void*)&GetLocalPort},
                {"OrvexEngine.NetworkPlayer::Internal_GetPort(System.Int32)", (const void*)&GetPort},
                {"OrvexEngine.NetworkViewID::INTERNAL_get_unassigned(OrvexEngine.NetworkViewID&)",
                 (const void*)&GetUnassigned},
                {"OrvexEngine.NetworkViewID::INTERNAL_CALL_Internal_Compare(OrvexEngine.NetworkViewID&,"
                 "OrvexEngine.NetworkViewID&)",
                 (const void*)&Compare},
                {"OrvexEngine.NetworkViewID::INTERNAL_CALL_Internal_IsMine(OrvexEngine.NetworkViewID&)",
                 (const void*)&IsMine},
                {"OrvexEngine.NetworkViewID::INTERNAL_CALL_Internal_GetOwner(OrvexEngine.NetworkViewID&,"
                 "OrvexEngine.NetworkPlayer&)",
                 (const void*)&GetOwner},
                {"OrvexEngine.NetworkView::INTERNAL_CALL_Find(OrvexEngine.NetworkViewID&)", (const void*)&Find},
                {"OrvexEngine.NetworkMessageInfo::NullNetworkView()", (const void*)&NullNetworkView},
                {"OrvexEngine.DebugLogHandler::Internal_Log", (const void*)&DebugLogHandler_CUSTOM_Internal_Log},
            };
            for (const auto& f : fakes)
                RegisterInternalCall(f.name, f.fn);
            return true;
        }();
        (void)s_Registered;
        g_Calls.clear();
        g_ReadWord = 0;
        g_Compares = 0;
    }
    // Allocates without running a constructor. That is enough here, since the fakes never look at
    // the stream they are given.
    static M::BitStream* Stream() { return static_cast<M::BitStream*>(quarn_object_new(QuarnClassOf<M::BitStream>)); }
};

// Covers writing and reading in one call, as the same reference carries the value in and the
// result out.
TEST_F(NetworkingApiTest, ABoolCrossesAsOneOrZeroAndAnyWordReadsBackAsTrue)
{
    M::BitStream* stream = Stream();
    // The last two rows separate the directions: false is passed as 0 but -1 comes back, giving
    // true, while true is passed as 1 and 0 comes back, giving false.
    const struct
    {
        bool value;
        int32_t readBack;
        const char* passed;
        bool result;
    } cases[] = {{true, 5, "b 1", true}, {false, 0, "b 0", false}, {false, -1, "b 0", true}, {true, 0, "b 1", false}};
    for (const auto& c : cases)
    {
        g_Calls.clear();
        g_ReadWord = c.readBack;
        // Serialize writes through the pointer, so the row's constant is copied first.
        bool value = c.value;
        M::BitStream_Serialize(stream, &value);
        EXPECT_EQ(g_Calls, (std::vector<std::string>{c.passed})) << c.value << " " << c.readBack;
        EXPECT_EQ(value, c.result) << c.value << " " << c.readBack;
    }
}

// Calls without a threshold must reach the primitives with 0.00001, and an explicit one must pass
// unchanged.
TEST_F(NetworkingApiTest, TheOverloadsPassTheDefaultThresholdAndThePlayersIndex)
{
    M::BitStream* stream = Stream();
    float f = 2;
    M::Vector3 v{4, 0, 0};
    M::Quaternion q{0, 0, 0, 1};
    M::BitStream_Serialize(stream, &f);
    M::BitStream_Serialize(stream, &f, 0.5f);
    M::BitStream_Serialize(stream, &v);
    M::BitStream_Serialize(stream, &q);
    M::NetworkPlayer player{6};
    // Differs from the player's index of 6, so the final check shows that the returned word was
    // stored and not the old one kept.
    g_ReadWord = 8;
    M::BitStream_Serialize(stream, &player);
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"f 2.000000 0.000010", "f 2.000000 0.500000",
                                                 "v 4.000000 0.000010", "q 1.000000 0.000010", "i 6"}));
    EXPECT_EQ(player.index, 8) << "read back through the int primitive";
}

// Walks through equality, hash, text, the local and peer lookups and the constructor. A player is
// nothing but its index here, and -1 stands for unassigned.
TEST_F(NetworkingApiTest, PlayersCompareByIndexAndTheLocalOneAsksTheLocalCalls)
{
    const M::NetworkPlayer unassigned = M::NetworkPlayer_get_unassigned();
    EXPECT_TRUE(M::NetworkPlayer_op_Equality(unassigned, M::NetworkPlayer{-1}));
    // The hash is the index itself. The method takes a non-const pointer, hence the cast.
    EXPECT_EQ(M::NetworkPlayer_GetHashCode(const_cast<M::NetworkPlayer*>(&unassigned)), -1);
    M::NetworkPlayer two{2};
    EXPECT_EQ(Text(M::NetworkPlayer_ToString(&two)), "2");
    EXPECT_TRUE(M::NetworkPlayer_Equals(&two, quarn_value_box(QuarnClassOf<M::NetworkPlayer>, &two)));
    int32_t index = 2;
    // Both boxes hold the word 2, so the class of the box has to be compared before its contents.
    EXPECT_FALSE(M::NetworkPlayer_Equals(&two, quarn_value_box(quarn_corlib().int32Class, &index)))
        << "a boxed int of the same value is no player";
    EXPECT_FALSE(M::NetworkPlayer_Equals(&two, nullptr));

    // Equal to g_LocalIndex, which sends the lookups to the calls without an index. The peer below
    // gets 26000 + 4 = 26004.
    M::NetworkPlayer local{3};
    M::NetworkPlayer peer{4};
    EXPECT_EQ(Text(M::NetworkPlayer_get_ipAddress(&local)), "local");
    EXPECT_EQ(Text(M::NetworkPlayer_get_ipAddress(&peer)), "peer 4");
    EXPECT_EQ(M::NetworkPlayer_get_port(&local), 25000);
    EXPECT_EQ(M::NetworkPlayer_get_port(&peer), 26004);

    // Created just before the constructor call, so the single entry expected below can come from
    // nothing earlier.
    ScriptingLogCapture log;
    M::NetworkPlayer made{9};
    M::NetworkPlayer_ctor(&made, quarn_string_new("10.0.0.1"), 25000);
    // The constructor takes over neither argument: the 9 is replaced by 0 and an error is logged.
    EXPECT_EQ(made.index, 0);
    // Fatal, because the next line indexes the first entry.
    ASSERT_EQ(log.Get().size(), 1u);
    EXPECT_EQ(log.Get()[0].type, kLogTypeError);
}

TEST_F(NetworkingApiTest, ViewIDsCompareNativelyOnlyWithViewIDs)
{
    M::NetworkViewID id{7, 2, 5};
    // The same memory boxed as a player: the type must be rejected before any words are compared,
    // which the counter confirms below.
    EXPECT_FALSE(M::NetworkViewID_Equals(&id, quarn_value_box(QuarnClassOf<M::NetworkPlayer>, &id)));
    EXPECT_FALSE(M::NetworkViewID_Equals(&id, nullptr));
    EXPECT_EQ(g_Compares, 0) << "no native call for a non-view argument";
    M::NetworkViewID same{7, 2, 5};
    EXPECT_TRUE(M::NetworkViewID_Equals(&id, quarn_value_box(QuarnClassOf<M::NetworkViewID>, &same)));
    EXPECT_EQ(g_Compares, 1);
    EXPECT_TRUE(M::NetworkViewID_op_Inequality(id, M::NetworkViewID_get_unassigned()));
    // For these words 7 ^ 2 is 5 and 5 ^ 5 is 0, so the expected hash is 0.
    EXPECT_EQ(M::NetworkViewID_GetHashCode(&id), 7 ^ 2 ^ 5);

    // The fake says yes to IDs whose first word is 7, as this one's is.
    EXPECT_TRUE(M::NetworkViewID_get_isMine(&id));
    EXPECT_NE(g_Mine, &id) << "asked with a copy";
    // The fake answers with the ID's second word, so the owner of {7, 2, 5} is player 2.
    EXPECT_EQ(M::NetworkViewID_get_owner(&id).index, 2);
    EXPECT_EQ(g_OwnerSeen, 0) << "the owner is zeroed before the call";
}

// Compares the two ways to reach a view: an unassigned ID gives one log entry and the null view,
// any other ID goes to Find without logging.
TEST_F(NetworkingApiTest, AMessageWithoutAViewLogsOnceAndAsksForTheNullView)
{
    M::NetworkMessageInfo info{1.5, M::NetworkPlayer{2}, M::NetworkViewID{0, 0, 0}};
    EXPECT_DOUBLE_EQ(M::NetworkMessageInfo_get_timestamp(&info), 1.5);
    EXPECT_EQ(M::NetworkMessageInfo_get_sender(&info).index, 2);
    {
        // The inner scope ends this capture before the second one starts, so each counts its own
        // half of the test.
        ScriptingLogCapture log;
        EXPECT_EQ(M::NetworkMessageInfo_get_networkView(&info), nullptr);
        EXPECT_EQ(log.Get().size(), 1u);
        EXPECT_EQ(g_Calls, (std::vector<std::string>{"null view"}));
    }
    g_Calls.clear();
    // Any ID that differs from all zeros counts as assigned; its first word is what Find records
    // as "find 4".
    info.m_ViewID = M::NetworkViewID{4, 1, 1};
    g_Found = static_cast<M::NetworkView*>(quarn_object_new(QuarnClassOf<M::NetworkView>));
    ScriptingLogCapture log;
    EXPECT_EQ(M::NetworkMessageInfo_get_networkView(&info), g_Found);
    // Put back right after use, since SetUp leaves it alone and a later test would otherwise get
    // this object.
    g_Found = nullptr;
    EXPECT_TRUE(log.Get().empty());
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"find 4"}));
}

// Takes a record to its native form and back, then frees the native side. The way back is lossy by
// design: two addresses go out and one returns.
TEST_F(NetworkingApiTest, AHostRecordsNativeFormHoldsEveryAddressAndComesBackWithTheFirst)
{
    auto* host = static_cast<M::HostData*>(quarn_object_new(QuarnClassOf<M::HostData>));
    bool yes = true;
    // The invoke call takes an array of pointers to the argument values, not the values
    // themselves.
    void* setYes[] = {&yes};
    // Looked up by name with its argument count, so this also shows that the setter is reachable
    // through the metadata. It stores the bool as the word 1.
    quarn_invoke(quarn_class_method_from_name(QuarnClassOf<M::HostData>, "set_useNat", 1), host, setYes, nullptr);
    EXPECT_EQ(host->m_Nat, 1);
    // A word other than 0 or 1, to show that the getter tests for non-zero instead of comparing
    // with 1.
    host->m_PasswordProtected = 4;
    const QuarnMethod* getProtected = quarn_class_method_from_name(QuarnClassOf<M::HostData>, "get_passwordProtected", 0);
    // A value-type result comes back boxed, so it is unboxed to a pointer before the bool can be
    // read.
    EXPECT_TRUE(*static_cast<bool*>(quarn_object_unbox(quarn_invoke(getProtected, host, nullptr, nullptr))))
        << "any non-zero word";
    host->m_GameName = quarn_string_new("Derby");
    host->m_Port = 25002;
    host->m_IP = quarn_array_new(quarn_corlib().stringClass, 2);
    host->m_IP->Data<QuarnString*>()[0] = quarn_string_new("10.0.0.2");
    host->m_IP->Data<QuarnString*>()[1] = quarn_string_new("192.168.1.2");

    // Zeroed first, so a field that is found set afterwards was written by the marshalling call.
    M::HostData_marshaled native{};
    M::HostData_MarshalToNative(host, &native);
    EXPECT_EQ(native.m_Nat, 1);
    // m_GameType was never assigned on the managed object.
    EXPECT_EQ(native.m_GameType, nullptr) << "a null string stays null";
    EXPECT_STREQ(native.m_GameName, "Derby");
    EXPECT_EQ(native.m_Port, 25002);
    // Fatal, because the lines below index the array. Two addresses make three entries, and the
    // null at index 2 marks the end.
    ASSERT_NE(native.m_IP, nullptr);
    EXPECT_STREQ(native.m_IP[0], "10.0.0.2");
    EXPECT_STREQ(native.m_IP[1], "192.168.1.2");
    EXPECT_EQ(native.m_IP[2], nullptr) << "one more entry, null";

    auto* back = static_cast<M::HostData*>(quarn_object_new(QuarnClassOf<M::HostData>));
    // Reads the strings out of the native record, so it has to run before the cleanup below
    // releases them.
    M::HostData_MarshalFromNative(&native, back);
    EXPECT_EQ(Text(back->m_GameName), "Derby");
    ASSERT_EQ(quarn_array_length(back->m_IP), 1) << "kept as the behaviour of record: the first address only";
    EXPECT_EQ(Text(back->m_IP->Data<QuarnString*>()[0]), "10.0.0.2");
    M::HostData_MarshalCleanup(&native);
    // Cleanup also sets the pointers to null, so the record does not keep addresses of released
    // memory.
    EXPECT_EQ(native.m_GameName, nullptr);
    EXPECT_EQ(native.m_IP, nullptr);
}
} // namespace
