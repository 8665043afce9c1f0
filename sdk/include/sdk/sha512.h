// SHA-512 (FIPS 180-4), in-process: the firmware engine checks images with
// it before they are written, and the card emulator hashes what it holds.
// Nothing the project links provides it.
//
//   sdk::sha512_s h;
//   h.update(data, len);            // any number of times
//   std::string hex = h.hex();      // 128 lower-case digits; the object is spent
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace sdk {

// Digest size in bytes; hex() returns twice as many characters.
constexpr size_t SHA512_DIGEST_LEN = 64;

// Streaming hasher: update fills block_ and compresses each full 128-byte block into the chaining
// words h_, and digest pads the tail, compresses it and writes h_ out.
class sha512_s {
  public:
    void update(const void* data, size_t len) {
        if (len == 0) return;  // data may be null then
        const auto* p = static_cast<const uint8_t*>(data);
        // Counts every byte given, buffered or compressed; digest turns it into the bit length.
        total_ += len;
        // A partial block is topped up first so blocks compress in input order: with used_ 100 and
        // len 200, 28 bytes finish it, the loop below compresses 128 bytes straight from p, and 44
        // stay buffered.
        if (used_) {
            const size_t take = len < sizeof(block_) - used_ ? len : sizeof(block_) - used_;
            memcpy(block_ + used_, p, take);
            used_ += take, p += take, len -= take;
            if (used_ < sizeof(block_)) return;
            compress(block_);
            used_ = 0;
        }
        // Whole blocks are hashed from the caller's data, without a copy.
        for (; len >= sizeof(block_); p += sizeof(block_), len -= sizeof(block_)) compress(p);
        // Fewer than 128 bytes remain, and block_ is empty here, since the branch above either
        // returned or compressed and cleared it.
        memcpy(block_, p, len);
        used_ = len;
    }

    void digest(uint8_t out[SHA512_DIGEST_LEN]) {
        const uint64_t bits = total_ * 8;  // inputs below 2^61 bytes: the high word of the length is 0
        // The 0x80 marker always fits, because used_ stays below 128 between calls.
        block_[used_++] = 0x80;
        // The last 16 bytes carry the length: when the marker leaves fewer free, as with 120
        // buffered bytes making used_ 121, this block is zero-filled and compressed and the length
        // goes in one more block.
        if (used_ > sizeof(block_) - 16) {
            memset(block_ + used_, 0, sizeof(block_) - used_);
            compress(block_);
            used_ = 0;
        }
        memset(block_ + used_, 0, sizeof(block_) - used_);
        // Low 8 bytes of the length field, big-endian from the last byte backward; the high 8 stay
        // zero from the memset.
        for (int i = 0; i < 8; i++) block_[sizeof(block_) - 1 - i] = static_cast<uint8_t>(bits >> (8 * i));
        compress(block_);
        // Each of the 8 chaining words is written most significant byte first.
        for (int i = 0; i < 8; i++) {
            for (int j = 0; j < 8; j++) out[8 * i + j] = static_cast<uint8_t>(h_[i] >> (56 - 8 * j));
        }
    }

    std::string hex() {
        uint8_t d[SHA512_DIGEST_LEN];
        digest(d);
        static const char digits[] = "0123456789abcdef";
        std::string s(2 * SHA512_DIGEST_LEN, '0');
        for (size_t i = 0; i < SHA512_DIGEST_LEN; i++) {
            s[2 * i] = digits[d[i] >> 4];
            s[2 * i + 1] = digits[d[i] & 15];
        }
        return s;
    }

  private:
    // Every call passes n from 1 to 61, so neither shift reaches 64.
    static uint64_t rotr(uint64_t x, int n) { return (x >> n) | (x << (64 - n)); }

    void compress(const uint8_t* p) {
        // One constant per round, indexed by round number.
        static constexpr uint64_t k[80] = {
            0x428a2f98d728ae22, 0x7137449123ef65cd, 0xb5c0fbcfec4d3b2f, 0xe9b5dba58189dbbc, 0x3956c25bf348b538,
            0x59f111f1b605d019, 0x923f82a4af194f9b, 0xab1c5ed5da6d8118, 0xd807aa98a3030242, 0x12835b0145706fbe,
            0x243185be4ee4b28c, 0x550c7dc3d5ffb4e2, 0x72be5d74f27b896f, 0x80deb1fe3b1696b1, 0x9bdc06a725c71235,
            0xc19bf174cf692694, 0xe49b69c19ef14ad2, 0xefbe4786384f25e3, 0x0fc19dc68b8cd5b5, 0x240ca1cc77ac9c65,
            0x2de92c6f592b0275, 0x4a7484aa6ea6e483, 0x5cb0a9dcbd41fbd4, 0x76f988da831153b5, 0x983e5152ee66dfab,
            0xa831c66d2db43210, 0xb00327c898fb213f, 0xbf597fc7beef0ee4, 0xc6e00bf33da88fc2, 0xd5a79147930aa725,
            0x06ca6351e003826f, 0x142929670a0e6e70, 0x27b70a8546d22ffc, 0x2e1b21385c26c926, 0x4d2c6dfc5ac42aed,
            0x53380d139d95b3df, 0x650a73548baf63de, 0x766a0abb3c77b2a8, 0x81c2c92e47edaee6, 0x92722c851482353b,
            0xa2bfe8a14cf10364, 0xa81a664bbc423001, 0xc24b8b70d0f89791, 0xc76c51a30654be30, 0xd192e819d6ef5218,
            0xd69906245565a910, 0xf40e35855771202a, 0x106aa07032bbd1b8, 0x19a4c116b8d2d0c8, 0x1e376c085141ab53,
            0x2748774cdf8eeb99, 0x34b0bcb5e19b48a8, 0x391c0cb3c5c95a63, 0x4ed8aa4ae3418acb, 0x5b9cca4f7763e373,
            0x682e6ff3d6b2b8a3, 0x748f82ee5defb2fc, 0x78a5636f43172f60, 0x84c87814a1f0ab72, 0x8cc702081a6439ec,
            0x90befffa23631e28, 0xa4506cebde82bde9, 0xbef9a3f7b2c67915, 0xc67178f2e372532b, 0xca273eceea26619c,
            0xd186b8c721c0c207, 0xeada7dd6cde0eb1e, 0xf57d4f7fee6ed178, 0x06f067aa72176fba, 0x0a637dc5a2c898a6,
            0x113f9804bef90dae, 0x1b710b35131c471b, 0x28db77f523047d84, 0x32caab7b40c72493, 0x3c9ebe0a15c9bebc,
            0x431d67c49c100d4c, 0x4cc5d4becb3e42b6, 0x597f299cfc657e2a, 0x5fcb6fab3ad6faec, 0x6c44198c4a475817};
        uint64_t w[80];
        // The first 16 schedule words are the block read as big-endian 64-bit words.
        for (int i = 0; i < 16; i++) {
            uint64_t v = 0;
            for (int j = 0; j < 8; j++) v = (v << 8) | p[8 * i + j];
            w[i] = v;
        }
        // Later words mix earlier ones; all sums wrap modulo 2^64.
        for (int i = 16; i < 80; i++) {
            const uint64_t s0 = rotr(w[i - 15], 1) ^ rotr(w[i - 15], 8) ^ (w[i - 15] >> 7);
            const uint64_t s1 = rotr(w[i - 2], 19) ^ rotr(w[i - 2], 61) ^ (w[i - 2] >> 6);
            w[i] = w[i - 16] + s0 + w[i - 7] + s1;
        }
        // Rounds work on copies whose result is added back into h_, so each block builds on all
        // before it.
        uint64_t a = h_[0], b = h_[1], c = h_[2], d = h_[3], e = h_[4], f = h_[5], g = h_[6], h = h_[7];
        for (int i = 0; i < 80; i++) {
            const uint64_t t1 = h + (rotr(e, 14) ^ rotr(e, 18) ^ rotr(e, 41)) + ((e & f) ^ (~e & g)) + k[i] + w[i];
            const uint64_t t2 = (rotr(a, 28) ^ rotr(a, 34) ^ rotr(a, 39)) + ((a & b) ^ (a & c) ^ (b & c));
            h = g, g = f, f = e, e = d + t1, d = c, c = b, b = a, a = t1 + t2;
        }
        h_[0] += a, h_[1] += b, h_[2] += c, h_[3] += d, h_[4] += e, h_[5] += f, h_[6] += g, h_[7] += h;
    }

    // Chaining value, starting from fixed initial words and updated in place by compress.
    uint64_t h_[8] = {0x6a09e667f3bcc908, 0xbb67ae8584caa73b, 0x3c6ef372fe94f82b, 0xa54ff53a5f1d36f1,
                      0x510e527fade682d1, 0x9b05688c2b3e6c1f, 0x1f83d9abfb41bd6b, 0x5be0cd19137e2179};
    uint8_t block_[128] = {};
    // Bytes buffered in block_, 0 to 127 between calls.
    size_t used_ = 0;
    uint64_t total_ = 0;
};

}  // namespace sdk
