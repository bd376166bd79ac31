#pragma once
// Prints what a serialized file holds as the player opens it: the open result (and the
// persistent manager's load error when it fails), the header, every type with its stored
// tree node by node, the script types, the externals and every object, its fields read
// through the engine's type-tree-driven reader: along the stored tree, or in a file without
// trees along the current layout of the object's class when that class is registered.
// Needs the file system and the read thread.
#include <cstdio>

struct DumpOptions
{
    bool json = false; ///< one JSON document instead of text
};

/// 0 when the file opens and every object reads cleanly; 1 otherwise. The engine's
/// messages go to err as they are logged.
int DumpSerializedFile(const char* path, const DumpOptions& options, FILE* out, FILE* err);
