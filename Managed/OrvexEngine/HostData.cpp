/*
 * Registers the HostData class with the runtime and converts its records between the managed and
 * native forms. The small get and set functions are the bodies of the properties bound in
 * DeclareHostData and work directly on the fields. HostData_MarshalToNative fills a native record
 * whose texts and address array belong to that record until HostData_MarshalCleanup frees them.
 * HostData_MarshalFromNative goes the other way and leaves the native record untouched, so its
 * cleanup is still due afterwards.
 */
#include "Managed/OrvexEngine/HostData.h"

#include "Platform/Quarn/QuarnCorlib.h"

namespace OrvexEngine
{
namespace
{
// The flag is held as an int32_t: any nonzero value reads as true, while the setter writes just 1
// or 0. Marshalling copies the raw number, so a native 2 stays 2 in the field and still reads as
// true. m_PasswordProtected follows the same rule.
bool GetUseNat(HostData* self) { return self->m_Nat != 0; }
void SetUseNat(HostData* self, bool value) { self->m_Nat = value ? 1 : 0; }
QuarnString* GetGameType(HostData* self) { return self->m_GameType; }
void SetGameType(HostData* self, QuarnString* value) { self->m_GameType = value; }
QuarnString* GetGameName(HostData* self) { return self->m_GameName; }
void SetGameName(HostData* self, QuarnString* value) { self->m_GameName = value; }
int32_t GetConnectedPlayers(HostData* self) { return self->m_ConnectedPlayers; }
void SetConnectedPlayers(HostData* self, int32_t value) { self->m_ConnectedPlayers = value; }
int32_t GetPlayerLimit(HostData* self) { return self->m_PlayerLimit; }
void SetPlayerLimit(HostData* self, int32_t value) { self->m_PlayerLimit = value; }
// Hands out the stored array itself, not a copy, so a change to its elements shows in this record
// too.
QuarnArray* GetIP(HostData* self) { return self->m_IP; }
void SetIP(HostData* self, QuarnArray* value) { self->m_IP = value; }
int32_t GetPort(HostData* self) { return self->m_Port; }
void SetPort(HostData* self, int32_t value) { self->m_Port = value; }
bool GetPasswordProtected(HostData* self) { return self->m_PasswordProtected != 0; }
void SetPasswordProtected(HostData* self, bool value) { self->m_PasswordProtected = value ? 1 : 0; }
QuarnString* GetComment(HostData* self) { return self->m_Comment; }
void SetComment(HostData* self, QuarnString* value) { self->m_Comment = value; }
QuarnString* GetGUID(HostData* self) { return self->m_GUID; }
void SetGUID(HostData* self, QuarnString* value) { self->m_GUID = value; }

// Takes the pointer by reference so that the caller's field is nulled along with the release and
// can't be left dangling.
void FreeHostText(char*& text)
{
    quarn_marshal_free(text);
    text = nullptr;
}
} // namespace

// Overwrites each pointer in native without freeing what was there, so a record that is reused
// must go through HostData_MarshalCleanup first.
void HostData_MarshalToNative(const HostData* managed, HostData_marshaled* native)
{
    native->m_Nat = managed->m_Nat;
    native->m_GameType = quarn_marshal_string_to_utf8(managed->m_GameType);
    native->m_GameName = quarn_marshal_string_to_utf8(managed->m_GameName);
    native->m_ConnectedPlayers = managed->m_ConnectedPlayers;
    native->m_PlayerLimit = managed->m_PlayerLimit;
    // A null address list stays null in the native record, which HostData_MarshalCleanup checks
    // for before it frees the array.
    native->m_IP = managed->m_IP ? quarn_marshal_string_array_to_native(managed->m_IP) : nullptr;
    native->m_Port = managed->m_Port;
    native->m_PasswordProtected = managed->m_PasswordProtected;
    native->m_Comment = quarn_marshal_string_to_utf8(managed->m_Comment);
    native->m_GUID = quarn_marshal_string_to_utf8(managed->m_GUID);
}

void HostData_MarshalFromNative(const HostData_marshaled* native, HostData* managed)
{
    managed->m_Nat = native->m_Nat;
    managed->m_GameType = quarn_marshal_string_from_utf8(native->m_GameType);
    managed->m_GameName = quarn_marshal_string_from_utf8(native->m_GameName);
    managed->m_ConnectedPlayers = native->m_ConnectedPlayers;
    managed->m_PlayerLimit = native->m_PlayerLimit;
    // Only the first address comes back: the native record's count is not known here.
    const char* first = native->m_IP ? native->m_IP[0] : nullptr;
    // The array has length 1 whatever the native list holds: a list of A, B, C gives just A, and a
    // null list gives one element made from a null pointer. Managed code therefore can't tell the
    // number of addresses from its length.
    managed->m_IP = quarn_marshal_string_array_from_native(&first, 1);
    managed->m_Port = native->m_Port;
    managed->m_PasswordProtected = native->m_PasswordProtected;
    managed->m_Comment = quarn_marshal_string_from_utf8(native->m_Comment);
    managed->m_GUID = quarn_marshal_string_from_utf8(native->m_GUID);
}

void HostData_MarshalCleanup(HostData_marshaled* native)
{
    FreeHostText(native->m_GameType);
    FreeHostText(native->m_GameName);
    FreeHostText(native->m_Comment);
    FreeHostText(native->m_GUID);
    // Every address the forward copy made, not the first alone.
    if (native->m_IP)
        quarn_marshal_free_string_array(native->m_IP);
    // With the pointer cleared, a second cleanup of the same record skips the array.
    native->m_IP = nullptr;
}

void DeclareHostData(QuarnImage* image)
{
    // m_IP is bound by offset with an explicit type, a one-dimensional array of strings, because
    // the C++ type QuarnArray* doesn't say what its elements are.
    QuarnDeclareClass<HostData>(image, "OrvexEngine", "HostData")
        .Flags(kQuarnTypePublic | kQuarnTypeSealed)
        .Field("m_Nat", &HostData::m_Nat, kQuarnFieldPrivate)
        .Field("m_GameType", &HostData::m_GameType, kQuarnFieldPrivate)
        .Field("m_GameName", &HostData::m_GameName, kQuarnFieldPrivate)
        .Field("m_ConnectedPlayers", &HostData::m_ConnectedPlayers, kQuarnFieldPrivate)
        .Field("m_PlayerLimit", &HostData::m_PlayerLimit, kQuarnFieldPrivate)
        .Field("m_IP", QUARN_OFFSETOF(HostData, m_IP),
               QuarnTypeRefOfClass(quarn_array_class(quarn_corlib().stringClass, 1)), kQuarnFieldPrivate)
        .Field("m_Port", &HostData::m_Port, kQuarnFieldPrivate)
        .Field("m_PasswordProtected", &HostData::m_PasswordProtected, kQuarnFieldPrivate)
        .Field("m_Comment", &HostData::m_Comment, kQuarnFieldPrivate)
        .Field("m_GUID", &HostData::m_GUID, kQuarnFieldPrivate)
        .Method("get_useNat", &GetUseNat)
        .Method("set_useNat", &SetUseNat)
        .Method("get_gameType", &GetGameType)
        .Method("set_gameType", &SetGameType)
        .Method("get_gameName", &GetGameName)
        .Method("set_gameName", &SetGameName)
        .Method("get_connectedPlayers", &GetConnectedPlayers)
        .Method("set_connectedPlayers", &SetConnectedPlayers)
        .Method("get_playerLimit", &GetPlayerLimit)
        .Method("set_playerLimit", &SetPlayerLimit)
        .Method("get_ip", &GetIP)
        .Method("set_ip", &SetIP)
        .Method("get_port", &GetPort)
        .Method("set_port", &SetPort)
        .Method("get_passwordProtected", &GetPasswordProtected)
        .Method("set_passwordProtected", &SetPasswordProtected)
        .Method("get_comment", &GetComment)
        .Method("set_comment", &SetComment)
        .Method("get_guid", &GetGUID)
        .Method("set_guid", &SetGUID);
}
} // namespace OrvexEngine
