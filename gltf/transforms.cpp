/*
 * Splits an affine matrix into translation, rotation and scale, builds such a matrix back and
 * inverts it. The fit finds the rotation nearest to the 3 x 3 part first, then measures the scale
 * along that rotation's axes. Composing and inverting start from the fitted Trs, not from the
 * matrix, so both agree with what the fit gave. Vectors are columns throughout, and no state is
 * kept between calls.
 */
#include "gltf/transforms.h"

#include <algorithm>
#include <cmath>

namespace korvex {

namespace {

using Mat3 = double[3][3];

double det3(const Mat3 a) {
  return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) - a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
         a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
}

// The transpose of a's inverse (a not singular).
void inverseTranspose(const Mat3 a, Mat3 out) {
  // Cofactors over the determinant, left untransposed. out must be another array than a, whose
  // elements are read until the last line.
  const double d = det3(a);
  out[0][0] = (a[1][1] * a[2][2] - a[1][2] * a[2][1]) / d;
  out[0][1] = (a[1][2] * a[2][0] - a[1][0] * a[2][2]) / d;
  out[0][2] = (a[1][0] * a[2][1] - a[1][1] * a[2][0]) / d;
  out[1][0] = (a[0][2] * a[2][1] - a[0][1] * a[2][2]) / d;
  out[1][1] = (a[0][0] * a[2][2] - a[0][2] * a[2][0]) / d;
  out[1][2] = (a[0][1] * a[2][0] - a[0][0] * a[2][1]) / d;
  out[2][0] = (a[0][1] * a[1][2] - a[0][2] * a[1][1]) / d;
  out[2][1] = (a[0][2] * a[1][0] - a[0][0] * a[1][2]) / d;
  out[2][2] = (a[0][0] * a[1][1] - a[0][1] * a[1][0]) / d;
}

// The unit quaternion of the rotation r (column vectors: v' = r v).
void quaternionOf(const Mat3 r, double q[4]) {
  const double trace = r[0][0] + r[1][1] + r[2][2];
  // Each branch divides by four times a component that is at least about 1/2, so s never nears 0.
  // A half turn about x, diag(1, -1, -1), has trace -1 and takes the second branch: s = 4, x = 1,
  // w = 0.
  if (trace > 0.0) {
    const double s = std::sqrt(trace + 1.0) * 2.0;
    q[3] = s / 4.0;
    q[0] = (r[2][1] - r[1][2]) / s;
    q[1] = (r[0][2] - r[2][0]) / s;
    q[2] = (r[1][0] - r[0][1]) / s;
  } else if (r[0][0] > r[1][1] && r[0][0] > r[2][2]) {
    const double s = std::sqrt(1.0 + r[0][0] - r[1][1] - r[2][2]) * 2.0;
    q[3] = (r[2][1] - r[1][2]) / s;
    q[0] = s / 4.0;
    q[1] = (r[0][1] + r[1][0]) / s;
    q[2] = (r[0][2] + r[2][0]) / s;
  } else if (r[1][1] > r[2][2]) {
    const double s = std::sqrt(1.0 + r[1][1] - r[0][0] - r[2][2]) * 2.0;
    q[3] = (r[0][2] - r[2][0]) / s;
    q[0] = (r[0][1] + r[1][0]) / s;
    q[1] = s / 4.0;
    q[2] = (r[1][2] + r[2][1]) / s;
  } else {
    const double s = std::sqrt(1.0 + r[2][2] - r[0][0] - r[1][1]) * 2.0;
    q[3] = (r[1][0] - r[0][1]) / s;
    q[0] = (r[0][2] + r[2][0]) / s;
    q[1] = (r[1][2] + r[2][1]) / s;
    q[2] = s / 4.0;
  }
  normalizeQuaternion(q);
}

// q must have length 1: otherwise r is no rotation, and invertTrs could not use its transpose as
// the inverse.
void rotationOf(const double q[4], Mat3 r) {
  const double x = q[0], y = q[1], z = q[2], w = q[3];
  r[0][0] = 1 - 2 * (y * y + z * z);
  r[0][1] = 2 * (x * y - z * w);
  r[0][2] = 2 * (x * z + y * w);
  r[1][0] = 2 * (x * y + z * w);
  r[1][1] = 1 - 2 * (x * x + z * z);
  r[1][2] = 2 * (y * z - x * w);
  r[2][0] = 2 * (x * z - y * w);
  r[2][1] = 2 * (y * z + x * w);
  r[2][2] = 1 - 2 * (x * x + y * y);
}

// Off f32's precision by more than this (relative) is no longer "exact".
constexpr double FIT_TOLERANCE = 1e-4;

}  // namespace

double normalizeQuaternion(double q[4]) {
  const double length = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
  // Negated so that NaN is caught too. A length that overflows or is NaN is reported as 0, so a
  // return of 0 means that the identity was put in.
  if (!(length > 0.0) || !std::isfinite(length)) {
    q[0] = q[1] = q[2] = 0.0;
    q[3] = 1.0;
    return std::isfinite(length) ? length : 0.0;
  }
  for (int i = 0; i < 4; ++i) q[i] /= length;
  return length;
}

TrsFit fitTrs(const Matrix4& m, Trs& out) {
  out = Trs{};
  Mat3 a;
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) a[r][c] = m.m[4 * r + c];
  }
  double norm[3];
  for (int c = 0; c < 3; ++c) norm[c] = std::sqrt(a[0][c] * a[0][c] + a[1][c] * a[1][c] + a[2][c] * a[2][c]);
  const double det = det3(a);
  const double volume = norm[0] * norm[1] * norm[2];
  // The determinant is compared with the product of the column lengths, so a small scale alone is
  // not singular: 0.001 on each axis gives 1e-9 against 1e-9. Nearly parallel columns fail. out is
  // already the identity here.
  if (!(std::min({norm[0], norm[1], norm[2]}) > 1e-30) || !(std::fabs(det) > 1e-6 * volume) ||
      !std::isfinite(det)) {
    return TrsFit::singular;
  }

  bool exact = std::fabs(m.m[12]) <= 1e-6 && std::fabs(m.m[13]) <= 1e-6 && std::fabs(m.m[14]) <= 1e-6 &&
               std::fabs(m.m[15] - 1.0) <= 1e-6;
  for (int i = 0; i < 3; ++i) {
    for (int j = i + 1; j < 3; ++j) {
      const double dot = a[0][i] * a[0][j] + a[1][i] * a[1][j] + a[2][i] * a[2][j];
      // Relative to both lengths, this bounds the cosine between two columns: (1, 0, 0) and
      // (0.001, 1, 0) give 0.001, a shear.
      if (std::fabs(dot) > FIT_TOLERANCE * norm[i] * norm[j]) exact = false;
    }
  }

  // A reflection: x mirrored, so that what is left is a rotation.
  const bool mirrored = det < 0.0;
  // The sign always goes to x, whichever axis was reflected: diag(1, 1, -1) comes out as scale
  // (-1, 1, 1) with a half turn about y.
  if (mirrored) {
    for (int r = 0; r < 3; ++r) a[r][0] = -a[r][0];
  }
  // The rotation nearest to a (its polar factor), by the averaging iteration
  // q <- (q + q^-T) / 2 from the column-normalized matrix.
  Mat3 q;
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) q[r][c] = a[r][c] / norm[c];
  }
  // An exact fit starts at its rotation and barely changes; the count bounds the loop should
  // rounding keep the change above the limit. The determinant is positive by now, so the result is
  // no reflection.
  for (int iteration = 0; iteration < 64; ++iteration) {
    Mat3 it;
    inverseTranspose(q, it);
    double change = 0.0;
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 3; ++c) {
        const double next = 0.5 * (q[r][c] + it[r][c]);
        change = std::max(change, std::fabs(next - q[r][c]));
        q[r][c] = next;
      }
    }
    if (change < 1e-15) break;
  }
  // Each column's part along its rotated axis: the full length for an exact fit, less for a
  // sheared column.
  for (int c = 0; c < 3; ++c) out.scale[c] = q[0][c] * a[0][c] + q[1][c] * a[1][c] + q[2][c] * a[2][c];
  if (mirrored) out.scale[0] = -out.scale[0];
  quaternionOf(q, out.rotation);
  out.translation[0] = m.m[3];
  out.translation[1] = m.m[7];
  out.translation[2] = m.m[11];
  return exact ? TrsFit::exact : TrsFit::nearest;
}

Matrix4 composeTrs(const Trs& t) {
  Mat3 r;
  rotationOf(t.rotation, r);
  Matrix4 out;
  for (int row = 0; row < 3; ++row) {
    for (int c = 0; c < 3; ++c) out.m[4 * row + c] = r[row][c] * t.scale[c];
    out.m[4 * row + 3] = t.translation[row];
  }
  return out;
}

bool invertTrs(const Trs& t, Matrix4& out) {
  if (t.scale[0] == 0.0 || t.scale[1] == 0.0 || t.scale[2] == 0.0) return false;
  Mat3 r;
  rotationOf(t.rotation, r);
  out = Matrix4{};
  for (int row = 0; row < 3; ++row) {
    // The rotation's transpose is its inverse; the scale, undone last, divides the rows.
    for (int c = 0; c < 3; ++c) out.m[4 * row + c] = r[c][row] / t.scale[row];
  }
  for (int row = 0; row < 3; ++row) {
    // The translation goes through the inverted 3 x 3 part: 10 on x under a scale of 2 gives -5.
    out.m[4 * row + 3] = -(out.m[4 * row] * t.translation[0] + out.m[4 * row + 1] * t.translation[1] +
                           out.m[4 * row + 2] * t.translation[2]);
  }
  return true;
}

Matrix4 mirrored(const Matrix4& m, bool mirror) {
  Matrix4 out = m;
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      // Element 0 lies in both row 0 and column 0, so its two negations cancel.
      if ((r == 0) != (c == 0)) out.m[4 * r + c] = mirroredX(m.m[4 * r + c], mirror);
    }
  }
  return out;
}

// For column vectors b applies first, then a.
Matrix4 multiply(const Matrix4& a, const Matrix4& b) {
  Matrix4 out;
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      double sum = 0.0;
      for (int k = 0; k < 4; ++k) sum += a.m[4 * r + k] * b.m[4 * k + c];
      out.m[4 * r + c] = sum;
    }
  }
  return out;
}

}  // namespace korvex
