// Writes the seed corpus of fuzz/streamed_clip_fuzzer: the curve count, then the key stream
// of a clip baked from curves and of a few streams written by the clip builder.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Startup/InitCleanupRegistry.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Tools/AnimatorBuilder/ClipBuilder.h"

using animatorbuilder::StreamedKey;

namespace
{
bool WriteWords(const std::string& path, uint32_t curves, std::vector<uint32_t> words)
{
    words.insert(words.begin(), curves);
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const bool ok = std::fwrite(words.data(), 4, words.size(), file) == words.size();
    return std::fclose(file) == 0 && ok;
}

bool WriteSeed(const std::string& path, uint32_t curves, const std::vector<StreamedKey>& keys)
{
    return WriteWords(path, curves, animatorbuilder::WriteStreamedClipData(keys));
}

/// A position curve of three keys and a float curve of two, baked.
bool WriteBakedSeed(const std::string& path)
{
    AnimationClip* clip =
        static_cast<AnimationClip*>(Object::Produce(ClassID(AnimationClip), 0, kMemBaseObject, kCreateObjectDefault));
    clip->m_PositionCurves.resize(1);
    Vector3AnimationCurve& position = clip->m_PositionCurves[0].curve;
    for (int k = 0; k < 3; ++k)
    {
        KeyframeTpl<Vector3f> key(0.5f * float(k), Vector3f(float(k), 1, -float(k * k)));
        key.inSlope = key.outSlope = Vector3f(1, 0, -2 * float(k));
        position.AddKey(key);
    }
    clip->m_FloatCurves.resize(1);
    clip->m_FloatCurves[0].attribute = "m_Intensity";
    clip->m_FloatCurves[0].classID = 108;
    clip->m_FloatCurves[0].curve.AddKey(KeyframeTpl<float>(0.25f, 2.0f));
    clip->m_FloatCurves[0].curve.AddKey(KeyframeTpl<float>(1.0f, 5.0f));
    animatorbuilder::BuildMuscleClip(*clip, true);
    const kinevo::StreamedClip& streamed = clip->GetMuscleClipConstant()->m_Clip->m_StreamedClip;
    const std::vector<uint32_t> words(streamed.data.Get(), streamed.data.Get() + streamed.dataCount);
    const bool ok = WriteWords(path, streamed.curveCount, words);
    DestroyObjectImmediate(clip);
    return ok;
}

/// Every curve keyed at each frame of a clip of the given length: cubic segments of a sine.
std::vector<StreamedKey> SineKeys(uint32_t curves, uint32_t frames, float step)
{
    std::vector<StreamedKey> keys;
    for (uint32_t f = 0; f < frames; ++f)
        for (uint32_t c = 0; c < curves; ++c)
        {
            StreamedKey key;
            key.curve = c;
            key.time = float(f) * step;
            const float phase = key.time + 0.3f * float(c);
            key.coefficients[0] = -0.1f;
            key.coefficients[1] = 0.2f;
            key.coefficients[2] = std::cos(phase);
            key.coefficients[3] = std::sin(phase);
            keys.push_back(key);
        }
    return keys;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s <seed folder>\n", argv[0]);
        return 2;
    }
    SetCurrentThreadAsMainThread();
    GetMemoryManager().AttachThread(0);
    ExecuteInitCallbacks();
    RegisterClass_AnimationClip();
    Object::BuildDerivationTable();
    const std::string folder = argv[1];
    std::vector<StreamedKey> sparse = SineKeys(3, 4, 2.5f);
    sparse.erase(sparse.begin() + 4); // curve 1 misses its second key
    const bool ok = WriteBakedSeed(folder + "/baked") && WriteSeed(folder + "/five_curves", 5, SineKeys(5, 20, 0.5f)) &&
                    WriteSeed(folder + "/sparse", 3, sparse) && WriteSeed(folder + "/one_key", 1, SineKeys(1, 1, 1));
    return ok ? 0 : 1;
}
