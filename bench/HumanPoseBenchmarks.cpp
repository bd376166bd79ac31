// Humanoid poses: the 52 body muscles of a pose turned into bone rotations through their axes
// beside the same conversion in scalar code over the C library's sine, cosine and arctangent;
// four poses blended into one beside plain scalar loops; the IK pass with four goals, hints
// and a look-at on the test human beside the same two-bone solutions in plain scalar code.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "Runtime/Animation/Kinevo/HumanBody.h"
#include "Runtime/Animation/Kinevo/HumanPose.h"
#include "Runtime/Animation/Kinevo/HumanSkeleton.h"
#include "Runtime/Animation/Kinevo/MuscleSpace.h"
#include "Runtime/Animation/Tests/HumanBodyFixture.h"

using namespace kinevo;

namespace
{
// Scales the four numbers to length one. They must not all be zero; the callers below pass w as 1,
// so the length is at least 1 before scaling.
float4 Unit(float x, float y, float z, float w)
{
    const float n = 1.0f / std::sqrt(x * x + y * y + z * z + w * w);
    return float4{x * n, y * n, z * n, w * n};
}

// Inputs made by fixed formulas, so the engine's run and the scalar run each build their own copy
// and still convert the same axes and values.
struct MuscleWorld
{
    Axes axes[kHumanBoneCount];
    float4 values[kHumanBoneCount];
    float4 rotations[kHumanBoneCount];

    MuscleWorld()
    {
        float muscles[kHumanMuscleCount];
        // The sine gives muscles of both signs, between -0.8 and 0.8, so the conversion uses the
        // minimum limits as well as the maximum ones.
        for (int i = 0; i < kHumanMuscleCount; ++i)
            muscles[i] = 0.8f * std::sin(0.9f * float(i) + 0.2f);
        for (int b = 0; b < kHumanBoneCount; ++b)
        {
            const float k = float(b);
            Axes& a = axes[b];
            a.m_PreQ = Unit(0.1f * std::sin(k), 0.2f, -0.1f, 1);
            a.m_PostQ = Unit(-0.05f, 0.1f * std::cos(k), 0.15f, 1);
            // Odd bones get a mirrored x axis here and type 2 below, even bones stay unmirrored
            // with type 1, so both signs and both types are timed.
            a.m_Sgn = {b % 2 ? -1.0f : 1.0f, 1, 1, 1};
            a.m_Limit.m_Min = {-0.6f, -0.7f, -0.9f, 0};
            a.m_Limit.m_Max = {0.7f, 0.5f, 1.1f, 0};
            a.m_Type = 1 + b % 2;
            float v[3];
            for (int i = 0; i < 3; ++i)
                v[i] = kHumanBoneMuscles[b][i] < 0 ? 0.0f : muscles[kHumanBoneMuscles[b][i]];
            values[b] = {v[0], v[1], v[2], 0};
        }
    }
};

void BM_AxesValuesToRotation(benchmark::State& state)
{
    MuscleWorld world;
    for (auto _ : state)
    {
        // Bone 0 is left out here and in the scalar loop alike, so both convert the same number of
        // bones and rotations[0] stays unwritten.
        for (int b = 1; b < kHumanBoneCount; ++b)
            world.rotations[b] = AxesValuesToQuaternion(world.axes[b], world.values[b]);
        benchmark::DoNotOptimize(world.rotations);
        benchmark::ClobberMemory();
    }
}
// target: <= 0.7x
BENCHMARK(BM_AxesValuesToRotation);

struct Q
{
    float x, y, z, w;
};
// The quaternion product: with RotateV below, Mul(a, b) turns by b first and then by a, so the
// order of arguments matters.
Q Mul(const Q& a, const Q& b)
{
    return {a.w * b.x + b.w * a.x + a.y * b.z - a.z * b.y, a.w * b.y + b.w * a.y + a.z * b.x - a.x * b.z,
            a.w * b.z + b.w * a.z + a.x * b.y - a.y * b.x, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}
Q Normalised(const Q& q)
{
    const float n = 1.0f / std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    return {q.x * n, q.y * n, q.z * n, q.w * n};
}

// Does the conversion one axis at a time: value to angle, angle to the tangent of its half, the
// three tangents to one quaternion, and that put between the bone's pre and post rotations.
void BM_AxesValuesToRotation_Reference(benchmark::State& state)
{
    MuscleWorld world;
    const float pi = 3.1415927f;
    for (auto _ : state)
    {
        for (int b = 1; b < kHumanBoneCount; ++b)
        {
            const Axes& a = world.axes[b];
            const float v[3] = {world.values[b].x, world.values[b].y, world.values[b].z};
            const float mn[3] = {a.m_Limit.m_Min.x, a.m_Limit.m_Min.y, a.m_Limit.m_Min.z};
            const float mx[3] = {a.m_Limit.m_Max.x, a.m_Limit.m_Max.y, a.m_Limit.m_Max.z};
            const float sgn[3] = {a.m_Sgn.x, a.m_Sgn.y, a.m_Sgn.z};
            float t[3];
            for (int i = 0; i < 3; ++i)
            {
                // A value is a fraction of the limit on its own side. With limits -0.6 and 0.7, a
                // value of -0.5 gives -0.3 and 0.5 gives 0.35. A limit of zero locks that side at
                // 0, and a limit with the opposite sign leaves the value unscaled.
                float angle = v[i] < 0 ? (mn[i] < 0 ? v[i] * -mn[i] : mn[i] > 0 ? v[i] : 0)
                                       : (mx[i] > 0 ? v[i] * mx[i] : mx[i] < 0 ? v[i] : 0);
                angle = std::atan2(std::sin(angle), std::cos(angle)); // into (−π, π]
                // The wrapped angle is halved because a quaternion holds half angles. After the
                // wrap the half is already within a quarter turn, so the clamp only catches
                // rounding.
                const float half = std::fmax(-pi / 2, std::fmin(pi / 2, 0.5f * angle));
                t[i] = std::sin(half) / std::cos(half);
                if (sgn[i] < 0)
                    t[i] = -t[i];
            }
            const float s = a.m_Type == 1 ? 1.0f : -1.0f;
            // This is the product of an x turn (t0, 0, 0, 1) and a y-z turn (0, t1, t2, 1),
            // written out. With s = 1 the x turn is applied first, with s = -1 the y-z turn is. As
            // w is 1 the length is never zero.
            const Q h = Normalised({t[0], t[1] + s * t[2] * t[0], t[2] - s * t[1] * t[0], 1});
            const Q pre{a.m_PreQ.x, a.m_PreQ.y, a.m_PreQ.z, a.m_PreQ.w};
            // Negating x, y and z inverts the post rotation, which holds because MuscleWorld makes
            // it unit length.
            const Q post{-a.m_PostQ.x, -a.m_PostQ.y, -a.m_PostQ.z, a.m_PostQ.w};
            const Q q = Normalised(Mul(Mul(pre, h), post));
            world.rotations[b] = {q.x, q.y, q.z, q.w};
        }
        benchmark::DoNotOptimize(world.rotations);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_AxesValuesToRotation_Reference);

// Four poses that grow with k from 1 to 4. Their rotations all lie on the same side, with positive
// dot products, so the blend never has to flip one.
std::vector<HumanPose> BlendInputs()
{
    std::vector<HumanPose> poses(4);
    for (int p = 0; p < 4; ++p)
    {
        HumanPose& pose = poses[p];
        HumanPoseReset(pose);
        const float k = float(p + 1);
        pose.m_RootX.t = {k, 0, -k, 0};
        pose.m_RootX.q = Unit(0.1f * k, 0.2f, -0.1f, 1);
        for (HumanGoal& goal : pose.m_GoalArray)
        {
            goal.m_X.t = {0.5f * k, k, 0, 0};
            goal.m_X.q = Unit(-0.1f, 0.05f * k, 0.2f, 1);
        }
        for (int i = 0; i < kHumanMuscleCount; ++i)
            pose.m_DoFArray[i] = 0.01f * float(i) * k;
        for (int i = 0; i < kHandMuscleCount; ++i)
            pose.m_LeftHandPose.m_DoFArray[i] = pose.m_RightHandPose.m_DoFArray[i] = 0.02f * k;
        for (float4& t : pose.m_TDoFArray)
            t = {0.1f * k, 0, 0, 0};
    }
    return poses;
}
// The weights add up to 0.85 on purpose of the test data: the remaining 0.15 gives the finishing
// step a share to fill.
const float kBlendWeights[4] = {0.1f, 0.2f, 0.3f, 0.25f};

void BM_HumanPoseBlend(benchmark::State& state)
{
    const std::vector<HumanPose> inputs = BlendInputs();
    HumanPose out;
    for (auto _ : state)
    {
        // Accumulating adds to what the pose already holds, so it has to be cleared in each
        // iteration before the first input goes in.
        HumanPoseClearForBlend(out);
        float sum = 0;
        for (int p = 0; p < 4; ++p)
        {
            HumanPoseBlendAccumulate(out, inputs[p], kBlendWeights[p]);
            sum += kBlendWeights[p];
        }
        // The finish needs the sum of all the weights, so it can only run after the last input.
        HumanPoseBlendFinish(out, &sum);
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
}
// target: <= 1.0x
BENCHMARK(BM_HumanPoseBlend);

// Adds one weighted transform to a running sum. Translation is a plain weighted sum, the rotation
// stays unnormalised until FinishTransform, and scale is not touched.
void BlendTransform(xform& out, const xform& in, float w)
{
    out.t.x += w * in.t.x;
    out.t.y += w * in.t.y;
    out.t.z += w * in.t.z;
    out.t.w += w * in.t.w;
    const float dot = out.q.x * in.q.x + out.q.y * in.q.y + out.q.z * in.q.z + out.q.w * in.q.w;
    // q and -q are the same rotation, so an input on the far side of the sum is subtracted; added
    // as it is, it would cancel the others. On the first input the sum is still zero and the
    // weight keeps its sign.
    const float sw = std::signbit(dot) ? -w : w;
    out.q.x += sw * in.q.x;
    out.q.y += sw * in.q.y;
    out.q.z += sw * in.q.z;
    out.q.w += sw * in.q.w;
}

// Adds the identity rotation with the weight that is left, then normalises. With weights of 0.85,
// w gains 0.15, which draws the result towards no rotation.
void FinishTransform(xform& x, float fill)
{
    x.q.w += fill;
    const float n = 1.0f / std::sqrt(x.q.x * x.q.x + x.q.y * x.q.y + x.q.z * x.q.z + x.q.w * x.q.w);
    x.q.x *= n;
    x.q.y *= n;
    x.q.z *= n;
    x.q.w *= n;
}

void BM_HumanPoseBlend_Reference(benchmark::State& state)
{
    const std::vector<HumanPose> inputs = BlendInputs();
    HumanPose out;
    for (auto _ : state)
    {
        // The rotation starts from all zeros and not from identity, which would count as an extra
        // input of weight 1.
        out.m_RootX = xform{{0, 0, 0, 0}, {0, 0, 0, 0}, {1, 1, 1, 1}};
        for (HumanGoal& goal : out.m_GoalArray)
            goal.m_X = out.m_RootX;
        for (float& v : out.m_DoFArray)
            v = 0;
        for (int i = 0; i < kHandMuscleCount; ++i)
            out.m_LeftHandPose.m_DoFArray[i] = out.m_RightHandPose.m_DoFArray[i] = 0;
        for (float4& t : out.m_TDoFArray)
            t = float4{};
        float sum = 0;
        for (int p = 0; p < 4; ++p)
        {
            const HumanPose& in = inputs[p];
            const float w = kBlendWeights[p];
            BlendTransform(out.m_RootX, in.m_RootX, w);
            for (int g = 0; g < kHumanGoalCount; ++g)
                BlendTransform(out.m_GoalArray[g].m_X, in.m_GoalArray[g].m_X, w);
            // Muscles are summed without dividing by the total weight, so missing weight pulls
            // them towards 0. Muscle 10 is 0.1, 0.2, 0.3 and 0.4 in the four poses and ends as
            // 0.24.
            for (int i = 0; i < kHumanMuscleCount; ++i)
                out.m_DoFArray[i] += w * in.m_DoFArray[i];
            for (int i = 0; i < kHandMuscleCount; ++i)
            {
                out.m_LeftHandPose.m_DoFArray[i] += w * in.m_LeftHandPose.m_DoFArray[i];
                out.m_RightHandPose.m_DoFArray[i] += w * in.m_RightHandPose.m_DoFArray[i];
            }
            for (int i = 0; i < kHumanTDoFCount; ++i)
            {
                out.m_TDoFArray[i].x += w * in.m_TDoFArray[i].x;
                out.m_TDoFArray[i].y += w * in.m_TDoFArray[i].y;
                out.m_TDoFArray[i].z += w * in.m_TDoFArray[i].z;
                out.m_TDoFArray[i].w += w * in.m_TDoFArray[i].w;
            }
            sum += w;
        }
        // 1 - 0.85 leaves 0.15 here. The clamp gives no fill when the weights reach or pass 1.
        const float fill = std::fmin(1.0f, std::fmax(0.0f, 1.0f - sum));
        FinishTransform(out.m_RootX, fill);
        for (HumanGoal& goal : out.m_GoalArray)
            FinishTransform(goal.m_X, fill);
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_HumanPoseBlend_Reference);
} // namespace

namespace
{
/// Four reachable goals with hints and a look-at target for the test human.
HumanPose IKGoals(HumanBody& body)
{
    HumanPose pose;
    HumanPoseReset(pose);
    // The order has to match the goal array and the limbs table of the scalar run, since both are
    // indexed by the same number.
    const int32_t ends[4] = {kLeftFoot, kRightFoot, kLeftHand, kRightHand};
    for (int g = 0; g < kHumanGoalCount; ++g)
    {
        // Goals are set a little off where each hand or foot now is, so they depend on the body's
        // current global pose.
        const float4 end = body.global->m_X[body.human.m_HumanBoneIndex[ends[g]]].t;
        HumanGoal& goal = pose.m_GoalArray[g];
        goal.m_X.t = {end.x + 0.05f, end.y + 0.1f, end.z + 0.08f, 0};
        goal.m_WeightT = 1;
        goal.m_HintT = {end.x, end.y + 0.3f, end.z + 0.5f, 0};
        goal.m_HintWeightT = 0.5f;
    }
    pose.m_LookAtPosition = {0.3f, 1.8f, 1.5f, 0};
    pose.m_LookAtWeight = {0.5f, 0.3f, 0.6f, 0};
    return pose;
}

void BM_SolveHumanIK(benchmark::State& state)
{
    HumanBody body;
    const HumanPose pose = IKGoals(body);
    for (auto _ : state)
    {
        // Starts each solve from the default pose, so that no iteration works on the result of the
        // one before. The scalar run makes the same two calls, so their cost is in both times.
        CopySkeletonPose(*body.defaults, *body.local);
        body.Refresh();
        SolveHumanIK(body.human, pose, *body.local, *body.global, *body.scratch);
        benchmark::DoNotOptimize(body.local->m_X.Get());
        benchmark::ClobberMemory();
    }
}
// target: <= 1.3x
BENCHMARK(BM_SolveHumanIK);

struct V
{
    float x, y, z;
};
V operator-(V a, V b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V operator+(V a, V b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V operator*(V a, float s) { return {a.x * s, a.y * s, a.z * s}; }
float DotV(V a, V b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V CrossV(V a, V b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
float LengthV(V a) { return std::sqrt(DotV(a, a)); }
// Rotates v by q with two cross products instead of a matrix; q must have unit length.
V RotateV(const Q& q, V v)
{
    const V u = CrossV({q.x, q.y, q.z}, v) * 2.0f;
    return v + u * q.w + CrossV({q.x, q.y, q.z}, u);
}
// The shortest turn from a to b, which need not be unit vectors. From (1, 0, 0) to (0, 1, 0) the
// sum is (0, 0, 1, 1), normalised to a quarter turn about z. Exactly opposite vectors give all
// zeros, so callers must not pass them.
Q Arc(V a, V b)
{
    const V c = CrossV(a, b);
    return Normalised({c.x, c.y, c.z, DotV(a, b) + LengthV(a) * LengthV(b)});
}
V ToV(const float4& f) { return {f.x, f.y, f.z}; }
Q ToQ(const float4& f) { return {f.x, f.y, f.z, f.w}; }

void BM_SolveHumanIK_Reference(benchmark::State& state)
{
    HumanBody body;
    const HumanPose pose = IKGoals(body);
    const int32_t limbs[4][3] = {{kLeftUpperLeg, kLeftLowerLeg, kLeftFoot},
                                 {kRightUpperLeg, kRightLowerLeg, kRightFoot},
                                 {kLeftUpperArm, kLeftLowerArm, kLeftHand},
                                 {kRightUpperArm, kRightLowerArm, kRightHand}};
    // The solutions are kept in locals and not written back to the skeleton, so the limbs are
    // solved independently of the look-at.
    struct Solved
    {
        Q top, middle;
    } solved[4];
    Q neck{}, head{};
    for (auto _ : state)
    {
        CopySkeletonPose(*body.defaults, *body.local);
        body.Refresh();
        const xform* g = body.global->m_X.Get();
        // Look-at: the neck once, the head three times, each by the shortest arc.
        const V target = ToV(pose.m_LookAtPosition);
        const xform& h = g[body.human.m_HumanBoneIndex[kHead]];
        const V eye = ToV(h.t);
        Q q = ToQ(h.q);
        for (int i = 0; i < 4; ++i)
        {
            // The head looks along its local -y axis. The vector is made as long as the distance
            // to the target, and the eye position stays fixed while only q turns.
            const V look = RotateV(q, {0, -LengthV(target - eye), 0});
            Q d = Arc(look, target - eye);
            // Shrinking x, y and z but not w takes only part of the turn: a 90 degree arc has a
            // half-angle tangent of 1, which becomes 0.36, a turn of about 40 degrees. The next
            // pass starts from the q this one leaves.
            d = Normalised({d.x * 0.36f, d.y * 0.36f, d.z * 0.36f, d.w});
            q = Normalised(Mul(d, q));
        }
        head = q;
        // Uses q after the loop, so the neck receives the turn that the head still lacks to face
        // the target.
        neck = Normalised(Mul(Arc(RotateV(q, {0, -1, 0}), target - eye), ToQ(g[body.human.m_HumanBoneIndex[kNeck]].q)));
        for (int l = 0; l < 4; ++l)
        {
            const xform& top = g[body.human.m_HumanBoneIndex[limbs[l][0]]];
            const xform& middle = g[body.human.m_HumanBoneIndex[limbs[l][1]]];
            const xform& end = g[body.human.m_HumanBoneIndex[limbs[l][2]]];
            const V goal = ToV(pose.m_GoalArray[l].m_X.t);
            const V u = ToV(middle.t) - ToV(top.t), lower = ToV(end.t) - ToV(middle.t);
            const float a = LengthV(u), b = LengthV(lower);
            // The angle at the middle joint when the limb's ends are d apart, by the law of
            // cosines: bones of length 1 and d = 1 give 60 degrees. The clamp keeps acos defined
            // for a goal out of reach, which gives a straight limb.
            auto interior = [&](float d) {
                return std::acos(std::fmax(-1.0f, std::fmin(1.0f, (a * a + b * b - d * d) / (2 * a * b))));
            };
            // Half the change of that angle, ready for the quaternion. It is positive when the
            // goal is nearer than the end is now: from 90 to 60 degrees gives 15, and the limb
            // folds by 30.
            const float half = 0.5f * (interior(LengthV(ToV(end.t) - ToV(top.t))) - interior(LengthV(goal - ToV(top.t))));
            // The hinge axis is at right angles to both bones, so it exists only while the limb is
            // bent; a straight one would give a zero vector.
            V n = CrossV(u, lower);
            n = n * (1.0f / LengthV(n));
            const Q bend{n.x * std::sin(half), n.y * std::sin(half), n.z * std::sin(half), std::cos(half)};
            const Q middleQ = Normalised(Mul(bend, ToQ(middle.q)));
            const V newEnd = ToV(middle.t) + RotateV(bend, lower);
            // The bend has already set the distance from top to end, so the top joint only has to
            // swing the new end into the goal's direction.
            Q topQ = Normalised(Mul(Arc(newEnd - ToV(top.t), goal - ToV(top.t)), ToQ(top.q)));
            // The hint: turn about the top-to-end axis towards the hint.
            const V axis = (goal - ToV(top.t)) * (1.0f / LengthV(goal - ToV(top.t)));
            const V m = RotateV(topQ, u);
            // Removes the part along the axis, here and for the hint below, so the turn between
            // the two is about the axis alone and a goal on it stays where it is.
            const V hv = m - axis * DotV(m, axis);
            const V hint = ToV(pose.m_GoalArray[l].m_HintT) - ToV(top.t);
            const V o = hint - axis * DotV(hint, axis);
            // Halving x, y and z but not w again takes part of the turn, about 53 degrees of 90.
            // The 0.5 is written in here, so changing the hint weight in IKGoals does not alter
            // this loop.
            const V c = CrossV(hv, o) * 0.5f;
            topQ = Normalised(Mul(Normalised({c.x, c.y, c.z, DotV(hv, o) + LengthV(hv) * LengthV(o)}), topQ));
            solved[l] = {topQ, middleQ};
        }
        // The results are read nowhere else, so without these calls the compiler could drop the
        // work being timed.
        benchmark::DoNotOptimize(solved);
        benchmark::DoNotOptimize(neck);
        benchmark::DoNotOptimize(head);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_SolveHumanIK_Reference);
} // namespace
