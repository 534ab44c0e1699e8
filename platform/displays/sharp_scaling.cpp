// Sharp scaling on the CPU, for every display that draws its own pixels.
#include "platform/displays/sharp_scaling.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstring>

namespace host {

namespace {

// The taps of one axis: a whole-pixel blow-up by f = ceil(d / s) to s * f,
// then linear sampling of that at d pixel centres. Exact integer arithmetic,
// so a size that is a whole multiple gives pure blocks and no mixing at all.
std::vector<SharpScaler::Tap> AxisTaps(int s, int d) {
    // For 720 columns to 1600, f is 3 and m is 2160; for 400 rows to 1200, m equals d. When
    // shrinking, f is 1. Rounding f up keeps m at or above d, so the linear pass only ever
    // reduces.
    const int64_t f = std::max<int64_t>(1, (int64_t(d) + s - 1) / s);
    const int64_t m = int64_t(s) * f;  // the blown-up size
    std::vector<SharpScaler::Tap> taps(static_cast<size_t>(d));
    for (int o = 0; o < d; ++o) {
        // Sample position in the blown-up picture, minus half a pixel: ((2o + 1) m - d) / 2d.
        const int64_t numerator = (2 * int64_t(o) + 1) * m - d;
        // At 720 to 1600, o = 2 gives numerator 9200, so i0 = 2 with remainder 2800 of 3200:
        // blown-up pixels 2 and 3, which are source columns 0 and 1, the second weighted 224.
        const int64_t i0 = std::max<int64_t>(0, numerator) / (2 * int64_t(d));
        const int64_t remainder = std::max<int64_t>(0, numerator) % (2 * int64_t(d));
        // At a whole multiple the last sample falls exactly on m - 1; uncapped, its neighbour
        // would name source pixel s, past the end.
        const int64_t i1 = std::min(i0 + 1, m - 1);
        SharpScaler::Tap tap{int(i0 / f), int(i1 / f), int((remainder * 256 + d) / (2 * int64_t(d)))};
        // Both neighbours often lie in the same block. Weight 0 then lets Scale copy instead of
        // mixing.
        if (tap.a == tap.b || tap.weight == 0) tap = {tap.a, tap.a, 0};
        // Rounding can reach 256, which is wholly b; MixRow takes only weights below that.
        if (tap.weight >= 256) tap = {tap.b, tap.b, 0};
        taps[size_t(o)] = tap;
    }
    return taps;
}

// Each 8-bit channel of p and q mixed, q weighted w / 256.
inline uint32_t Mix(uint32_t p, uint32_t q, uint32_t w) {
    const uint32_t v = 256 - w;
    // Two channels share one word, 16 bits each. The largest sum, 255 * 256 + 128 = 65408, still
    // fits, so nothing carries into the neighbouring channel. The 0x80 rounds to nearest.
    const uint32_t low = ((p & 0x00FF00FFu) * v + (q & 0x00FF00FFu) * w + 0x00800080u) >> 8;
    // Not shifted back down: these results already sit in the bytes that the mask below keeps.
    const uint32_t high = ((p >> 8) & 0x00FF00FFu) * v + ((q >> 8) & 0x00FF00FFu) * w + 0x00800080u;
    return (low & 0x00FF00FFu) | (high & 0xFF00FF00u);
}

// A row of b mixed into a row of a, b weighted w / 256 (0 < w < 256).
void MixRow(const uint32_t* a, const uint32_t* b, uint32_t w, uint32_t* to, int count) {
    int x = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i wb = _mm_set1_epi16(int16_t(w)), wa = _mm_set1_epi16(int16_t(256 - w));
    const __m128i half = _mm_set1_epi16(0x80);
    for (; x + 4 <= count; x += 4) {
        const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + x));
        const __m128i q = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + x));
        // The same sums as Mix, in unsigned 16-bit lanes. The shift must be the logical one, since
        // sums above 32767 have the top bit set.
        const __m128i low = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(p, zero), wa),
                                                                       _mm_mullo_epi16(_mm_unpacklo_epi8(q, zero), wb)),
                                                         half),
                                           8);
        const __m128i high =
            _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(p, zero), wa),
                                                       _mm_mullo_epi16(_mm_unpackhi_epi8(q, zero), wb)),
                                         half),
                           8);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + x), _mm_packus_epi16(low, high));
    }
#endif
    // The last zero to three pixels, or the whole row without SSE2, with identical rounding.
    for (; x < count; ++x) to[x] = Mix(a[x], b[x], w);
}

}  // namespace

Rectangle Intersection(const Rectangle& a, const Rectangle& b) {
    const int x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    const int x1 = std::min(a.x + a.w, b.x + b.w), y1 = std::min(a.y + a.h, b.y + b.h);
    // Edges are exclusive, so rectangles that merely touch do not overlap.
    if (x1 <= x0 || y1 <= y0) return {x0, y0, 0, 0};
    return {x0, y0, x1 - x0, y1 - y0};
}

bool SameRectangle(const Rectangle& a, const Rectangle& b) {
    return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
}

void SharpScaler::Prepare(int sw, int sh, int dw, int dh) {
    // Repeating the same sizes keeps both the clipped part and the remembered picture.
    if (sw == sw_ && sh == sh_ && dw == dw_ && dh == dh_) return;
    sw_ = sw;
    sh_ = sh;
    dw_ = dw;
    dh_ = dh;
    columns_ = AxisTaps(sw, dw);
    rows_ = AxisTaps(sh, dh);
    last_.assign(size_t(sw) * size_t(sh), 0);
    changed_.assign(size_t(sh), 1);
    // No intersection has a negative size, so Clip cannot return early here: it must size
    // wide_rows_ for the new source height and drop the remembered picture.
    part_ = {-1, -1, -1, -1};
    Clip({0, 0, dw, dh});
}

void SharpScaler::Clip(Rectangle part) {
    const Rectangle clipped = Intersection(part, {0, 0, dw_, dh_});
    if (SameRectangle(clipped, part_)) return;
    part_ = clipped;
    // Rows are stored part_.w apart and start at part_.x, so the old contents are useless for
    // another part.
    wide_rows_.assign(size_t(sh_) * size_t(part_.w), 0);
    remembered_ = false;
}

std::vector<SharpScaler::Rows> SharpScaler::Scale(const uint32_t* src, uint8_t* dst, int dst_pitch) {
    const int x0 = part_.x, width = part_.w;
    for (int r = 0; r < sh_; ++r) {
        const uint32_t* from = src + size_t(r) * size_t(sw_);
        uint32_t* last = &last_[size_t(r) * size_t(sw_)];
        // Without a remembered picture every row counts as changed, whatever last_ holds. An
        // unchanged row keeps its entry in wide_rows_ from an earlier call, ready to be mixed with
        // a changed neighbour.
        changed_[size_t(r)] = !remembered_ || std::memcmp(from, last, size_t(sw_) * 4) != 0;
        if (!changed_[size_t(r)]) continue;
        std::memcpy(last, from, size_t(sw_) * 4);
        uint32_t* to = &wide_rows_[size_t(r) * size_t(width)];
        for (int x = 0; x < width; ++x) {
            const Tap& tap = columns_[size_t(x0 + x)];
            to[x] = tap.weight ? Mix(from[tap.a], from[tap.b], uint32_t(tap.weight)) : from[tap.a];
        }
    }
    remembered_ = true;
    std::vector<Rows> written;
    if (width == 0) return written;
    for (int y = part_.y; y < part_.y + part_.h; ++y) {
        const Tap& tap = rows_[size_t(y)];
        // With 400 rows to 1200, a change in source row 10 alone writes output rows 30 to 32,
        // returned as the single run {30, 33}.
        if (!changed_[size_t(tap.a)] && !(tap.weight && changed_[size_t(tap.b)])) continue;
        if (!written.empty() && written.back().end == y)
            ++written.back().end;
        else
            written.push_back({y, y + 1});
        // The pitch is in bytes, so the offset is added before the cast; row 0 of dst is the
        // part's top row.
        uint32_t* to = reinterpret_cast<uint32_t*>(dst + size_t(y - part_.y) * size_t(dst_pitch));
        const uint32_t* a = &wide_rows_[size_t(tap.a) * size_t(width)];
        if (!tap.weight) {
            std::memcpy(to, a, size_t(width) * 4);
            continue;
        }
        MixRow(a, &wide_rows_[size_t(tap.b) * size_t(width)], uint32_t(tap.weight), to, width);
    }
    return written;
}

}  // namespace host
