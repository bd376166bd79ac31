// Skin matrices of a renderer below an optimized Animator: a 60-node skeleton, 40 bones with
// bind poses. BM_AnimatedPoseSkinning is the skinning hook's work on the Animator's global
// matrix pose (the job record made and released as the renderer and the hook do);
// the reference is the renderer's own path over a hierarchy of 60 Transforms with the same local
// poses: each bone's local-to-world matrix, then the root's inverse and the bind pose. Both label
// the sum of their matrices.
#include <benchmark/benchmark.h>

#include <cmath>
#include <new>
#include <string>

#include "Runtime/Animation/Kinevo/Skeleton.h"
#include "Runtime/Animator/SkeletonBinding.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Simd/MatrixKernels.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/ObjectTable.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Player/ModuleInterfaces.h"
#include "Runtime/Renderers/SkinnedMeshRenderer.h"

namespace
{
constexpr int kNodes = 60;
constexpr int kBones = 40;
constexpr int kRootNode = 1; ///< the renderer's own object

/// Node 0 the Animator, node 1 the renderer, 2 the first bone; below it a binary tree.
int32_t ParentOf(int node)
{
    return node <= 2 ? (node == 0 ? -1 : 0) : 2 + (node - 3) / 2;
}
int BoneNode(int bone)
{
    return kNodes - kBones + bone;
}
Vector3f LocalPosition(int node)
{
    return Vector3f(0.1f * float(node % 3), 0.2f, 0.05f * float(node % 5));
}
Quaternionf LocalRotation(int node)
{
    return EulerToQuaternion(
        Vector3f(0.1f * float(node % 7), 0.05f * float(node % 4), -0.08f * float(node % 3)));
}

double Sum(const Matrix4x4f* matrices, int count)
{
    double sum = 0;
    for (int k = 0; k < count; ++k)
        for (int i = 0; i < 16; ++i)
            sum += matrices[k][i];
    return sum;
}

struct Bench
{
    kinevo::memory::KinevoAllocator allocator{kMemAnimation};
    kinevo::Skeleton* skeleton = nullptr;
    kinevo::MatrixPose* pose = nullptr;
    uint16_t indices[kBones];
    SharedMeshData* mesh = nullptr;
    Transform* nodes[kNodes] = {};
    alignas(64) Matrix4x4f out[kBones];

    Bench()
    {
        InitializeObjectStatics();
        RegisterClass_GameObject();
        RegisterClass_Transform();
        Object::BuildDerivationTable();
        MessageHandler::Initialize();
        GetMessageHandler().ResolveCallbacks();
        InitializeClass_GameObject();

        skeleton = kinevo::AllocateSkeleton(kNodes, 0, allocator);
        pose = kinevo::AllocateMatrixPose(*skeleton, allocator);
        for (int i = 0; i < kNodes; ++i)
        {
            skeleton->m_Node[i].m_ParentId = ParentOf(i);
            nodes[i] =
                &CreateGameObject(("Node" + std::to_string(i)).c_str(), "Transform", nullptr).GetTransform();
            if (i > 0)
                nodes[i]->SetParent(nodes[ParentOf(i)]);
            nodes[i]->SetLocalPosition(LocalPosition(i));
            nodes[i]->SetLocalRotation(LocalRotation(i));
            kinevo::xform x = kinevo::math::IdentityXForm();
            const Vector3f t = LocalPosition(i);
            const Quaternionf q = LocalRotation(i);
            x.t = {t.x, t.y, t.z, 0};
            x.q = {q.x, q.y, q.z, q.w};
            kinevo::math::XFormToMatrix(x, pose->m_X[i]);
        }
        kinevo::LocalToGlobalMatrixPose(*skeleton, *pose, *pose);

        mesh = ORVEX_NEW(SharedMeshData, kMemVertexData)(kMemVertexData);
        const Matrix4x4f body = nodes[kRootNode]->GetLocalToWorldMatrix();
        for (int k = 0; k < kBones; ++k)
        {
            indices[k] = uint16_t(BoneNode(k));
            Matrix4x4f inverseBone;
            InvertGeneralMatrix4x4(nodes[BoneNode(k)]->GetLocalToWorldMatrix(), inverseBone);
            mesh->bindPoses.push_back(inverseBone * body);
        }
    }
    static Bench& Get()
    {
        static Bench s_Bench;
        return s_Bench;
    }
};

void BM_AnimatedPoseSkinning(benchmark::State& state)
{
    Bench& b = Bench::Get();
    AnimatedPoseSource source;
    source.pose = b.pose;
    source.poseReady = true;
    for (auto _ : state)
    {
        // As the renderer makes the record and the hook ends with its release.
        void* memory = ORVEX_MALLOC(kMemTempJobAlloc, sizeof(AnimatorSkinMatrixJob));
        auto* job = new (memory) AnimatorSkinMatrixJob();
        job->skeletonIndices = b.indices;
        job->rootSkeletonIndex = kRootNode;
        job->boneCount = kBones;
        b.mesh->Retain();
        job->sharedMeshData = b.mesh;
        job->out = b.out;
        ComputeAnimatedPoseSkinning(source, *job);
        ReleaseAnimatorSkinMatrixJob(job);
        benchmark::DoNotOptimize(b.out);
        benchmark::ClobberMemory();
    }
    state.counters["sum"] = std::round(Sum(b.out, kBones) * 1000) / 1000;
    state.SetItemsProcessed(int64_t(state.iterations()) * kBones);
}

void BM_AnimatedPoseSkinning_Reference(benchmark::State& state)
{
    Bench& b = Bench::Get();
    for (auto _ : state)
    {
        const Matrix4x4f root = b.nodes[kRootNode]->GetWorldToLocalMatrixNoScale();
        for (int k = 0; k < kBones; ++k)
            b.out[k] = b.nodes[BoneNode(k)]->GetLocalToWorldMatrix();
        MultiplyMatrixArrayWithBase4x4(&root, b.out, b.mesh->bindPoses.data(), b.out, kBones);
        benchmark::DoNotOptimize(b.out);
        benchmark::ClobberMemory();
    }
    state.counters["sum"] = std::round(Sum(b.out, kBones) * 1000) / 1000;
    state.SetItemsProcessed(int64_t(state.iterations()) * kBones);
}
} // namespace

// target: <= 1.0x
BENCHMARK(BM_AnimatedPoseSkinning);
// reference: the renderer's skin matrices from the bone Transforms' local-to-world matrices and bind poses
BENCHMARK(BM_AnimatedPoseSkinning_Reference);
