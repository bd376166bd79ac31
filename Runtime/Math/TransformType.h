#pragma once
// Scale classification bits of a transform or matrix.

enum TransformType
{
    kNoScaleTransform = 0,
    kUniformScaleTransform = 1 << 0,
    kNonUniformScaleTransform = 1 << 1,
    kOddNegativeScaleTransform = 1 << 2,
};
