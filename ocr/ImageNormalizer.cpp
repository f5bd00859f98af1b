/*
 * Resamples a one-channel byte glyph into a kNormalizedSize square in two ways. NormalizeLinear
 * crops the ink's bounding box (FindInkBox), pads it to a square centred on the ink, resizes it
 * bilinearly, then rescales brightness so the mean ink byte becomes 128. NormalizeMoments derives
 * a box from the ink's centroid and one-sided spreads (ComputeBiMoments), then maps each axis
 * through a quadratic (MappingCoefficients) that sends the centroid to the middle, spreading every
 * source pixel over the output cells it overlaps. Both return nullptr for a matrix that fails
 * IsByteGlyph, and the new matrix unfilled when the glyph holds no ink.
 */
#include "ocr/ImageNormalizer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include <opencv2/imgproc.hpp>

namespace {

// Inclusive pixel bounds of the nonzero bytes.
struct InkBox {
  int minX, maxX, minY, maxY;
};

// Starts from an inverted box (min past the far edge, max at -1), so maxX stays -1 and false is
// returned only when no byte is nonzero.
bool FindInkBox(const OCRMatrix* glyph, InkBox* box) {
  *box = {glyph->cols, -1, glyph->rows, -1};
  const uint8_t* p = MatrixData<uint8_t>(glyph);
  // Each row from both ends up to its first ink.
  for (int y = 0; y < glyph->rows; ++y) {
    const uint8_t* row = p + static_cast<size_t>(y) * glyph->cols;
    int first = 0;
    while (first < glyph->cols && !row[first]) ++first;
    if (first == glyph->cols) continue;
    int last = glyph->cols - 1;
    while (!row[last]) --last;
    box->minX = std::min(box->minX, first);
    box->maxX = std::max(box->maxX, last);
    box->minY = std::min(box->minY, y);
    // Rows are visited top to bottom, so the latest inked row is the lowest.
    box->maxY = y;
  }
  return box->maxX >= 0;
}

bool IsByteGlyph(const OCRMatrix* glyph) {
  return glyph && glyph->type == OCR_U8 && glyph->rows > 0 && glyph->cols > 0 && glyph->data;
}

// Coefficients of f(t) = a t^2 + b t with f(0) = 0, f(c) = 0.5, f(1) = 1,
// replaced by a monotonic curve where needed and by the identity when the
// centroid lies on the box edge.
void MappingCoefficients(float c, float* a, float* b) {
  // Zero when c is 0 or 1, where f(c) = 0.5 cannot hold with f(0) = 0 and f(1) = 1.
  const float denominator = c - c * c;
  if (denominator == 0.0f || !std::isfinite(denominator)) {
    *a = 0.0f;
    *b = 1.0f;
    return;
  }
  *a = (c - 0.5f) / denominator;
  *b = (0.5f - c * c) / denominator;
  // f'(0) = b and f'(1) = 2a + b; a negative slope at either end would fold the mapping back, so
  // t^2 or 2t - t^2 is used instead (c = 0.25 gives a ≈ -1.33, b ≈ 2.33, and 2a + b < 0, so 2t -
  // t^2).
  if (*a > 0 && *b < 0 && *b > -2 * *a) {
    *a = 1.0f;
    *b = 0.0f;
  } else if (*a < 0 && *b > 0 && *b < -2 * *a) {
    *a = -1.0f;
    *b = 2.0f;
  }
}

}  // namespace

OCRMatrix* CLinearNormalizerImp::NormalizeLinear(const OCRMatrix* glyph) {
  if (!IsByteGlyph(glyph)) return nullptr;
  OCRMatrixPtr out(CreateMatrix(OCR_U8, kNormalizedSize, kNormalizedSize));
  if (!out) return nullptr;
  InkBox box;
  if (!FindInkBox(glyph, &box)) return out.release();
  const int w = box.maxX - box.minX + 1, h = box.maxY - box.minY + 1;
  int left = box.minX, top = box.minY, side = std::max(w, h);
  // The shorter side is centred on the ink: minX 10, maxX 19, h 30 gives left = 15 - 15 = 0.
  if (h > w) left = static_cast<int>((box.minX + box.maxX + 1) * 0.5 - h * 0.5);
  if (w > h) top = static_cast<int>((box.minY + box.maxY + 1) * 0.5 - w * 0.5);

  cv::Mat square(side, side, CV_8U, cv::Scalar(0));
  const uint8_t* src = MatrixData<uint8_t>(glyph);
  // The part of each row of the square that lies on the glyph.
  const int x0 = std::max(0, -left), x1 = std::min(side, glyph->cols - left);
  for (int y = 0; y < side && x0 < x1; ++y) {
    const int gy = top + y;
    if (gy < 0 || gy >= glyph->rows) continue;
    std::memcpy(square.ptr<uint8_t>(y) + x0, src + static_cast<size_t>(gy) * glyph->cols + left + x0,
                static_cast<size_t>(x1 - x0));
  }
  // A header over out's own buffer, so resize writes the result in place.
  cv::Mat resized(kNormalizedSize, kNormalizedSize, CV_8U, out->data);
  try {
    cv::resize(square, resized, resized.size(), 0, 0, cv::INTER_LINEAR);
  } catch (const cv::Exception&) {
    return nullptr;
  }
  // A changed data pointer means resize allocated its own buffer and out was never written.
  if (resized.data != out->data) return nullptr;

  uint8_t* v = MatrixData<uint8_t>(out.get());
  const int n = kNormalizedSize * kNormalizedSize;
  // Bytes add up exactly in integers, without branches.
  int sum = 0, count = 0;
  for (int i = 0; i < n; ++i) {
    // Bytes below 5 (interpolation fringe) are left out of the mean.
    const int ink = v[i] >= 5;
    sum += ink * v[i];
    count += ink;
  }
  if (count == 0) return out.release();
  const double mean = static_cast<double>(sum) / count;
  // Scaled once per byte value rather than once per pixel.
  uint8_t scaled[256];
  // Maps the mean ink byte to 128: with mean 64, byte 64 becomes 128 and 200 clips to 255.
  for (int b = 0; b < 256; ++b) scaled[b] = static_cast<uint8_t>(std::min(255.0, 128.0 * b / mean));
  for (int i = 0; i < n; ++i) v[i] = scaled[v[i]];
  return out.release();
}

bool CBiMomentNormalizerImp::ComputeBiMoments(const OCRMatrix* glyph, Moments* m) {
  if (!IsByteGlyph(glyph) || !m) return false;
  std::vector<float> colSum(glyph->cols, 0.0f), rowSum(glyph->rows, 0.0f);
  float total = 0.0f;
  const uint8_t* p = MatrixData<uint8_t>(glyph);
  for (int y = 0; y < glyph->rows; ++y)
    for (int x = 0; x < glyph->cols; ++x) {
      const float value = p[static_cast<size_t>(y) * glyph->cols + x];
      colSum[x] += value;
      rowSum[y] += value;
      total += value;
    }
  if (total <= 0.0f) return false;
  for (float& s : colSum) s /= total;
  for (float& s : rowSum) s /= total;

  // Centroid of a profile and its spreads below and above it.
  auto spreads = [](const std::vector<float>& profile, float* centre, float* low, float* high) {
    float c = 0.0f;
    // Pixel centres lie at i + 0.5, so one column of mass 1 at index 0 gives centroid 0.5.
    for (size_t i = 0; i < profile.size(); ++i) c += profile[i] * (i + 0.5f);
    float lowSum = 0, lowMass = 0, highSum = 0, highMass = 0;
    for (size_t i = 0; i < profile.size(); ++i) {
      const float d = i + 0.5f - c;
      // The side is chosen by index, not by centre, so a column whose centre lies just past c
      // still counts as low.
      if (static_cast<float>(i) < c) {
        lowSum += d * d * profile[i];
        lowMass += profile[i];
      } else {
        highSum += d * d * profile[i];
        highMass += profile[i];
      }
    }
    *centre = c;
    *low = lowMass > 0 ? std::sqrt(lowSum / lowMass) : 0.0f;
    *high = highMass > 0 ? std::sqrt(highSum / highMass) : 0.0f;
  };
  spreads(colSum, &m->xc, &m->left, &m->right);
  spreads(rowSum, &m->yc, &m->up, &m->down);
  return true;
}

OCRMatrix* CBiMomentNormalizerImp::NormalizeMoments(const OCRMatrix* glyph, bool squareOnlyWhenElongated) {
  if (!IsByteGlyph(glyph)) return nullptr;
  OCRMatrixPtr out(CreateMatrix(OCR_U8, kNormalizedSize, kNormalizedSize));
  if (!out) return nullptr;
  Moments m;
  if (!ComputeBiMoments(glyph, &m)) return out.release();

  // Two spreads on each side of the centroid bound the area that is resampled; it may reach past
  // the glyph.
  int x0 = static_cast<int>(std::round(m.xc - 2 * m.left));
  int y0 = static_cast<int>(std::round(m.yc - 2 * m.up));
  int x1 = static_cast<int>(m.xc + 2 * m.right + 0.5f);
  int y1 = static_cast<int>(m.yc + 2 * m.down + 0.5f);
  int W = x1 - x0 + 1, H = y1 - y0 + 1;
  // With squareOnlyWhenElongated, only a side over twice the other is squared; otherwise any
  // unequal box is.
  const bool squareWide = squareOnlyWhenElongated ? W > 2 * H : W > H;
  const bool squareTall = squareOnlyWhenElongated ? H > 2 * W : H > W;
  if (squareTall) {
    x0 = static_cast<int>((x0 + x1 + 1) * 0.5 - H * 0.5);
    x1 = x0 + H - 1;
    W = H;
  } else if (squareWide) {
    y0 = static_cast<int>((y0 + y1 + 1) * 0.5 - W * 0.5);
    y1 = y0 + W - 1;
    H = W;
  }
  if (W <= 0 || H <= 0) return out.release();

  float ax, bx, ay, by;
  // The centroid's relative place in the box, which the quadratic sends to 0.5.
  MappingCoefficients((m.xc - x0) / W, &ax, &bx);
  MappingCoefficients((m.yc - y0) / H, &ay, &by);

  std::vector<float> acc(kNormalizedSize * kNormalizedSize, 0.0f);
  const uint8_t* p = MatrixData<uint8_t>(glyph);
  const float scale = static_cast<float>(kNormalizedSize);
  for (int y = std::max(y0, 0); y <= std::min(y1, glyph->rows - 1); ++y) {
    const int Y = y - y0;
    float top = scale * EvaluateQuadratic(ay, by, 0, static_cast<float>(Y) / H);
    float bottom = scale * EvaluateQuadratic(ay, by, 0, static_cast<float>(Y + 1) / H);
    // The swap keeps top before bottom should the mapping decrease.
    if (top > bottom) std::swap(top, bottom);
    for (int x = std::max(x0, 0); x <= std::min(x1, glyph->cols - 1); ++x) {
      const uint8_t value = p[static_cast<size_t>(y) * glyph->cols + x];
      if (!value) continue;
      const int X = x - x0;
      float left = scale * EvaluateQuadratic(ax, bx, 0, static_cast<float>(X) / W);
      float right = scale * EvaluateQuadratic(ax, bx, 0, static_cast<float>(X + 1) / W);
      if (left > right) std::swap(left, right);
      for (int oy = std::max(0, static_cast<int>(top)); oy <= std::min(kNormalizedSize - 1, static_cast<int>(bottom)); ++oy) {
        // Overlap of the source pixel's mapped span with output row oy; dx below does the same for
        // columns, so each pixel adds value times the overlapped area.
        const float dy = std::min(bottom, oy + 1.0f) - std::max(top, static_cast<float>(oy));
        if (dy <= 0) continue;
        for (int ox = std::max(0, static_cast<int>(left)); ox <= std::min(kNormalizedSize - 1, static_cast<int>(right)); ++ox) {
          const float dx = std::min(right, ox + 1.0f) - std::max(left, static_cast<float>(ox));
          if (dx > 0) acc[oy * kNormalizedSize + ox] += value * dx * dy;
        }
      }
    }
  }
  uint8_t* v = MatrixData<uint8_t>(out.get());
  // Overlaps from several source pixels can sum past 255, so the total is clipped.
  for (size_t i = 0; i < acc.size(); ++i) v[i] = static_cast<uint8_t>(std::min(255.0f, acc[i]));
  return out.release();
}
