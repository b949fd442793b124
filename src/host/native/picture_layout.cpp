#include "host/native/picture_layout.h"

#include <algorithm>
#include <cmath>

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

namespace host {

namespace {
constexpr int kSourceWidth = 320, kSourceHeight = 200;
}

int PictureWidth(int lines_per_row, Aspect aspect) {
  // 4:3 for 200 rows: 800/3 columns per line of each row.
  return aspect == Aspect::Square ? kSourceWidth * lines_per_row : (800 * lines_per_row + 1) / 3;
}

PictureLayout FitPicture(int max_width, int max_height, Aspect aspect) {
  PictureLayout l;
  l.lines_per_row = 1;
  while (kSourceHeight * (l.lines_per_row + 1) <= max_height &&
         PictureWidth(l.lines_per_row + 1, aspect) <= max_width)
    ++l.lines_per_row;
  l.width = PictureWidth(l.lines_per_row, aspect);
  l.height = kSourceHeight * l.lines_per_row;
  l.x = std::max(0, (max_width - l.width) / 2);
  l.y = std::max(0, (max_height - l.height) / 2);
  return l;
}

ColumnScaler::ColumnScaler(int width) : first_(size_t(std::max(width, 1))), weight_(first_.size()) {
  const double step = double(kSourceWidth) / double(first_.size());
  for (size_t x = 0; x < first_.size(); ++x) {
    double a = double(x) * step, b = a + step;
    int i = std::min(int(a), kSourceWidth - 1);
    double left = std::min(b, double(i + 1)) - a;  // coverage of pixel i
    first_[x] = uint16_t(i);
    weight_[x] = uint16_t(std::lround(256.0 * std::min(1.0, left / step)));
    if (i + 1 >= kSourceWidth) weight_[x] = 256;
  }
  // The pattern in the vector pass's form: both pixels' places (the second never past the
  // row), each share once per byte of a pixel, and what of the first pixel's top byte stays.
  second_.resize(first_.size());
  shares_.resize((first_.size() + 1) / 2 * 16);
  keep_.resize(first_.size());
  for (size_t x = 0; x < first_.size(); ++x) {
    second_[x] = uint16_t(std::min<int>(first_[x] + 1, kSourceWidth - 1));
    keep_[x] = weight_[x] == 256 ? 0xFFFFFFFFu : 0x00FFFFFFu;
  }
  // Two pixels' shares make eight words: the first pixel's weight for its four bytes, then
  // the second's; the other pixel's shares follow in the next eight.
  for (size_t x = 0; x < first_.size(); ++x) {
    const size_t pair = x / 2, half = x % 2;
    for (size_t c = 0; c < 4; ++c) {
      shares_[16 * pair + 4 * half + c] = weight_[x];
      shares_[16 * pair + 8 + 4 * half + c] = uint16_t(256 - weight_[x]);
    }
  }
}

void ColumnScaler::Scale(const uint32_t* source, uint32_t* out, int count, int lines, ptrdiff_t pitch) const {
  const size_t n = std::min(first_.size(), size_t(std::max(count, 0)));
  auto line = [out, pitch](int l) {
    return reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(out) + ptrdiff_t(l) * pitch);
  };
  size_t x = 0;
#if defined(__x86_64__)
  // Four columns a step: every byte of a pixel is (a * w + b * (256 - w)) >> 8 in 16-bit
  // words, which for a whole column (w = 256) is a itself, so no branch is needed. A blended
  // column's top byte is cleared, as the scalar loop's masks do.
  const __m128i zero = _mm_setzero_si128();
  for (; x + 4 <= n; x += 4) {
    const __m128i a = _mm_setr_epi32(int(source[first_[x]]), int(source[first_[x + 1]]),
                                     int(source[first_[x + 2]]), int(source[first_[x + 3]]));
    const __m128i b = _mm_setr_epi32(int(source[second_[x]]), int(source[second_[x + 1]]),
                                     int(source[second_[x + 2]]), int(source[second_[x + 3]]));
    const __m128i* share = reinterpret_cast<const __m128i*>(shares_.data() + 8 * x);
    const __m128i w_low = _mm_loadu_si128(share), v_low = _mm_loadu_si128(share + 1);
    const __m128i w_high = _mm_loadu_si128(share + 2), v_high = _mm_loadu_si128(share + 3);
    const __m128i low = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(a, zero), w_low),
                                                     _mm_mullo_epi16(_mm_unpacklo_epi8(b, zero), v_low)),
                                       8);
    const __m128i high = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(a, zero), w_high),
                                                      _mm_mullo_epi16(_mm_unpackhi_epi8(b, zero), v_high)),
                                        8);
    const __m128i keep = _mm_loadu_si128(reinterpret_cast<const __m128i*>(keep_.data() + x));
    const __m128i pixels = _mm_and_si128(_mm_packus_epi16(low, high), keep);
    for (int l = 0; l < lines; ++l) _mm_storeu_si128(reinterpret_cast<__m128i*>(line(l) + x), pixels);
  }
#endif
  for (; x < n; ++x) {
    uint32_t w = weight_[x], a = source[first_[x]], pixel = a;
    if (w != 256) {
      uint32_t b = source[first_[x] + 1], v = 256 - w;
      uint32_t rb = (((a & 0xFF00FF) * w + (b & 0xFF00FF) * v) >> 8) & 0xFF00FF;
      uint32_t g = (((a & 0x00FF00) * w + (b & 0x00FF00) * v) >> 8) & 0x00FF00;
      pixel = rb | g;
    }
    for (int l = 0; l < lines; ++l) line(l)[x] = pixel;
  }
}

}  // namespace host
