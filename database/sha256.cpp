/*
 * Hashes bytes by cutting them into 64-byte blocks and running each through a compressor picked at
 * run time. Update gathers and hands over the blocks; Finish sends its padding through the same
 * Update, then writes the state out as the digest. The active form and its function pointer are
 * shared by the whole process, set from the processor's abilities at first use and replaced
 * together by ChooseSha256Form. Both compressors take and leave the state as the same eight words
 * in order, so one can continue a hash the other began.
 */
#include "database/sha256.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <immintrin.h>
#define QB_SHA256_X86 1
#endif

namespace {

constexpr uint32_t kRoundConstants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// n must stay within 1 to 31, because a shift by 32 is undefined; the calls here use 2 to 25.
uint32_t RotateRight(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

void CompressPortable(uint32_t* state, const uint8_t* data, size_t blocks) {
  for (; blocks > 0; --blocks, data += 64) {
    uint32_t w[64];
    for (int t = 0; t < 16; ++t) {
      w[t] = uint32_t(data[4 * t]) << 24 | uint32_t(data[4 * t + 1]) << 16 |
             uint32_t(data[4 * t + 2]) << 8 | uint32_t(data[4 * t + 3]);
    }
    // Word 16, for example, is built from words 0, 1, 9 and 14. The sums wrap modulo 2^32, as the
    // algorithm requires, so the words must stay unsigned.
    for (int t = 16; t < 64; ++t) {
      const uint32_t s0 = RotateRight(w[t - 15], 7) ^ RotateRight(w[t - 15], 18) ^ (w[t - 15] >> 3);
      const uint32_t s1 = RotateRight(w[t - 2], 17) ^ RotateRight(w[t - 2], 19) ^ (w[t - 2] >> 10);
      w[t] = w[t - 16] + s0 + w[t - 7] + s1;
    }
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
    for (int t = 0; t < 64; ++t) {
      const uint32_t s1 = RotateRight(e, 6) ^ RotateRight(e, 11) ^ RotateRight(e, 25);
      const uint32_t choice = (e & f) ^ (~e & g);
      const uint32_t t1 = h + s1 + choice + kRoundConstants[t] + w[t];
      const uint32_t s0 = RotateRight(a, 2) ^ RotateRight(a, 13) ^ RotateRight(a, 22);
      const uint32_t majority = (a & b) ^ (a & c) ^ (b & c);
      // Shifted from h downwards so that each variable is read before it is overwritten: e still
      // needs the old d, and b the old a.
      h = g;
      g = f;
      f = e;
      e = d + t1;
      d = c;
      c = b;
      b = a;
      a = t1 + s0 + majority;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
    state[5] += f;
    state[6] += g;
    state[7] += h;
  }
}

#ifdef QB_SHA256_X86
bool CpuHasShaExtensions() {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (!__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx)) return false;
  // Taken out now because the second query overwrites all four registers.
  const bool sha = (ebx >> 29) & 1;
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;
  // The compressor also needs SSSE3 for its byte shuffle and alignr, and SSE4.1 for its blend.
  const bool ssse3 = (ecx >> 9) & 1, sse41 = (ecx >> 19) & 1;
  return sha && ssse3 && sse41;
}

// The SHA extensions keep the state as two registers, ABEF and CDGH; four rounds take one
// message register, whose next words msg1/msg2 derive from the four before it.
__attribute__((target("sha,sse4.1"))) void CompressWithShaExtensions(uint32_t* state,
                                                                     const uint8_t* data,
                                                                     size_t blocks) {
  // Reverses the bytes within each 32-bit lane, as message words are big-endian: the bytes 01 02
  // 03 04 become 0x01020304.
  const __m128i byteSwap = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
  __m128i dcba = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state));
  __m128i hgfe = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state + 4));
  // The names give the lanes from high to low, so loading a, b, c, d yields dcba. From cdab and
  // efgh, alignr then joins ab with ef, and the blend joins cd with gh.
  const __m128i cdab = _mm_shuffle_epi32(dcba, 0xB1);
  const __m128i efgh = _mm_shuffle_epi32(hgfe, 0x1B);
  __m128i abef = _mm_alignr_epi8(cdab, efgh, 8);
  __m128i cdgh = _mm_blend_epi16(efgh, cdab, 0xF0);
  for (; blocks > 0; --blocks, data += 64) {
    const __m128i abefBefore = abef, cdghBefore = cdgh;
    __m128i w[4];
#pragma GCC unroll 16
    for (int group = 0; group < 16; ++group) {
      // w is a ring of four registers. From group 4 on, words still holds the group four back
      // until it is replaced: group 4 turns words 0-3 into 16-19.
      __m128i& words = w[group & 3];
      if (group < 4) {
        words = _mm_shuffle_epi8(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * group)), byteSwap);
      } else {
        const __m128i& last = w[(group - 1) & 3];
        // The words seven back straddle two registers: group 4 needs words 9-12, taken from 8-11
        // and 12-15.
        const __m128i sevenBack = _mm_alignr_epi8(last, w[(group - 2) & 3], 4);
        words = _mm_sha256msg2_epu32(
            _mm_add_epi32(_mm_sha256msg1_epu32(words, w[(group - 3) & 3]), sevenBack), last);
      }
      __m128i message = _mm_add_epi32(
          words, _mm_loadu_si128(reinterpret_cast<const __m128i*>(kRoundConstants + 4 * group)));
      // Two rounds yield the new ABEF, while the old ABEF serves as the new CDGH. The two
      // variables therefore trade roles here and trade back at the second call.
      cdgh = _mm_sha256rnds2_epu32(cdgh, abef, message);
      // The round instruction reads just the low two words, so the upper two move down for the
      // next two rounds.
      message = _mm_shuffle_epi32(message, 0x0E);
      abef = _mm_sha256rnds2_epu32(abef, cdgh, message);
    }
    abef = _mm_add_epi32(abef, abefBefore);
    cdgh = _mm_add_epi32(cdgh, cdghBefore);
  }
  // Undoes the packing, so that state is stored as a to h again.
  const __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
  const __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
  dcba = _mm_blend_epi16(feba, dchg, 0xF0);
  hgfe = _mm_alignr_epi8(dchg, feba, 8);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state), dcba);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state + 4), hgfe);
}
#endif

using Compress = void (*)(uint32_t*, const uint8_t*, size_t);

Compress CompressFor(Sha256Form form) {
#ifdef QB_SHA256_X86
  if (form == Sha256Form::ProcessorInstructions) return &CompressWithShaExtensions;
#endif
  (void)form;
  return &CompressPortable;
}

Sha256Form& ActiveForm() {
  static Sha256Form form =
      ProcessorHasSha256Instructions() ? Sha256Form::ProcessorInstructions : Sha256Form::Portable;
  return form;
}

// Kept apart from ActiveForm so that Update needs no choice per call; whoever changes one must
// change the other.
Compress& ActiveCompress() {
  static Compress compress = CompressFor(ActiveForm());
  return compress;
}

}  // namespace

bool ProcessorHasSha256Instructions() {
#ifdef QB_SHA256_X86
  // The processor is queried once and the answer kept.
  static const bool has = CpuHasShaExtensions();
  return has;
#else
  return false;
#endif
}

Sha256Form ActiveSha256Form() { return ActiveForm(); }

bool ChooseSha256Form(Sha256Form form) {
  // Refused before anything changes, so the active form stays as it was.
  if (form == Sha256Form::ProcessorInstructions && !ProcessorHasSha256Instructions()) return false;
  ActiveForm() = form;
  ActiveCompress() = CompressFor(form);
  return true;
}

void Sha256::Update(const uint8_t* data, size_t size) {
  totalBytes += size;
  const Compress compress = ActiveCompress();
  if (pendingSize > 0) {
    // Tops up the waiting block first, since blocks must be compressed in stream order. With 50
    // bytes pending and 100 new ones, 14 complete that block, 64 are compressed straight from data
    // and 22 are left pending.
    const size_t take = std::min(size, pending.size() - pendingSize);
    std::memcpy(pending.data() + pendingSize, data, take);
    pendingSize += take;
    data += take;
    size -= take;
    if (pendingSize < pending.size()) return;
    compress(state.data(), pending.data(), 1);
    pendingSize = 0;
  }
  const size_t blocks = size / 64;
  if (blocks > 0) compress(state.data(), data, blocks);
  data += blocks * 64;
  size -= blocks * 64;
  if (size > 0) std::memcpy(pending.data(), data, size);
  pendingSize = size;
}

Sha256Digest Sha256::Finish() {
  // The padding: a 1 bit, zeros, and the length in bits as a big-endian 64-bit number, so that
  // the message ends on a block boundary.
  const uint64_t bits = totalBytes * 8;
  uint8_t tail[72] = {0x80};
  // Leaves exactly 8 bytes for the length: 3 pending bytes take 53 of padding and end at 64, while
  // 56 take 64 and end at 128. Padding is thus 1 to 64 bytes, which keeps the 0x80 intact and fits
  // tail.
  const size_t padding = (pendingSize < 56 ? 56 : 120) - pendingSize;
  for (int i = 0; i < 8; ++i) tail[padding + i] = uint8_t(bits >> (56 - 8 * i));
  // Update also raises totalBytes, which is why the bit count was taken beforehand. No bytes
  // remain pending after this call.
  Update(tail, padding + 8);
  Sha256Digest digest;
  for (int i = 0; i < 8; ++i) {
    for (int j = 0; j < 4; ++j)
      digest[size_t(4 * i + j)] = uint8_t(state[size_t(i)] >> (24 - 8 * j));
  }
  return digest;
}

Sha256Digest Sha256Of(const void* data, size_t size) {
  Sha256 hash;
  hash.Update(static_cast<const uint8_t*>(data), size);
  return hash.Finish();
}

std::string Sha256Hex(const Sha256Digest& digest) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  for (uint8_t byte : digest) {
    // High half first, so the byte 0x0f gives "0f".
    text.push_back(kDigits[byte >> 4]);
    text.push_back(kDigits[byte & 15]);
  }
  return text;
}
