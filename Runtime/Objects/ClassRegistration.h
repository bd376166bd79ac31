#pragma once
// The start-up class list: for each class ID its register, initialise, post-initialise and
// clean-up functions, entered by the generated class list and walked by four passes in
// ascending class-ID order (entries are indexed by ID, so the list's own order is moot).
//   engine initialisation: class list, RegisterAllClasses, ..., InitializeAllClasses
//   graphics initialisation: PostInitializeAllClasses
//   engine clean-up (after every object is destroyed): CleanupAllClasses
#include "Runtime/Core/Containers/EngineString.h"
#include "Runtime/Objects/ClassIDs.h"

typedef void (*ClassCallbackFunction)();

/// One line of the class list. A second registration of an ID logs
/// "ClassID: %d is already registered. ClassID's have to be unique" and replaces the first.
void RegisterClassCallbacks(ClassIDType classID, ClassCallbackFunction registerFunction,
                            ClassCallbackFunction initializeFunction,
                            ClassCallbackFunction postInitializeFunction,
                            ClassCallbackFunction cleanupFunction);

/// Runs every register function (bases register themselves first), then builds the
/// derivation table.
void RegisterAllClasses();
void InitializeAllClasses();
void PostInitializeAllClasses();
/// Runs every clean-up function (same order as initialisation), then frees the list.
void CleanupAllClasses();

/// Number of non-empty entries of the start-up class list.
int GetRegisteredClassCallbackCount();

/// Which of the initialise (I), post-initialise (P) and clean-up (C) functions the class's
/// entry has, as in "IPC", "IC" or ""; empty for an empty entry.
EngineString GetClassCallbackColumns(ClassIDType classID);
