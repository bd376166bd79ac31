#pragma once
// Order in which the three axis rotations of Euler angles are applied, first to last.

enum RotationOrder
{
    kOrderXYZ = 0,
    kOrderXZY = 1,
    kOrderYZX = 2,
    kOrderYXZ = 3,
    kOrderZXY = 4,
    kOrderZYX = 5,
    kRotationOrderCount = 6,
    kOrderOrvexDefault = kOrderZXY, ///< transforms and the script API
};
