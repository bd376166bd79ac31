#pragma once
// orvex-archive's reading side: lists what an archive storage file holds and extracts its
// nodes, both through the engine's archive reader. Needs the file system.
#include <cstdio>

/// The header, where the directory lies, every block and every node. 0 when the archive
/// opens and every block and node lies inside the file's data; 1 otherwise.
int ListArchive(const char* path, FILE* out, FILE* err);

/// Writes every node below folder (made when missing); a file already there is replaced
/// only when asked. A node path that would leave the folder refuses the whole archive
/// before anything is written. 0 when every node was written whole.
int ExtractArchive(const char* path, const char* folder, bool replace, FILE* out, FILE* err);

/// Whether a node path names something below the folder it is extracted into: relative,
/// no ".." segment, at least one segment other than ".".
bool IsSafeNodePath(const char* path);
