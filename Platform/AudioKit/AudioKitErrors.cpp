// Texts of the kit's result codes, indexed by code.
#include "Platform/AudioKit/AudioKit.h"

namespace
{
// Turns a result code into an English sentence by using the code itself as the index into a
// constant table. FMOD_ErrorString is the way in from outside, since the table sits in an unnamed
// namespace. Nothing is built or copied at run time, so a lookup needs no lock, no allocation and
// no initialised system. Position carries the meaning: a text inserted or removed in the middle
// shifts the answer for every later code, and the trailing numbers are there to check against. The
// array takes its length from kFMODErrorTextCount, so count and texts have to change together.
const char* const kErrorTexts[kFMODErrorTextCount] = {
    "No errors.", // 0
    "The object is already locked.", // 1
    "The object does not accept this command.", // 2
    "The audio session could not be activated.", // 3
    "The audio session could not be configured.", // 4
    "The audio unit could not be created.", // 5
    "The audio unit could not be started.", // 6
    "The audio unit could not be stopped.", // 7
    "The audio format could not be set.", // 8
    "The buffer could not be queued.", // 9
    "No free channel is left: every virtual channel is in use.", // 10
    "The channel was taken by another sound.", // 11
    "The codec could not be opened.", // 12
    "The units cannot be connected: the connection would close a loop or joins another system.", // 13
    "The unit cannot work on this sample format.", // 14
    "The unit was not found in the graph.", // 15
    "The unit is running and cannot be changed now.", // 16
    "The unit has too many connections.", // 17
    "The file ended before its header did.", // 18
    "Error loading file: its contents are damaged or do not match what they claim.", // 19
    "Couldn't perform seek operation.", // 20
    "The medium holding the file went away.", // 21
    "End of file or of the data: fewer bytes than asked were available.", // 22
    "File not found.", // 23
    "The file is not wanted by this reader.", // 24
    "Unsupported file or audio format.", // 25
    "A header field has a value out of range.", // 26
    "The data holds a tag that cannot be read.", // 27
    "The stream has no header.", // 28
    "The HTTP server refused the request.", // 29
    "The HTTP server answered with an error.", // 30
    "The system could not be initialised.", // 31
    "This cannot be done once the system is initialised (or while a system exists).", // 32
    "An internal error occurred.", // 33
    "The address given is not valid.", // 34
    "A floating-point value given is not a number or is infinite.", // 35
    "An invalid object handle was used. ", // 36
    "An invalid parameter was passed to this function.", // 37
    "The position is outside the sound.", // 38
    "The speaker given is not valid for this speaker mode.", // 39
    "The sync point is not valid.", // 40
    "The thread is not valid for this call.", // 41
    "The vector given is not of unit length.", // 42
    "Not enough memory or resources.", // 43
    "The memory block cannot be found.", // 44
    "Not enough room in the sound's own memory.", // 45
    "This needs a 3-D sound.", // 46
    "This needs a hardware voice.", // 47
    "This needs a software voice.", // 48
    "The network could not be reached.", // 49
    "The connection was closed by the other end.", // 50
    "The network is not ready yet.", // 51
    "The network timed out.", // 52
    "The plug-in could not be loaded.", // 53
    "The operation could not complete now: the data is not ready yet.", // 54
    "The output is already allocated to another system.", // 55
    "The output could not be created.", // 56
    "The output could not create its buffer.", // 57
    "A call to the output driver failed.", // 58
    "The output driver's handle is not valid.", // 59
    "The output cannot play this format.", // 60
    "The output could not be initialised.", // 61
    "The output has no such capability.", // 62
    "The output could not start.", // 63
    "There is no output driver.", // 64
    "The output driver's enumeration failed.", // 65
    "The output driver's sample rate cannot be used.", // 66
    "A plug-in is missing.", // 67
    "A plug-in failed to load.", // 68
    "The plug-in's version is not supported.", // 69
    "The plug-in reported an error.", // 70
    "The plug-in is not supported here.", // 71
    "The plug-in's resource could not be found.", // 72
    "The recording device failed.", // 73
    "The sub-sound operation is not valid: the sound has no sub-sounds or the index is outside them.", // 74
    "The sub-sound is already owned by another sound.", // 75
    "The sub-sound has a different format from its parent.", // 76
    "A tag was not found.", // 77
    "Too many channels were asked for.", // 78
    "The system is not initialised yet.", // 79
    "A command issued was not supported by this object.  Possibly a plugin without certain callbacks specified. ", // 80
    "This function cannot be called from a callback.", // 81
    "The version of the data is not supported.", // 82
    "The event could not be found.", // 83
    "The event failed.", // 84
    "The event is not ready.", // 85
    "The event was stolen by another.", // 86
    "The event's name is not valid.", // 87
    "The event has a different version.", // 88
    "The event's sound bank is too big.", // 89
    "The event project could not be loaded.", // 90
    "The event's category is not valid.", // 91
    "The music could not be loaded.", // 92
    "The music's entity could not be found.", // 93
    "The music system is not initialised.", // 94
    "The music segment could not be found.", // 95
};
} // namespace

// The pointer handed back refers to a string literal, so it stays valid for the whole run and the
// caller must neither free nor modify it. Since no state is touched, threads may call this at the
// same time, also while reporting a failure to create or initialise a system. Texts come back
// exactly as stored, including the blank that ends those of codes 36 and 80, which matters to a
// caller that compares or joins them.
const char* FMOD_ErrorString(FMOD_RESULT result)
{
    // Both bounds are tested before the table is indexed, because a result may be a plain integer
    // cast to the enum. Code 22 yields the end-of-file text, while -1 or a value equal to
    // kFMODErrorTextCount falls through to the fallback. The upper test compares with the declared
    // length and not with the number of texts written: if the count grew without a new text, the
    // added slot would hold a null pointer and be returned as it is.
    return result >= 0 && result < kFMODErrorTextCount ? kErrorTexts[result] : "Unknown error.";
}
