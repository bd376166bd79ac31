#pragma once
// A concrete director player for the tests, with a chosen time mode and update phase, that
// records its topology calls; and a native playable that records its frame calls.
#include <atomic>
#include <string>
#include <vector>

#include "Runtime/Animator/Director/DirectorPlayer.h"
#include "Runtime/Animator/Director/Playable.h"
#include "Runtime/Core/Threads/Thread.h"

class TestDirectorPlayer : public DirectorPlayer
{
    ORVEX_DECLARE_OBJECT_CLASS_WITH_ID(TestDirectorPlayer, DirectorPlayer, ClassIDType(321), false)

    TestDirectorPlayer(MemLabelIdentifier label, ObjectCreationMode mode) : DirectorPlayer(label, mode) {}

    void CollectPhaseCallbacks(dynamic_array<DirectorPhaseRequest>& requests) override
    {
        DirectorPlayer::CollectPhaseCallbacks(requests);
        for (const DirectorPhaseRequest& request : extraRequests)
            requests.push_back(request);
    }
    int32_t GetTimeMode() const override { return timeMode; }
    void ApplyUpdatePhase() override
    {
        if (m_Graph)
            m_Graph->SetUpdatePhase(updatePhase);
    }
    void OnGraphTopologyChanged(DirectorFrameInfo& info, Playable* root, int32_t outputPort) override
    {
        topologyChanges.push_back({info.frameCounter, root, outputPort});
    }

    struct TopologyChange
    {
        uint32_t frameCounter;
        Playable* root;
        int32_t outputPort;
    };

    int32_t timeMode = kDirectorTimeModeGame;
    int32_t updatePhase = kDirectorPhaseUpdate;
    std::vector<TopologyChange> topologyChanges;
    std::vector<DirectorPhaseRequest> extraRequests; ///< asked for after the base player's
};

inline Object* ProduceTestDirectorPlayer(MemLabelIdentifier label, ObjectCreationMode mode)
{
    return ProduceObjectOfClass<TestDirectorPlayer>(label, mode);
}

/// Registers the class (and its bases) once per object registry.
inline void RegisterTestDirectorPlayer()
{
    if (Object::GetClassRTTI(TestDirectorPlayer::kClassIDStatic))
        return;
    if (!Object::GetClassRTTI(ClassID(DirectorPlayer)))
        RegisterClass_DirectorPlayer();
    Object::RegisterClass(TestDirectorPlayer::kClassIDStatic, ClassID(DirectorPlayer), "TestDirectorPlayer",
                          int(sizeof(TestDirectorPlayer)), &ProduceTestDirectorPlayer, false);
    Object::BuildDerivationTable();
}

inline TestDirectorPlayer* NewTestDirectorPlayer()
{
    RegisterTestDirectorPlayer();
    return static_cast<TestDirectorPlayer*>(
        Object::Produce(TestDirectorPlayer::kClassIDStatic, 0, kMemBaseObject, kCreateObjectDefault));
}

/// A native playable that counts its frame calls, notes whether any ran off the main thread
/// and, when told, reports itself unsafe for the workers as script playables do.
class RecordingPlayable : public Playable
{
public:
    explicit RecordingPlayable(std::string playableName = "", bool safe = true)
        : name(std::move(playableName)), parallelSafe(safe)
    {
    }

    bool IsParallelSafe() const override { return parallelSafe && Playable::IsParallelSafe(); }
    void PrepareFrame(const DirectorFrameInfo& info) override
    {
        Note(info);
        prepares.fetch_add(1);
        Playable::PrepareFrame(info);
    }
    void ProcessFrame(int32_t outputPort, const DirectorFrameInfo& info, DirectorPlayer* player, void* user) override
    {
        Note(info);
        processes.fetch_add(1);
        lastPlayer = player;
        lastOutputPort = outputPort;
        Playable::ProcessFrame(outputPort, info, player, user);
    }

    std::string name;
    bool parallelSafe;
    std::atomic<int> prepares{0};
    std::atomic<int> processes{0};
    std::atomic<bool> calledOffMainThread{false};
    uint32_t lastFrameCounter = 0;
    double lastTime = 0.0;
    DirectorPlayer* lastPlayer = nullptr;
    int32_t lastOutputPort = -1;

private:
    void Note(const DirectorFrameInfo& info)
    {
        if (!CurrentThreadIsMainThread())
            calledOffMainThread = true;
        lastFrameCounter = info.frameCounter;
        lastTime = info.time;
    }
};
