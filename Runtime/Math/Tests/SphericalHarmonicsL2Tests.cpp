/*
 * Checks sums of nine-coefficient spherical harmonics, read back as Get(channel, coefficient),
 * against hand-worked values. The Add calls accumulate, so a fresh object needs SetZero before the
 * first of them.
 */
#include <gtest/gtest.h>

#include "Runtime/Math/SphericalHarmonicsL2.h"

TEST(SphericalHarmonicsL2, AmbientWeightedAndFirstOrderSums)
{
    SphericalHarmonicsL2 sh;
    sh.SetZero();
    sh.AddAmbient(ColorRGBAf(1, 2, 3, 9));
    EXPECT_EQ(sh.Get(0, 0), 1.0f);
    EXPECT_EQ(sh.Get(1, 0), 2.0f);
    EXPECT_EQ(sh.Get(2, 0), 3.0f);
    EXPECT_EQ(sh.Get(0, 1), 0.0f);

    SphericalHarmonicsL2 twice = sh;
    twice += sh;
    // Blue is 3, the sum doubles it to 6, and 0.5 x 3 more gives 7.5.
    twice.AddWeighted(sh, 0.5f);
    EXPECT_EQ(twice.Get(2, 0), 7.5f);

    // Rows (r, g, b) of a first-order probe: coefficient 1 from row[2], 2 from row[3], 3 from row[1].
    const float l1[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    SphericalHarmonicsL2 fromL1;
    fromL1.SetZero();
    fromL1.AddL1Weighted(l1, 0.5f);
    // Green's row is 5, 6, 7, 8: the constant term halves to 2.5, while the linear terms keep a
    // net factor of 1 at this weight.
    const float expectedGreen[9] = {2.5f, 7, 8, 6, 0, 0, 0, 0, 0};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(fromL1.Get(1, i), expectedGreen[i]) << i;
    EXPECT_EQ(fromL1.Get(2, 3), 10.0f);
}

TEST(SphericalHarmonicsL2, DirectionalLightFromAbove)
{
    SphericalHarmonicsL2 sh;
    sh.SetZero();
    sh.AddDirectionalLight(Vector3f(0, 1, 0), ColorRGBAf(1, 0, 0.5f, 1));
    const float s = 2.956793f;
    EXPECT_FLOAT_EQ(sh.Get(0, 0), s * 0.2820948f * 0.28209478f);
    EXPECT_FLOAT_EQ(sh.Get(0, 1), (s * -0.48860252f) * -0.32573497f);
    EXPECT_EQ(sh.Get(0, 2), 0.0f);
    // With z = 0, only the constant part of this term is left.
    EXPECT_FLOAT_EQ(sh.Get(0, 6), (s * (0.9461747f * -0.33333334f)) * 0.07884789f);
    EXPECT_FLOAT_EQ(sh.Get(0, 8), (s * -0.54627424f) * 0.13656855f);
    EXPECT_EQ(sh.Get(1, 0), 0.0f);
    EXPECT_FLOAT_EQ(sh.Get(2, 1), 0.5f * sh.Get(0, 1));
}
