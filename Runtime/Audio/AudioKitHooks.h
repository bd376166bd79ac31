#pragma once
// The kit's memory and file hooks: every kit allocation under one of four audio labels, and
// every file the kit opens by name through the engine's virtual file system, confined to
// its roots. They run on any kit thread and keep no state of their own.
#include <cstdint>

#include "Platform/AudioKit/AudioKit.h"
#include "Runtime/Core/Containers/EngineString.h"
#include "Runtime/Core/Memory/MemoryLabels.h"

/// The label of a kit memory type; only the low 16 bits count.
MemLabelIdentifier AudioKitMemoryLabel(FMOD_MEMORY_TYPE type);

void* AudioKitAlloc(unsigned int size, FMOD_MEMORY_TYPE type, const char* source);
void* AudioKitRealloc(void* ptr, unsigned int size, FMOD_MEMORY_TYPE type, const char* source);
void AudioKitFree(void* ptr, FMOD_MEMORY_TYPE type, const char* source);

/// 0, or 43 (no memory for the handle) or 23 (missing, unreadable or outside every root).
FMOD_RESULT AudioKitFileOpen(const char* name, int unicode, unsigned int* fileSize, void** handle, void** userData);
FMOD_RESULT AudioKitFileClose(void* handle, void* userData);
FMOD_RESULT AudioKitFileRead(void* handle, void* buffer, unsigned int sizeBytes, unsigned int* bytesRead,
                             void* userData);
FMOD_RESULT AudioKitFileSeek(void* handle, unsigned int position, void* userData);

/// The absolute form of a name the kit is asked to open, or "" when it lies outside every
/// root: the application's folders and whatever the mounted handlers serve.
EngineString ResolveAudioFilePath(const char* name);

/// 0 when the region [offset, offset + size) lies in the named file, 19 when it runs past
/// the end, 23 when the file cannot be opened.
FMOD_RESULT CheckAudioFileRegion(const char* name, uint64_t offset, uint64_t size);
