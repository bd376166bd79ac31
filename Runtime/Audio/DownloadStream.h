#pragma once
// The kit's user-file callbacks over a growing download: the sound's "file name" is the WWW
// object, its file handle the WWW too and its user data a cursor. They run on the kit thread
// that reads the sound; every access to the received bytes is under the WWW's lock.
#include "Platform/AudioKit/AudioKit.h"

FMOD_RESULT DownloadStreamOpen(const char* name, int unicode, unsigned int* filesize, void** handle, void** userdata);
FMOD_RESULT DownloadStreamClose(void* handle, void* userdata);
FMOD_RESULT DownloadStreamRead(void* handle, void* buffer, unsigned int sizebytes, unsigned int* bytesread,
                               void* userdata);
FMOD_RESULT DownloadStreamSeek(void* handle, unsigned int pos, void* userdata);
