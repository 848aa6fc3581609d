// The affine transforms of the glTF writer: bone matrices fitted to a
// translation, a rotation and a scale, their inverses, and quaternions. All
// arithmetic is in double; the results are rounded to f32 where written.
#pragma once

namespace korvex {

// A translation, a rotation (unit quaternion x, y, z, w) and a scale per axis,
// applied as T * R * S.
struct Trs {
  double translation[3] = {0.0, 0.0, 0.0};
  double rotation[4] = {0.0, 0.0, 0.0, 1.0};
  double scale[3] = {1.0, 1.0, 1.0};
};

// A 4 x 4 matrix, row r, column c at element 4r + c (the bone matrix order:
// the translation in elements 3, 7 and 11).
struct Matrix4 {
  double m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};

// How closely a matrix is a translation, a rotation and a scale.
enum class TrsFit {
  exact,     // it is one (to f32 precision)
  nearest,   // it is not (a shear, a projective last row): the nearest one
  singular,  // its 3 x 3 part has no inverse: the identity
};

// The Trs of m (finite numbers), and how well it fits. A reflection becomes a
// negative scale on x.
TrsFit fitTrs(const Matrix4& m, Trs& out);

Matrix4 composeTrs(const Trs& t);
// The inverse of T * R * S; false when a scale is 0.
bool invertTrs(const Trs& t, Matrix4& out);
Matrix4 multiply(const Matrix4& a, const Matrix4& b);

// The engine's frame is left-handed (X right, Y up, Z forward), glTF's
// right-handed (-X right): the writer mirrors X, with S = diag(-1, 1, 1). A
// point or direction has x negated, a rotation becomes S R S (quaternion
// x, y, z, w as x, -y, -z, w), a matrix S M S; scales are unchanged. Each
// negation is 0 - v, so that a 0 stays +0 (no "-0.0" in the JSON).
template <class T>
constexpr T mirroredX(T v, bool mirror) {
  return mirror ? T(0) - v : v;
}
template <class T>
void mirrorVector(T v[3], bool mirror) {
  v[0] = mirroredX(v[0], mirror);
}
template <class T>
void mirrorQuaternion(T q[4], bool mirror) {
  q[1] = mirroredX(q[1], mirror);
  q[2] = mirroredX(q[2], mirror);
}
// S M S for a 4 x 4 matrix: the elements of row 0 or column 0, but not both,
// negated.
Matrix4 mirrored(const Matrix4& m, bool mirror);

// q normalized; a quaternion of length 0 (or not finite) becomes the
// identity. Returns the length before.
double normalizeQuaternion(double q[4]);

}  // namespace korvex
