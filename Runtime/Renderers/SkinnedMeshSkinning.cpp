// The skinning pass of skinned renderers: what to apply, the bone and skin matrices, the skin
// jobs on the GPU or as geometry jobs that write straight into the renderer's vertex buffer,
// skinning on demand, and the hand-over to and from cloth.
#include <algorithm>
#include <cstring>

#include "Runtime/Core/Jobs/JobBatcher.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/GfxDevice/GfxBuffer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/SkinJob.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Simd/MatrixKernels.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Renderers/SkinnedMeshRenderer.h"
#include "Runtime/Renderers/SkinnedMeshRendererInternal.h"

namespace
{
// Compared with a plain greater-than in PrepareSkinCommon: a weight of exactly 0.0001 still counts
// as off.
constexpr float kBlendShapeEpsilon = 0.0001f;

/// Through the batcher when one is given and a job queue runs; without workers the job runs here.
void ScheduleAfter(JobGroupHandle& handle, JobFunc function, void* data, JobGroupHandle dependsOn, JobBatcher* batcher)
{
    // The inline run leaves handle as it was and ignores dependsOn, so callers must test a handle
    // with IsValid before waiting on it.
    if (!GetJobQueue())
    {
        function(data);
        return;
    }
    if (batcher)
        batcher->ScheduleJobAfter(handle, function, data, dependsOn);
    else
        ScheduleJobAfter(handle, function, data, dependsOn);
}

void RunClothSkinJob(void* job)
{
    SkinJob::RunJob(static_cast<SkinJob*>(job));
}

/// A channel the kernels can deform in place: float, three or more wide, in stream 0.
bool IsSkinnableChannel(const ChannelInfo& channel)
{
    // The outcome differs by channel: PrepareSkinCommon gives up when the position fails this
    // test, but for normals or tangents it just clears hasNormals or hasTangents and carries on.
    return channel.dimension >= 3 && channel.stream == 0 && channel.format == kChannelFormatFloat;
}

/// Hands a block's instructions to the device: each job names the block, which the last of them frees.
void SubmitInstructions(GfxDevice& device, SkinInstructionBlock* block, int used)
{
    // The block is named in the jobs before any is submitted, because a job may run as soon as the
    // device has it.
    for (int i = 0; i < used; ++i)
        static_cast<SkinJob*>(block->instructions[i].jobData)->instructions = block;
    // Jobs that took the GPU path used no instruction, so their share of the block is given back
    // here. With a block for 5 jobs of which 2 ran on the GPU, used is 3 and 2 shares are
    // released; the 3 submitted jobs hold the rest. With used at 0 the whole count is released, so
    // the block must not be touched afterwards.
    ReleaseSkinInstructions(block, block->count - used);
    if (used > 0)
        device.ScheduleGeometryJobs(&SkinJob::Run, block->instructions, used);
}
} // namespace

void ReleaseAnimatorSkinMatrixJob(AnimatorSkinMatrixJob* job)
{
    if (!job)
        return;
    // Balances the AcquireSharedMeshData in CreateAnimatorSkinMatrixJob; the pointer is null when
    // the job was made without bind poses.
    if (job->sharedMeshData)
        job->sharedMeshData->Release(kMemVertexData);
    // The record was built with placement new, so it is destroyed by hand and its memory freed
    // under the label it was allocated with.
    job->~AnimatorSkinMatrixJob();
    ORVEX_FREE(kMemTempJobAlloc, job);
}

// ---- matrices ----

AnimatorSkinMatrixJob* SkinnedMeshRenderer::CreateAnimatorSkinMatrixJob(Matrix4x4f* out, int count,
                                                                        bool withBindPoses, bool rawPose)
{
    // Binding is tried lazily, and the second test below catches a failed attempt. A null return
    // means nothing was allocated; otherwise the caller must pass the record to the animation
    // module's job function, which releases it.
    if (m_SkeletonIndices.empty())
        BindToAnimator();
    IAnimation* animation = GetIAnimation();
    if (m_SkeletonIndices.empty() || !m_Animator || !animation || !animation->GetSkinMatrixFromAnimatorPose())
        return nullptr;
    void* memory = ORVEX_MALLOC(kMemTempJobAlloc, sizeof(AnimatorSkinMatrixJob));
    AnimatorSkinMatrixJob* job = new (memory) AnimatorSkinMatrixJob();
    job->animator = m_Animator;
    // Borrowed, not copied: m_SkeletonIndices must not be resized or freed until the job has run.
    job->skeletonIndices = m_SkeletonIndices.data();
    job->rootSkeletonIndex = m_RootSkeletonIndex;
    job->boneCount = std::min<int>(count, int(m_SkeletonIndices.size()));
    job->sharedMeshData = withBindPoses && m_CachedMesh ? m_CachedMesh->AcquireSharedMeshData() : nullptr;
    job->rawPose = rawPose;
    job->out = out;
    return job;
}

bool SkinnedMeshRenderer::CalculateBoneMatrices(Matrix4x4f* out, int count)
{
    // Without bone transforms the matrices come from the animator's raw pose, computed on this
    // thread before returning. With them, each matrix is the bone's local-to-world matrix. An
    // m_Bones array shorter than count is refused; a longer one is fine, the extra bones being
    // ignored.
    if (m_Bones.empty())
    {
        if (!m_CachedMesh || m_CachedMesh->GetBindPoseCount() == 0)
            return false;
        AnimatorSkinMatrixJob* job = CreateAnimatorSkinMatrixJob(out, count, false, true);
        if (!job)
            return false;
        GetIAnimation()->GetSkinMatrixFromAnimatorPose()(job);
        return true;
    }
    if (count <= 0 || size_t(count) > m_Bones.size())
        return false;
    // One living bone is enough for success. With three bones of which the second is missing,
    // out[1] is identity and the result is true; with all three missing, out holds identities but
    // the result is false.
    bool resolved = false;
    for (int i = 0; i < count; ++i)
    {
        Transform* bone = m_Bones[size_t(i)];
        if (bone)
        {
            out[i] = bone->GetLocalToWorldMatrix();
            resolved = true;
        }
        else
            out[i].SetIdentity();
    }
    return resolved;
}

bool SkinnedMeshRenderer::CalculateSkinMatrices(const Matrix4x4f& root, Matrix4x4f* out, int count)
{
    if (!CalculateBoneMatrices(out, count))
        return false;
    // The multiplication is done in place, out being both input and result. Bind poses take part
    // only if the mesh has at least count of them, which keeps the kernel from reading past their
    // end; otherwise only the root matrix is applied.
    if (m_CachedMesh && m_CachedMesh->GetBindPoseCount() >= count)
        MultiplyMatrixArrayWithBase4x4(&root, out, m_CachedMesh->GetBindPoses(), out, count);
    else
        for (int i = 0; i < count; ++i)
            out[i] = root * out[i];
    return true;
}

bool SkinnedMeshRenderer::CanUseGPUSkinning() const
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    // Cloth rules out the GPU path because HandSkinToCloth needs the deformed vertices in CPU
    // memory.
    return !m_Cloth && m_GPUPoseBuffer && settings && settings->gpuSkinning &&
           GetGraphicsCaps().hasTransformFeedbackSkinning;
}

// ---- preparation ----

SkinJob* SkinnedMeshRenderer::PrepareSkinCommon(int flags, JobBatcher* batcher)
{
    // Cleared before the checks, so a failed preparation leaves it false as well. The method
    // returns null when there is nothing to skin or the data does not fit; otherwise the caller
    // owns the job and must free it or hand it on.
    m_NeedsSkin = false;
    Mesh* mesh = m_CachedMesh;
    if (!mesh || mesh->GetSubMeshCount() == 0)
        return nullptr;
    const VertexData& vertexData = mesh->GetVertexData();
    const StreamInfo& stream = vertexData.GetStream(0);
    if (!vertexData.GetDataPtr() || !IsSkinnableChannel(vertexData.GetChannel(kShaderChannelVertex)) ||
        vertexData.GetChannel(kShaderChannelVertex).offset != 0 || stream.stride == 0)
        return nullptr;

    const int boneCount = mesh->GetBindPoseCount();
    const int channelCount = m_BlendShapeChannelCount;
    int blendCount = 0;
    // Searches from the end for the last active channel, so that trailing zero weights cost
    // nothing. Weights 0, 40, 0, 25, 0 stop at index 3 and give a blendCount of 4; the zero at
    // index 2 stays, since weights are matched to channels by position. The smaller of the two
    // sizes keeps the index inside the array.
    for (int i = std::min<int>(channelCount, int(m_BlendShapeWeights.size())) - 1; i >= 0; --i)
        if (m_BlendShapeWeights[size_t(i)] > kBlendShapeEpsilon)
        {
            blendCount = i + 1;
            break;
        }

    bool skinned = false;
    bool gpu = false;
    if (boneCount >= 1)
    {
        // Checked before any job is allocated, since an influence naming a bone outside boneCount
        // would index past the job's matrices.
        if (!mesh->VerifyBoneIndices(boneCount))
        {
            ErrorStringObject("Bone influences do not match bones.", this);
            return nullptr;
        }
        if (!mesh->GetBoneWeightsArray().empty())
        {
            if (m_Bones.empty() && m_SkeletonIndices.empty())
                BindToAnimator();
            skinned = !m_Bones.empty() || !m_SkeletonIndices.empty();
        }
    }
    const bool copyWeights = skinned ? blendCount > 0 : channelCount > 0;
    // Any active blend shape sends the renderer down the CPU path, so it can change path from one
    // frame to the next as weights move.
    if (skinned && (flags & kSkinAllowGPU) && blendCount == 0)
        gpu = CanUseGPUSkinning();

    const int jobBones = skinned ? boneCount : 0;
    const int jobShapes = copyWeights ? blendCount : 0;
    SkinJob* job = AllocateSkinJob(jobBones, jobShapes);
    job->boneCount = jobBones;
    job->blendShapeCount = jobShapes;
    job->vertexCount = int32_t(mesh->GetVertexCount());
    job->gpuSkinning = gpu;

    if (skinned)
    {
        // The quality is stored in the job because the influences must match it: here for the CPU,
        // and in PrepareSkin and ScheduleSkin for the GPU.
        job->skinQuality = GetSkinQuality();
        job->boneInfluences = mesh->GetBoneWeights(job->skinQuality);
        // The bones' matrices are in world space; this brings the skinned vertices into the root
        // bone's space, without its scale.
        const Matrix4x4f root = GetRootBoneTransform().GetWorldToLocalMatrixNoScale();
        if (!m_Bones.empty())
        {
            if (!CalculateSkinMatrices(root, job->skinMatrices, boneCount))
            {
                FreeSkinJob(job);
                return nullptr;
            }
        }
        else
        {
            AnimatorSkinMatrixJob* matrices = CreateAnimatorSkinMatrixJob(job->skinMatrices, boneCount, true, false);
            IAnimation* animation = GetIAnimation();
            if (!matrices)
            {
                FreeSkinJob(job);
                return nullptr;
            }
            // A non-null matrices record proves that both animation and m_Animator are set, so
            // neither is tested again. The skin matrices may be filled only later, on a worker,
            // and must not be read before animatorJob has finished.
            JobGroupHandle* animatorHandle = animation->GetAnimatorJobHandle(*m_Animator);
            ScheduleAfter(m_SkinMatrixJob, animation->GetSkinMatrixFromAnimatorPose(), matrices,
                          animatorHandle ? *animatorHandle : JobGroupHandle(), batcher);
            // Whoever waits for the animator now waits for the skin matrices too.
            if (animatorHandle)
                *animatorHandle = m_SkinMatrixJob;
            job->animatorJob = m_SkinMatrixJob;
        }
    }
    else if (m_Cloth)
    {
        Matrix3x3f rotationScale(GetRootBoneTransform().GetLocalToWorldMatrix());
        Matrix4x4f& first = job->skinMatrices[0];
        first.SetIdentity();
        // Copies only the 3x3 part, which leaves the translation at zero. Elements are stored
        // column by column: column 2, row 1 lands in element 9.
        for (int c = 0; c < 3; ++c)
            for (int r = 0; r < 3; ++r)
                first[c * 4 + r] = rotationScale.Get(r, c);
    }
    else
        job->skinMatrices = nullptr;

    if (copyWeights && jobShapes > 0)
    {
        // The weights are copied into the job, so later changes to m_BlendShapeWeights do not
        // reach a job already prepared.
        std::memcpy(job->blendShapeWeights, m_BlendShapeWeights.data(), sizeof(float) * size_t(jobShapes));
        job->blendShapes = &mesh->GetBlendShapes();
    }

    job->source = vertexData.GetDataPtr() + stream.offset;
    job->sourceStride = job->destinationStride = stream.stride;

    if (!(flags & kSkinNoVertexBuffer))
    {
        if (GfxDevice* device = GetGfxDeviceUnchecked())
        {
            if (!m_SkinnedVertexBuffer)
                m_SkinnedVertexBuffer = device->CreateVertexBuffer();
            const GfxBufferMode mode = gpu ? kGfxBufferModeStreamOut : kGfxBufferModeDynamic;
            // The buffer holds just the first stream: a stride of 40 bytes and 1000 vertices need
            // 40000 bytes. It is reallocated only when the size changes or the renderer switches
            // between the stream-out mode of the GPU path and the dynamic mode of the CPU path.
            const uint32_t size = uint32_t(stream.stride) * uint32_t(job->vertexCount);
            if (m_SkinnedVertexBuffer &&
                (m_SkinnedVertexBuffer->GetMode() != mode || m_SkinnedVertexBuffer->GetBufferSize() != size))
                device->UpdateBuffer(m_SkinnedVertexBuffer, mode, 0, size, nullptr);
        }
    }
    // The GPU path needs none of the offsets below; ScheduleSkin gives the device the stream's
    // channel mask instead.
    if (gpu)
        return job;

    const ChannelInfo& normal = vertexData.GetChannel(kShaderChannelNormal);
    const ChannelInfo& tangent = vertexData.GetChannel(kShaderChannelTangent);
    job->hasNormals = IsSkinnableChannel(normal);
    job->hasTangents = IsSkinnableChannel(tangent) && tangent.dimension == 4;
    job->normalOffset = normal.offset;
    job->tangentOffset = tangent.offset;
    if (flags & kSkinToClothBuffer)
    {
        // The job writes straight into this member, so the array must not be resized until the job
        // is done. Without the flag no destination is set here, and ScheduleSkin has the device
        // supply the output memory.
        m_ClothSkinBuffer.resize_uninitialized(size_t(job->vertexCount) * size_t(job->destinationStride));
        job->destination = m_ClothSkinBuffer.data();
    }
    return job;
}

SkinJob* SkinnedMeshRenderer::PrepareSkin(int flags, JobBatcher* batcher)
{
    SkinJob* job = PrepareSkinCommon(flags, batcher);
    if (job && job->gpuSkinning)
        job->gpuBoneInfluences = m_CachedMesh->GetSkinBuffer(job->skinQuality);
    return job;
}

// ---- scheduling ----

void SkinnedMeshRenderer::CompleteSkinFence()
{
    // Zero stands for no pending job, which makes repeated calls harmless.
    if (m_SkinFence == 0)
        return;
    if (GfxDevice* device = GetGfxDeviceUnchecked())
        device->CompleteGeometryJob(m_SkinFence);
    m_SkinFence = 0;
}

void SkinnedMeshRenderer::ScheduleSkin(SkinJob* job, bool isLastGPUJob, GfxDevice& device,
                                       GeometryJobInstruction* instructions, int& count)
{
    // An earlier job may still be writing to the same vertex buffer, and its fence would be lost
    // when m_SkinFence is replaced below.
    CompleteSkinFence();
    Mesh* mesh = m_CachedMesh;
    if (job->gpuSkinning)
    {
        // The pose upload reads skinMatrices on this thread, so the animator job filling them has
        // to finish first.
        if (job->animatorJob.IsValid())
            WaitForJobGroup(job->animatorJob);
        device.UpdateSkinPoseBuffer(m_GPUPoseBuffer, job->skinMatrices, job->boneCount);
        const uint32_t streamChannels = mesh->GetVertexData().GetStream(0).channelMask;
        MeshBuffers buffers;
        if (mesh->GetMeshBuffers(buffers, streamChannels, static_cast<Mesh*>(nullptr), false) && buffers.streamCount)
            device.SkinOnGPU(buffers.streams[0], job->gpuBoneInfluences, m_GPUPoseBuffer, m_SkinnedVertexBuffer,
                             job->vertexCount, job->skinQuality, streamChannels, isLastGPUJob);
        FreeSkinJob(job);
        return;
    }
    // The job reads its source vertices from the mesh's data, and this reference keeps that data
    // alive while the job is pending.
    job->sharedMeshData = mesh->AcquireSharedMeshData();
    m_SkinFence = device.CreateGeometryJobFence();
    GeometryJobInstruction& in = instructions[count++];
    in = GeometryJobInstruction();
    in.fence = m_SkinFence;
    // Points into the job itself, so the job must stay allocated until the device has filled this
    // in and the job has run.
    in.output = &job->mapped;
    in.jobData = job;
    in.vertexBuffer = m_SkinnedVertexBuffer;
    in.vertexOffset = 0;
    in.vertexSize = m_SkinnedVertexBuffer ? m_SkinnedVertexBuffer->GetBufferSize() : 0;
}

bool SkinnedMeshRenderer::SkinImmediately()
{
    // Flags of 0 leave out kSkinAllowGPU, so this is a CPU job and count becomes 1. True means the
    // job was submitted, not that it has finished; m_SkinFence tracks that.
    SkinJob* job = PrepareSkin(0, nullptr);
    if (!job)
        return false;
    // Nothing here frees the job after submission, so the flag has to be set before the job can
    // run.
    job->freeAfterDeform = 1;
    GfxDevice& device = GetGfxDevice();
    SkinInstructionBlock* block = AllocateSkinInstructionBlock(1);
    int count = 0;
    ScheduleSkin(job, false, device, block->instructions, count);
    SubmitInstructions(device, block, count);
    return true;
}

void SkinnedMeshRenderer::UpdateAllSkinnedMeshes(bool withoutCloth, dynamic_array<SkinnedMeshRenderer*>* processed)
{
    const int flags = withoutCloth ? kSkinAllowGPU : kSkinToClothBuffer;
    dynamic_array<SkinnedMeshRenderer*> listed(kMemTempAlloc);
    listed.reserve(skinning::GetActiveList().size());
    // The pass works on a copy, so a change to the active list during preparation does not disturb
    // the loop.
    skinning::GetActiveList().ForEach([&](ListNode<SkinnedMeshRenderer>& node) { listed.push_back(node.GetData()); });
    dynamic_array<SkinnedMeshRenderer*> renderers(kMemTempAlloc);
    dynamic_array<SkinJob*> jobs(kMemTempAlloc);
    renderers.reserve(listed.size());
    jobs.reserve(listed.size());
    SkinJob* lastGPUJob = nullptr;
    {
        JobBatcher batcher(0, -1, GetJobQueue());
        for (SkinnedMeshRenderer* renderer : listed)
        {
            // Keeps a renderer when having no cloth agrees with withoutCloth, so the two kinds of
            // pass split the active list without overlap.
            if ((renderer->m_Cloth == nullptr) != withoutCloth)
                continue;
            SkinJob* job = renderer->PrepareSkin(flags, GetJobQueue() ? &batcher : nullptr);
            if (!job)
                continue;
            // Cloth jobs stay allocated after deforming, because HandSkinToCloth still reads their
            // destination and offsets; they are freed further down.
            if (!renderer->m_Cloth)
                job->freeAfterDeform = 1;
            renderers.push_back(renderer);
            jobs.push_back(job);
            if (job->gpuSkinning)
                lastGPUJob = job;
        }
        // The batched matrix jobs must be started before ScheduleSkin, which may wait for one of
        // them.
        if (GetJobQueue())
            batcher.Kick();
    }
    if (jobs.empty())
        return;

    if (withoutCloth)
    {
        GfxDevice& device = GetGfxDevice();
        // Sized for every job, though GPU jobs take no instruction; SubmitInstructions settles the
        // difference.
        SkinInstructionBlock* block = AllocateSkinInstructionBlock(int(jobs.size()));
        int count = 0;
        for (size_t i = 0; i < jobs.size(); ++i)
            renderers[i]->ScheduleSkin(jobs[i], jobs[i] == lastGPUJob, device, block->instructions, count);
        SubmitInstructions(device, block, count);
    }
    else
    {
        dynamic_array<JobGroupHandle> handles(kMemTempAlloc);
        handles.resize_initialized(jobs.size(), JobGroupHandle());
        {
            JobBatcher batcher(0, -1, GetJobQueue());
            for (size_t i = 0; i < jobs.size(); ++i)
                ScheduleAfter(handles[i], &RunClothSkinJob, jobs[i], JobGroupHandle(),
                              GetJobQueue() ? &batcher : nullptr);
            if (GetJobQueue())
                batcher.Kick();
        }
        for (size_t i = 0; i < jobs.size(); ++i)
        {
            // The cloth is fed on this thread, in list order, and needs finished vertices. The
            // handle is invalid when the job already ran inline.
            if (handles[i].IsValid())
                WaitForJobGroup(handles[i]);
            renderers[i]->HandSkinToCloth(*jobs[i], false);
            FreeSkinJob(jobs[i]);
        }
    }
    if (processed)
        processed->assign(renderers.begin(), renderers.end());
}

void SkinnedMeshRenderer::UpdateAllSkinnedMeshesForPlayer()
{
    UpdateAllSkinnedMeshes(true, nullptr);
}

// ---- cloth ----

void SkinnedMeshRenderer::UpdateClothSkinning()
{
    // The result goes only to the cloth, so the renderer's vertex buffer is left alone. GPU
    // skinning is not allowed by these flags, which is why PrepareSkin's extra step can be
    // skipped.
    SkinJob* job = PrepareSkinCommon(kSkinNoVertexBuffer | kSkinToClothBuffer, nullptr);
    if (!job)
        return;
    DeformSkinnedMesh(*job);
    HandSkinToCloth(*job, true);
    FreeSkinJob(job);
}

void SkinnedMeshRenderer::HandSkinToCloth(SkinJob& job, bool finish)
{
    IPhysics* physics = GetIPhysics();
    if (!physics || !m_Cloth || !job.destination)
        return;
    uint8_t* vertices = job.destination;
    // The three pointers address the same interleaved vertices. With a normalOffset of 12 and a
    // stride of 40, the normal of vertex 2 lies 92 bytes from the start. A null pointer tells of a
    // missing channel.
    physics->UpdateClothMesh(m_Cloth, vertices, job.hasNormals ? vertices + job.normalOffset : nullptr,
                             job.hasTangents ? vertices + job.tangentOffset : nullptr, job.destinationStride, finish);
}

void SkinnedMeshRenderer::UploadClothResults(SkinnedMeshRenderer* const* renderers, int count,
                                             const AABB* clothWorldBounds)
{
    GfxDevice* device = GetGfxDeviceUnchecked();
    for (int i = 0; i < count; ++i)
    {
        SkinnedMeshRenderer& renderer = *renderers[i];
        // A renderer whose cloth skin buffer was never filled keeps its old bounds as well as its
        // old vertices.
        if (renderer.m_ClothSkinBuffer.empty())
            continue;
        if (device && renderer.m_SkinnedVertexBuffer)
        {
            const uint32_t size = renderer.m_SkinnedVertexBuffer->GetBufferSize();
            if (void* mapped = device->BeginBufferWrite(renderer.m_SkinnedVertexBuffer, 0, size))
            {
                // Limited to the smaller of the two sizes, so neither the mapped buffer nor the
                // skin buffer is overrun if they differ.
                const uint32_t bytes = std::min<uint32_t>(size, uint32_t(renderer.m_ClothSkinBuffer.size()));
                std::memcpy(mapped, renderer.m_ClothSkinBuffer.data(), bytes);
                device->EndBufferWrite(renderer.m_SkinnedVertexBuffer, bytes);
            }
        }
        // clothWorldBounds runs parallel to renderers, so both need count entries. The stored box
        // is in the root bone's space, hence the world-to-local matrix, here with scale included.
        renderer.m_AABB =
            TransformAABBByMatrix(clothWorldBounds[i], renderer.GetRootBoneTransform().GetWorldToLocalMatrix());
        renderer.m_DirtyAABB = false;
        // Announced last, once the new box is stored and no longer marked dirty.
        renderer.BoundsChanged();
    }
}
