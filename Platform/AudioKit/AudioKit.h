#pragma once
// The audio kit: one system object mixes channels of sounds through a tree of channel groups
// and a graph of DSP units into an output. Everything the engine's audio side calls is here,
// by the names it calls them; the types and their layouts are ours.
//
// Index: result codes and error texts; modes, units, types; callbacks and records; System;
// Sound; Channel; ChannelGroup; DSP and DSPConnection; Reverb; the layer's own settings.
//
// Threads: a mixer thread runs the DSP read callbacks (paced outputs), a stream thread fills
// streams ahead, and non-blocking opens finish inside System::update. The channel-end and
// device-list callbacks arrive on the thread that calls System::update or Channel::stop.
#include <cstddef>
#include <cstdint>

class HostClock;

namespace FMOD
{
class System;
class Sound;
class Channel;
class ChannelGroup;
class DSP;
class DSPConnection;
class Reverb;
} // namespace FMOD

// ---- Result codes ---------------------------------------------------------------------
typedef int FMOD_RESULT;
enum : int
{
    FMOD_OK = 0,
    FMOD_ERR_ALREADYLOCKED = 1,
    FMOD_ERR_BADCOMMAND = 2,
    FMOD_ERR_CHANNEL_ALLOC = 10,
    FMOD_ERR_CHANNEL_STOLEN = 11,
    FMOD_ERR_DSP_CONNECTION = 13,
    FMOD_ERR_DSP_FORMAT = 14,
    FMOD_ERR_DSP_NOTFOUND = 15,
    FMOD_ERR_DSP_RUNNING = 16,
    FMOD_ERR_DSP_TOOMANYCONNECTIONS = 17,
    FMOD_ERR_FILE_BAD = 19,
    FMOD_ERR_FILE_COULDNOTSEEK = 20,
    FMOD_ERR_FILE_DISKEJECTED = 21,
    FMOD_ERR_FILE_EOF = 22,
    FMOD_ERR_FILE_NOTFOUND = 23,
    FMOD_ERR_FILE_UNWANTED = 24,
    FMOD_ERR_FORMAT = 25,
    FMOD_ERR_INITIALIZATION = 31,
    FMOD_ERR_INITIALIZED = 32,
    FMOD_ERR_INTERNAL = 33,
    FMOD_ERR_INVALID_ADDRESS = 34,
    FMOD_ERR_INVALID_FLOAT = 35,
    FMOD_ERR_INVALID_HANDLE = 36,
    FMOD_ERR_INVALID_PARAM = 37,
    FMOD_ERR_INVALID_POSITION = 38,
    FMOD_ERR_INVALID_SPEAKER = 39,
    FMOD_ERR_MEMORY = 43,
    FMOD_ERR_NEEDS3D = 46,
    FMOD_ERR_NOTREADY = 54,
    FMOD_ERR_OUTPUT_CREATEBUFFER = 57,
    FMOD_ERR_OUTPUT_DRIVERCALL = 58,
    FMOD_ERR_OUTPUT_FORMAT = 60,
    FMOD_ERR_OUTPUT_INIT = 61,
    FMOD_ERR_OUTPUT_NODRIVERS = 64,
    FMOD_ERR_SUBSOUNDS = 74,
    FMOD_ERR_TOOMANYCHANNELS = 78,
    FMOD_ERR_UNINITIALIZED = 79,
    FMOD_ERR_UNSUPPORTED = 80,
};
/// The texts of codes 0..95 (kFMODErrorTextCount); "Unknown error." for any other code.
constexpr int kFMODErrorTextCount = 96;
const char* FMOD_ErrorString(FMOD_RESULT result);

// ---- Modes, time units, types ------------------------------------------------------------
typedef unsigned int FMOD_MODE;
enum : unsigned int
{
    FMOD_DEFAULT = 0x0,
    FMOD_LOOP_OFF = 0x1,
    FMOD_LOOP_NORMAL = 0x2,
    FMOD_LOOP_BIDI = 0x4,
    FMOD_2D = 0x8,
    FMOD_3D = 0x10,
    FMOD_HARDWARE = 0x20,
    FMOD_SOFTWARE = 0x40,
    FMOD_CREATESTREAM = 0x80,
    FMOD_CREATESAMPLE = 0x100,
    FMOD_CREATECOMPRESSEDSAMPLE = 0x200,
    FMOD_OPENUSER = 0x400,
    FMOD_OPENMEMORY = 0x800,
    FMOD_OPENRAW = 0x1000,
    FMOD_OPENONLY = 0x2000,
    FMOD_ACCURATETIME = 0x4000,
    FMOD_MPEGSEARCH = 0x8000,
    FMOD_NONBLOCKING = 0x10000,
    FMOD_UNIQUE = 0x20000,
    FMOD_IGNORETAGS = 0x2000000,
};

typedef unsigned int FMOD_TIMEUNIT;
enum : unsigned int
{
    FMOD_TIMEUNIT_MS = 1,
    FMOD_TIMEUNIT_PCM = 2,
    FMOD_TIMEUNIT_PCMBYTES = 4,
    FMOD_TIMEUNIT_RAWBYTES = 8,
};

typedef int FMOD_SOUND_TYPE;
enum : int
{
    FMOD_SOUND_TYPE_UNKNOWN = 0,
    FMOD_SOUND_TYPE_BANK = 8, ///< our sound bank (AudioBankFormat.h)
    FMOD_SOUND_TYPE_IT = 10,
    FMOD_SOUND_TYPE_MOD = 12,
    FMOD_SOUND_TYPE_MPEG = 13,
    FMOD_SOUND_TYPE_OGGVORBIS = 14,
    FMOD_SOUND_TYPE_RAW = 16,
    FMOD_SOUND_TYPE_S3M = 17,
    FMOD_SOUND_TYPE_USER = 18,
    FMOD_SOUND_TYPE_WAV = 20,
    FMOD_SOUND_TYPE_XM = 21,
};

typedef int FMOD_SOUND_FORMAT;
enum : int
{
    FMOD_SOUND_FORMAT_NONE = 0,
    FMOD_SOUND_FORMAT_PCM8 = 1,
    FMOD_SOUND_FORMAT_PCM16 = 2,
    FMOD_SOUND_FORMAT_PCM24 = 3,
    FMOD_SOUND_FORMAT_PCM32 = 4,
    FMOD_SOUND_FORMAT_PCMFLOAT = 5,
};

typedef int FMOD_OPENSTATE;
enum : int
{
    FMOD_OPENSTATE_READY = 0,
    FMOD_OPENSTATE_LOADING = 1,
    FMOD_OPENSTATE_ERROR = 2,
};

typedef int FMOD_DELAYTYPE;
enum : int
{
    FMOD_DELAYTYPE_DSPCLOCK_START = 1,
    FMOD_DELAYTYPE_DSPCLOCK_END = 2,
    FMOD_DELAYTYPE_DSPCLOCK_PAUSE = 3,
};

typedef int FMOD_OUTPUTTYPE;
enum : int
{
    FMOD_OUTPUTTYPE_AUTODETECT = 0, ///< the WAV-file driver when one is set, else no sound
    FMOD_OUTPUTTYPE_NOSOUND = 2,    ///< mixed on the clock and discarded
    FMOD_OUTPUTTYPE_WAVWRITER = 3,  ///< the WAV-file driver (AudioKitSetOutputFile)
    FMOD_OUTPUTTYPE_MANUAL = 4,     ///< no thread, no clock: System::MixBlocks into a capture
};

typedef int FMOD_SPEAKERMODE; ///< 1 mono, 2 stereo, 3 quad, 4 surround, 5 5.1, 6 7.1, 7 matrix stereo
enum : int
{
    FMOD_SPEAKERMODE_MONO = 1,
    FMOD_SPEAKERMODE_STEREO = 2,
    FMOD_SPEAKERMODE_QUAD = 3,
    FMOD_SPEAKERMODE_SURROUND = 4,
    FMOD_SPEAKERMODE_5POINT1 = 5,
    FMOD_SPEAKERMODE_7POINT1 = 6,
    FMOD_SPEAKERMODE_MATRIXSTEREO = 7,
};

typedef int FMOD_RESAMPLER;
enum : int
{
    FMOD_RESAMPLER_LINEAR = 1,
};

typedef int FMOD_CHANNELINDEX;
enum : int
{
    FMOD_CHANNEL_FREE = -1,  ///< any free channel
    FMOD_CHANNEL_REUSE = -2, ///< the channel passed in, stopped first
};

typedef unsigned int FMOD_MEMORY_TYPE;
enum : unsigned int
{
    FMOD_MEMORY_STREAM_FILE = 0x1,
    FMOD_MEMORY_STREAM_DECODE = 0x2,
    FMOD_MEMORY_SAMPLEDATA = 0x4,
    FMOD_MEMORY_DSP_BUFFER = 0x8,
    FMOD_MEMORY_NORMAL = 0x0,
    FMOD_MEMORY_ALL = 0xffffffff,
};

typedef int FMOD_SYSTEM_CALLBACKTYPE;
enum : int
{
    FMOD_SYSTEM_CALLBACKTYPE_DEVICELISTCHANGED = 0,
};

typedef int FMOD_CHANNEL_CALLBACKTYPE;
enum : int
{
    FMOD_CHANNEL_CALLBACKTYPE_END = 0,
};

typedef int FMOD_DSP_TYPE;
enum : int
{
    FMOD_DSP_TYPE_UNKNOWN = 0,
    FMOD_DSP_TYPE_MIXER = 1, ///< passes its input through
    FMOD_DSP_TYPE_LOWPASS = 3,
    FMOD_DSP_TYPE_HIGHPASS = 5,
};

// ---- Callbacks and records ---------------------------------------------------------------
typedef void* (*FMOD_MEMORY_ALLOCCALLBACK)(unsigned int size, FMOD_MEMORY_TYPE type, const char* source);
typedef void* (*FMOD_MEMORY_REALLOCCALLBACK)(void* ptr, unsigned int size, FMOD_MEMORY_TYPE type, const char* source);
typedef void (*FMOD_MEMORY_FREECALLBACK)(void* ptr, FMOD_MEMORY_TYPE type, const char* source);

typedef FMOD_RESULT (*FMOD_FILE_OPENCALLBACK)(const char* name, int unicode, unsigned int* filesize, void** handle,
                                              void** userdata);
typedef FMOD_RESULT (*FMOD_FILE_CLOSECALLBACK)(void* handle, void* userdata);
typedef FMOD_RESULT (*FMOD_FILE_READCALLBACK)(void* handle, void* buffer, unsigned int sizebytes,
                                              unsigned int* bytesread, void* userdata);
typedef FMOD_RESULT (*FMOD_FILE_SEEKCALLBACK)(void* handle, unsigned int pos, void* userdata);
/// Asynchronous reads are not offered: setFileSystem takes these only as null.
typedef FMOD_RESULT (*FMOD_FILE_ASYNCCALLBACK)(void* info, void* userdata);

typedef FMOD_RESULT (*FMOD_SYSTEM_CALLBACK)(FMOD::System* system, FMOD_SYSTEM_CALLBACKTYPE type, void* data1,
                                            void* data2);
typedef FMOD_RESULT (*FMOD_CHANNEL_CALLBACK)(FMOD::Channel* channel, FMOD_CHANNEL_CALLBACKTYPE type, void* data1,
                                             void* data2);
typedef float (*FMOD_3D_ROLLOFFCALLBACK)(FMOD::Channel* channel, float distance);

typedef FMOD_RESULT (*FMOD_SOUND_PCMREADCALLBACK)(FMOD::Sound* sound, void* data, unsigned int datalen);
typedef FMOD_RESULT (*FMOD_SOUND_PCMSETPOSCALLBACK)(FMOD::Sound* sound, int subsound, unsigned int position,
                                                    FMOD_TIMEUNIT postype);
typedef FMOD_RESULT (*FMOD_SOUND_NONBLOCKCALLBACK)(FMOD::Sound* sound, FMOD_RESULT result);

/// What createSound needs beyond the name and mode. Zero every field and set cbsize to
/// sizeof (216); a field left 0 means "not given".
struct FMOD_CREATESOUNDEXINFO
{
    int cbsize;
    unsigned int length;     ///< bytes of the data: the region after fileoffset, a memory block, a user sound
    unsigned int fileoffset; ///< where the data starts in the file
    int numchannels;         ///< raw and user sounds
    int defaultfrequency;    ///< raw and user sounds
    FMOD_SOUND_FORMAT format; ///< raw and user sounds
    unsigned int decodebuffersize; ///< frames a stream decodes ahead (0: the stream buffer size)
    int initialsubsound;
    int numsubsounds;
    int reserved0;
    FMOD_SOUND_PCMREADCALLBACK pcmreadcallback;
    FMOD_SOUND_PCMSETPOSCALLBACK pcmsetposcallback;
    FMOD_SOUND_NONBLOCKCALLBACK nonblockcallback;
    FMOD_SOUND_TYPE suggestedsoundtype;
    int reserved1;
    FMOD_FILE_OPENCALLBACK useropen;
    FMOD_FILE_CLOSECALLBACK userclose;
    FMOD_FILE_READCALLBACK userread;
    FMOD_FILE_SEEKCALLBACK userseek;
    void* userdata; ///< the sound's user data from the start
    unsigned char reserved[216 - 112];
};
static_assert(sizeof(FMOD_CREATESOUNDEXINFO) == 216, "the engine hands a record of 216 bytes");

struct FMOD_VECTOR
{
    float x, y, z;
};

/// A channel's sends into the reverb: direct and room levels in millibels.
struct FMOD_REVERB_CHANNELPROPERTIES
{
    int Direct;
    int Room;
    unsigned int Flags;
    FMOD::DSP* ConnectionPoint;
};

/// A reverb's settings. Levels in millibels, times in seconds.
struct FMOD_REVERB_PROPERTIES
{
    int Instance;
    int Environment;
    float EnvDiffusion;
    int Room;
    int RoomHF;
    int RoomLF;
    float DecayTime;
    float DecayHFRatio;
    float DecayLFRatio;
    int Reflections;
    float ReflectionsDelay;
    int Reverb;
    float ReverbDelay;
    float ModulationTime;
    float ModulationDepth;
    float HFReference;
    float LFReference;
    float Diffusion;
    float Density;
    unsigned int Flags;
};

struct FMOD_DSP_STATE
{
    FMOD::DSP* instance;
    void* plugindata; ///< the unit's own, set by its create callback
    unsigned short speakermask;
};

typedef FMOD_RESULT (*FMOD_DSP_CREATECALLBACK)(FMOD_DSP_STATE* state);
typedef FMOD_RESULT (*FMOD_DSP_RELEASECALLBACK)(FMOD_DSP_STATE* state);
typedef FMOD_RESULT (*FMOD_DSP_RESETCALLBACK)(FMOD_DSP_STATE* state);
/// Interleaved floats: inchannels per frame in, outchannels per frame out, length frames.
typedef FMOD_RESULT (*FMOD_DSP_READCALLBACK)(FMOD_DSP_STATE* state, float* inbuffer, float* outbuffer,
                                             unsigned int length, int inchannels, int outchannels);
typedef FMOD_RESULT (*FMOD_DSP_SETPOSITIONCALLBACK)(FMOD_DSP_STATE* state, unsigned int position);
typedef FMOD_RESULT (*FMOD_DSP_SETPARAMCALLBACK)(FMOD_DSP_STATE* state, int index, float value);
typedef FMOD_RESULT (*FMOD_DSP_GETPARAMCALLBACK)(FMOD_DSP_STATE* state, int index, float* value, char* valuestr);

struct FMOD_DSP_PARAMETERDESC
{
    float min;
    float max;
    float defaultval;
    char name[16];
    char label[16];
    const char* description;
};

struct FMOD_DSP_DESCRIPTION
{
    char name[32];
    unsigned int version;
    int channels; ///< 0: the mixer's width
    FMOD_DSP_CREATECALLBACK create;
    FMOD_DSP_RELEASECALLBACK release;
    FMOD_DSP_RESETCALLBACK reset;
    FMOD_DSP_READCALLBACK read;
    FMOD_DSP_SETPOSITIONCALLBACK setposition;
    int numparameters;
    FMOD_DSP_PARAMETERDESC* paramdesc;
    FMOD_DSP_SETPARAMCALLBACK setparameter;
    FMOD_DSP_GETPARAMCALLBACK getparameter;
    void* userdata; ///< the unit's user data from the start
};

typedef unsigned int FMOD_CAPS;
typedef unsigned int FMOD_INITFLAGS;

namespace FMOD
{
// ---- Globals -----------------------------------------------------------------------------
/// Bits of kit diagnostics printed to the console (0 none).
FMOD_RESULT setDebugLevel(unsigned int level);
/// Every allocation of the kit after this goes through the three hooks. Refused (32) while a
/// system exists; a fixed pool is not offered (poolmem must be null, poollen 0).
FMOD_RESULT setMemoryCallbacks(void* poolmem, int poollen, FMOD_MEMORY_ALLOCCALLBACK useralloc,
                               FMOD_MEMORY_REALLOCCALLBACK userrealloc, FMOD_MEMORY_FREECALLBACK userfree,
                               FMOD_MEMORY_TYPE memtypeflags);
FMOD_RESULT createSystem(System** system);

// ---- System ------------------------------------------------------------------------------
class System
{
public:
    FMOD_RESULT release();
    FMOD_RESULT init(int maxchannels, FMOD_INITFLAGS flags, void* extradriverdata);
    FMOD_RESULT close();
    FMOD_RESULT update();

    // Before init.
    FMOD_RESULT setOutput(FMOD_OUTPUTTYPE output);
    FMOD_RESULT getOutput(FMOD_OUTPUTTYPE* output);
    FMOD_RESULT getNumDrivers(int* numdrivers);
    FMOD_RESULT getDriverInfo(int id, char* name, int namelen);
    FMOD_RESULT getDriverCaps(int id, FMOD_CAPS* caps, int* controlpaneloutputrate, FMOD_SPEAKERMODE* controlpanelspeakermode);
    FMOD_RESULT setDriver(int driver);
    FMOD_RESULT getDriver(int* driver);
    FMOD_RESULT setSpeakerMode(FMOD_SPEAKERMODE speakermode);
    FMOD_RESULT getSpeakerMode(FMOD_SPEAKERMODE* speakermode);
    FMOD_RESULT setDSPBufferSize(unsigned int bufferlength, int numbuffers);
    FMOD_RESULT getDSPBufferSize(unsigned int* bufferlength, int* numbuffers);
    /// 37 for a rate outside 8000..192000 Hz or a channel count outside 0..8 / 1..16.
    FMOD_RESULT setSoftwareFormat(int samplerate, FMOD_SOUND_FORMAT format, int numoutputchannels,
                                  int maxinputchannels, FMOD_RESAMPLER resamplemethod);
    FMOD_RESULT getSoftwareFormat(int* samplerate, FMOD_SOUND_FORMAT* format, int* numoutputchannels,
                                  int* maxinputchannels, FMOD_RESAMPLER* resamplemethod, int* bits);
    FMOD_RESULT setSoftwareChannels(int numsoftwarechannels);
    FMOD_RESULT getSoftwareChannels(int* numsoftwarechannels);
    FMOD_RESULT setStreamBufferSize(unsigned int filebuffersize, FMOD_TIMEUNIT filebuffersizetype);
    FMOD_RESULT setFileSystem(FMOD_FILE_OPENCALLBACK useropen, FMOD_FILE_CLOSECALLBACK userclose,
                              FMOD_FILE_READCALLBACK userread, FMOD_FILE_SEEKCALLBACK userseek,
                              FMOD_FILE_ASYNCCALLBACK userasyncread, FMOD_FILE_ASYNCCALLBACK userasynccancel,
                              int blockalign);

    // Any time.
    FMOD_RESULT setCallback(FMOD_SYSTEM_CALLBACK callback);
    FMOD_RESULT set3DRolloffCallback(FMOD_3D_ROLLOFFCALLBACK callback);
    FMOD_RESULT set3DSettings(float dopplerscale, float distancefactor, float rolloffscale);
    FMOD_RESULT get3DSettings(float* dopplerscale, float* distancefactor, float* rolloffscale);
    FMOD_RESULT set3DListenerAttributes(int listener, const FMOD_VECTOR* pos, const FMOD_VECTOR* vel,
                                        const FMOD_VECTOR* forward, const FMOD_VECTOR* up);
    FMOD_RESULT get3DListenerAttributes(int listener, FMOD_VECTOR* pos, FMOD_VECTOR* vel, FMOD_VECTOR* forward,
                                        FMOD_VECTOR* up);
    FMOD_RESULT setUserData(void* userdata);
    FMOD_RESULT getUserData(void** userdata);

    // After init.
    FMOD_RESULT getMasterChannelGroup(ChannelGroup** channelgroup);
    FMOD_RESULT createChannelGroup(const char* name, ChannelGroup** channelgroup);
    FMOD_RESULT createSound(const char* name_or_data, FMOD_MODE mode, FMOD_CREATESOUNDEXINFO* exinfo, Sound** sound);
    FMOD_RESULT createStream(const char* name_or_data, FMOD_MODE mode, FMOD_CREATESOUNDEXINFO* exinfo, Sound** sound);
    FMOD_RESULT createDSP(FMOD_DSP_DESCRIPTION* description, DSP** dsp);
    FMOD_RESULT createDSPByType(FMOD_DSP_TYPE type, DSP** dsp);
    FMOD_RESULT createReverb(Reverb** reverb);
    FMOD_RESULT playSound(FMOD_CHANNELINDEX channelid, Sound* sound, bool paused, Channel** channel);
    FMOD_RESULT playDSP(FMOD_CHANNELINDEX channelid, DSP* dsp, bool paused, Channel** channel);
    FMOD_RESULT getChannelsPlaying(int* channels);
    FMOD_RESULT getDSPClock(unsigned int* hi, unsigned int* lo);

    /// The manual output only: mixes n blocks now, on the calling thread, appending them to
    /// the capture (interleaved floats, the output's channel count per frame).
    FMOD_RESULT MixBlocks(unsigned int n);
    FMOD_RESULT GetCapture(const float** samples, size_t* frames);
    FMOD_RESULT ClearCapture();

protected:
    System() = default;
    ~System() = default;
};

// ---- Sound -------------------------------------------------------------------------------
class Sound
{
public:
    FMOD_RESULT release();
    FMOD_RESULT getSystemObject(System** system);
    FMOD_RESULT getLength(unsigned int* length, FMOD_TIMEUNIT lengthtype);
    FMOD_RESULT getFormat(FMOD_SOUND_TYPE* type, FMOD_SOUND_FORMAT* format, int* channels, int* bits);
    FMOD_RESULT getNumSubSounds(int* numsubsounds);
    FMOD_RESULT getSubSound(int index, Sound** subsound);
    FMOD_RESULT getOpenState(FMOD_OPENSTATE* openstate, unsigned int* percentbuffered, bool* starving, bool* diskbusy);
    FMOD_RESULT setDefaults(float frequency, float volume, float pan, int priority);
    FMOD_RESULT getDefaults(float* frequency, float* volume, float* pan, int* priority);
    FMOD_RESULT setMode(FMOD_MODE mode);
    FMOD_RESULT getMode(FMOD_MODE* mode);
    /// Inclusive frame range, 37 when start > end or end lies beyond the sound.
    FMOD_RESULT setLoopPoints(unsigned int loopstart, FMOD_TIMEUNIT loopstarttype, unsigned int loopend,
                              FMOD_TIMEUNIT loopendtype);
    FMOD_RESULT getLoopPoints(unsigned int* loopstart, FMOD_TIMEUNIT loopstarttype, unsigned int* loopend,
                              FMOD_TIMEUNIT loopendtype);
    FMOD_RESULT setUserData(void* userdata);
    FMOD_RESULT getUserData(void** userdata);

protected:
    Sound() = default;
    ~Sound() = default;
};

// ---- Channel -----------------------------------------------------------------------------
/// A playing voice. Valid from playSound until its end callback has run; afterwards every
/// call answers 36 until the slot plays again.
class Channel
{
public:
    FMOD_RESULT stop();
    FMOD_RESULT setPaused(bool paused);
    FMOD_RESULT getPaused(bool* paused);
    FMOD_RESULT setVolume(float volume);
    FMOD_RESULT getVolume(float* volume);
    FMOD_RESULT setFrequency(float frequency);
    FMOD_RESULT getFrequency(float* frequency);
    FMOD_RESULT setPan(float pan);
    FMOD_RESULT getPan(float* pan);
    FMOD_RESULT setMute(bool mute);
    FMOD_RESULT getMute(bool* mute);
    FMOD_RESULT setPriority(int priority);
    FMOD_RESULT getPriority(int* priority);
    FMOD_RESULT setPosition(unsigned int position, FMOD_TIMEUNIT postype);
    FMOD_RESULT getPosition(unsigned int* position, FMOD_TIMEUNIT postype);
    FMOD_RESULT setDelay(FMOD_DELAYTYPE delaytype, unsigned int delayhi, unsigned int delaylo);
    FMOD_RESULT getDelay(FMOD_DELAYTYPE delaytype, unsigned int* delayhi, unsigned int* delaylo);
    FMOD_RESULT setMode(FMOD_MODE mode);
    FMOD_RESULT getMode(FMOD_MODE* mode);
    FMOD_RESULT setChannelGroup(ChannelGroup* channelgroup);
    FMOD_RESULT getChannelGroup(ChannelGroup** channelgroup);
    FMOD_RESULT setCallback(FMOD_CHANNEL_CALLBACK callback);
    FMOD_RESULT set3DAttributes(const FMOD_VECTOR* pos, const FMOD_VECTOR* vel);
    FMOD_RESULT get3DAttributes(FMOD_VECTOR* pos, FMOD_VECTOR* vel);
    FMOD_RESULT set3DMinMaxDistance(float mindistance, float maxdistance);
    FMOD_RESULT get3DMinMaxDistance(float* mindistance, float* maxdistance);
    FMOD_RESULT set3DDopplerLevel(float level);
    FMOD_RESULT set3DPanLevel(float level);
    FMOD_RESULT set3DSpread(float angle);
    FMOD_RESULT set3DConeOrientation(FMOD_VECTOR* orientation);
    FMOD_RESULT set3DConeSettings(float insideconeangle, float outsideconeangle, float outsidevolume);
    FMOD_RESULT setReverbProperties(const FMOD_REVERB_CHANNELPROPERTIES* prop);
    FMOD_RESULT getReverbProperties(FMOD_REVERB_CHANNELPROPERTIES* prop);
    FMOD_RESULT isPlaying(bool* isplaying);
    FMOD_RESULT isVirtual(bool* isvirtual);
    FMOD_RESULT getCurrentSound(Sound** sound);
    FMOD_RESULT getIndex(int* index);
    FMOD_RESULT setUserData(void* userdata);
    FMOD_RESULT getUserData(void** userdata);

protected:
    Channel() = default;
    ~Channel() = default;
};

// ---- ChannelGroup ------------------------------------------------------------------------
class ChannelGroup
{
public:
    FMOD_RESULT release();
    FMOD_RESULT setVolume(float volume);
    FMOD_RESULT getVolume(float* volume);
    /// A linear factor beside the volume (the mixer's faders set it).
    FMOD_RESULT setGain(float gain);
    FMOD_RESULT getGain(float* gain);
    /// Multiplies the frequency of every channel below.
    FMOD_RESULT setPitch(float pitch);
    FMOD_RESULT getPitch(float* pitch);
    FMOD_RESULT setPaused(bool paused);
    FMOD_RESULT getPaused(bool* paused);
    FMOD_RESULT setMute(bool mute);
    FMOD_RESULT getMute(bool* mute);
    FMOD_RESULT stop();
    /// Moves group (with its channels and groups) under this one.
    FMOD_RESULT addGroup(ChannelGroup* group);
    FMOD_RESULT getNumGroups(int* numgroups);
    FMOD_RESULT getGroup(int index, ChannelGroup** group);
    FMOD_RESULT getParentGroup(ChannelGroup** group);
    /// The group's head unit: what its signal leaves through.
    FMOD_RESULT getDSPHead(DSP** dsp);
    /// Puts dsp right below the head, above the units added before.
    FMOD_RESULT addDSP(DSP* dsp, DSPConnection** connection);
    FMOD_RESULT getName(char* name, int namelen);
    FMOD_RESULT getNumChannels(int* numchannels);
    FMOD_RESULT getChannel(int index, Channel** channel);
    FMOD_RESULT setUserData(void* userdata);
    FMOD_RESULT getUserData(void** userdata);

protected:
    ChannelGroup() = default;
    ~ChannelGroup() = default;
};

// ---- DSP ---------------------------------------------------------------------------------
class DSP
{
public:
    FMOD_RESULT release();
    FMOD_RESULT getSystemObject(System** system);
    /// Makes target an input of this unit; 13 when that would close a loop.
    FMOD_RESULT addInput(DSP* target, DSPConnection** connection);
    FMOD_RESULT disconnectFrom(DSP* target);
    FMOD_RESULT disconnectAll(bool inputs, bool outputs);
    /// Takes the unit out of the graph, joining its inputs to its outputs.
    FMOD_RESULT remove();
    FMOD_RESULT getNumInputs(int* numinputs);
    FMOD_RESULT getNumOutputs(int* numoutputs);
    FMOD_RESULT getInput(int index, DSP** input, DSPConnection** inputconnection);
    FMOD_RESULT getOutput(int index, DSP** output, DSPConnection** outputconnection);
    /// An inactive unit is not processed, nor anything below it: it gives silence.
    FMOD_RESULT setActive(bool active);
    FMOD_RESULT getActive(bool* active);
    /// A bypassed unit passes its input through without its read callback.
    FMOD_RESULT setBypass(bool bypass);
    FMOD_RESULT getBypass(bool* bypass);
    FMOD_RESULT reset();
    FMOD_RESULT setParameter(int index, float value);
    FMOD_RESULT getParameter(int index, float* value, char* valuestr, int valuestrlen);
    FMOD_RESULT getNumParameters(int* numparams);
    FMOD_RESULT getInfo(char* name, unsigned int* version, int* channels, int* configwidth, int* configheight);
    FMOD_RESULT getType(FMOD_DSP_TYPE* type);
    FMOD_RESULT setUserData(void* userdata);
    FMOD_RESULT getUserData(void** userdata);

protected:
    DSP() = default;
    ~DSP() = default;
};

class DSPConnection
{
public:
    FMOD_RESULT getInput(DSP** input);
    FMOD_RESULT getOutput(DSP** output);
    FMOD_RESULT setMix(float volume);
    FMOD_RESULT getMix(float* volume);

protected:
    DSPConnection() = default;
    ~DSPConnection() = default;
};

// ---- Reverb ------------------------------------------------------------------------------
/// A positioned reverb's settings. The mixer applies no reverb: the objects keep what they
/// are given.
class Reverb
{
public:
    FMOD_RESULT release();
    FMOD_RESULT set3DAttributes(const FMOD_VECTOR* position, float mindistance, float maxdistance);
    FMOD_RESULT get3DAttributes(FMOD_VECTOR* position, float* mindistance, float* maxdistance);
    FMOD_RESULT setProperties(const FMOD_REVERB_PROPERTIES* properties);
    FMOD_RESULT getProperties(FMOD_REVERB_PROPERTIES* properties);
    FMOD_RESULT setActive(bool active);
    FMOD_RESULT getActive(bool* active);
    FMOD_RESULT setUserData(void* userdata);
    FMOD_RESULT getUserData(void** userdata);

protected:
    Reverb() = default;
    ~Reverb() = default;
};
} // namespace FMOD

// ---- The layer's own settings ------------------------------------------------------------
enum AudioKitWavFormat : int
{
    kAudioKitWavFloat32 = 0,
    kAudioKitWavPCM16 = 1,
};
/// The WAV-file driver: present while a path is set (empty: none). A system initialised
/// afterwards on the WAV driver writes there; a running system sees the driver list change
/// at its next update.
void AudioKitSetOutputFile(const char* path, AudioKitWavFormat format = kAudioKitWavFloat32);
/// The clock that paces the no-sound and WAV outputs (null: the monotonic clock). The player
/// hands its run loop's clock, virtual when headless.
void AudioKitSetHostClock(HostClock* clock);
/// Runs once on each kit thread that calls back into the engine (mixer and stream), before
/// its first callback.
void AudioKitSetThreadStartCallback(void (*callback)());

/// Holds the system's lock of a channel for a run of calls this thread makes on that system,
/// so that the run's calls do not each take it again; the mixer runs before or after the whole
/// run, never inside it. Nests; a null channel holds nothing. Keep the run to kit calls and
/// plain work: nothing in it may wait for another thread that calls the kit.
class AudioKitCallRun
{
public:
    explicit AudioKitCallRun(FMOD::Channel* channel);
    ~AudioKitCallRun();
    AudioKitCallRun(const AudioKitCallRun&) = delete;
    AudioKitCallRun& operator=(const AudioKitCallRun&) = delete;

private:
    void* m_Held = nullptr; ///< the system this run locked; null when an outer run holds it
    void* m_Outer = nullptr;
};
