#pragma once
// Conversions of stored primitive fields whose type changed: (stored type name, wanted type
// name) to a function that reads the stored value at the reader's current field position,
// swaps it for data of the other byte order, converts it and stores it in the field.
class SafeBinaryReader;

typedef bool (*TypeConverterFunction)(void* data, SafeBinaryReader& reader);

/// Replaces any earlier entry. The names are kept as given: pass string literals.
void RegisterTypeConverter(const char* storedType, const char* wantedType, TypeConverterFunction function);
/// Null when there is none (or the table does not exist).
TypeConverterFunction FindTypeConverter(const char* storedType, const char* wantedType);
/// The 75 primitive converters (float widths, int to float, and the integer and bool grid).
void RegisterAllTypeConverters();
void ClearTypeConverters();
int GetTypeConverterCount();
