#pragma once
// Notification user info between platform values and managed collections. Each conversion
// raises the managed OrvexException "Invalid key/value type." for a key that is not a
// string or a value of no convertible kind, which ends the internal call that asked.
#include "Platform/Host/HostValue.h"
#include "Runtime/Mono/ScriptingTypes.h"

/// The 1 January 2001 of the platform's dates in the ticks of System.DateTime.
constexpr int64_t kReferenceDateTicks = 631139040000000000;

/// A new Hashtable of the dictionary's pairs (null dictionary: empty); values that convert to
/// null are left out.
ScriptingObjectPtr UserInfoToManaged(const HostValue* dictionary);
/// Dictionaries, arrays (an ArrayList), strings, data (an ArrayList of boxed bytes), dates (a
/// DateTime of unspecified kind holding the UTC time) and numbers by type code ("c", "d", "f",
/// "i", "q"); numbers of other codes give null.
ScriptingObjectPtr ObjectToManaged(const HostValue& value);
/// A managed IDictionary's pairs, enumerated through its own enumerator; pairs whose value
/// converts to nothing are left out.
HostValue ManagedDictionaryToUserInfo(ScriptingObjectPtr dictionary);
/// Dictionaries, lists (data when the first element is a Byte), strings, DateTime (as its
/// universal time), Int32, Int64, Single, Double and Boolean; null for a null object.
bool ManagedToObject(ScriptingObjectPtr object, HostValue& out);
