#pragma once
// Innermost matrix loops: copy, transpose and 4x4 products over single matrices and arrays.
// Matrices are 16 column-major floats (64 bytes). out = a x b means out column j = a x column j of b,
// accumulated a.col0*b0j, then + a.col1*b1j, + a.col2*b2j, + a.col3*b3j with fused multiply-add.
// The FMA-instruction path and the portable path give bit-identical results.

class Matrix4x4f;

void CopyMatrix4x4(const float* source, float* destination);
/// destination(r, c) = source(c, r); source and destination may alias.
void TransposeMatrix4x4(const float* source, float* destination);
/// out = a x b; out may be a or b.
void MultiplyMatrices4x4(const Matrix4x4f* a, const Matrix4x4f* b, Matrix4x4f* out);
/// out[i] = a[i] x b[i].
void MultiplyMatrixArrays4x4(const Matrix4x4f* a, const Matrix4x4f* b, Matrix4x4f* out, int count);
/// out[i] = (base x a[i]) x b[i]; out may be the same array as a.
void MultiplyMatrixArrayWithBase4x4(const Matrix4x4f* base, const Matrix4x4f* a, const Matrix4x4f* b,
                                    Matrix4x4f* out, int count);

/// out = a x T(x, y, z) for a's of which KeepsColumnsUnderTranslation holds: a's first three
/// columns copied and column 3 made by the product's own steps, so bit for bit the product.
/// out may be a.
void MultiplyByTranslation4x4(const Matrix4x4f* a, float x, float y, float z, Matrix4x4f* out);
/// Every element finite and no negative zero in the first three columns: then a product with a
/// local matrix of exact unit diagonal and zeros elsewhere (a plain level's) leaves those
/// columns as they are, the zero terms adding nothing to them.
bool KeepsColumnsUnderTranslation(const Matrix4x4f* a);

/// True when the kernels run on the machine's fused multiply-add instructions.
bool MatrixKernelsUseFMAInstructions();
/// Forces the portable path (tests compare both paths); returns the previous setting.
bool SetMatrixKernelsPortable(bool portable);
