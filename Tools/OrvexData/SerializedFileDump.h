#pragma once
// Prints what a serialized file holds: header, types with their trees, external files,
// and every object field by field through its stored type tree.
#include <cstdio>

class SerializedFile;

void DumpSerializedFile(const SerializedFile& file, FILE* out);
