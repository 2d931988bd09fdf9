/*
 * Runs one generator whose four-word state is a function-local static shared by every caller,
 * without locking. Seed overwrites the whole state, and Next draws from it and advances it. Before
 * the first Seed call the fixed starting words apply, so an unseeded run also repeats its
 * sequence.
 */
#include "core/Random.h"

#include <cstdint>
#include <cstring>

namespace kvx {

namespace {

struct State {
  std::uint32_t s[4] = {0x9E3779B9u, 0x243F6A88u, 0xB7E15162u, 0x8AED2A6Bu};
};

State& state() {
  static State st;
  return st;
}

std::uint64_t splitMix(std::uint64_t& x) {
  std::uint64_t z = (x += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

inline std::uint32_t rotl(std::uint32_t x, int k) { return (x << k) | (x >> (32 - k)); }

}  // namespace

void Random::Seed(float seed) {
  // The float's bit pattern is the seed, not its numeric value, so 0.0f and -0.0f start different
  // sequences.
  std::uint32_t bits = 0;
  std::memcpy(&bits, &seed, sizeof bits);
  std::uint64_t x = bits;
  auto& s = state().s;
  std::uint64_t a = splitMix(x), b = splitMix(x);
  s[0] = static_cast<std::uint32_t>(a);
  s[1] = static_cast<std::uint32_t>(a >> 32);
  s[2] = static_cast<std::uint32_t>(b);
  s[3] = static_cast<std::uint32_t>(b >> 32);
  if ((s[0] | s[1] | s[2] | s[3]) == 0) s[0] = 1;  // the all-zero state never leaves zero
}

float Random::Next() {
  auto& s = state().s;
  std::uint32_t result = rotl(s[1] * 5, 7) * 9;
  // Saved now because s[1] changes below, before t is mixed into s[2]; the order of these steps
  // defines the sequence.
  std::uint32_t t = s[1] << 9;
  s[2] ^= s[0];
  s[3] ^= s[1];
  s[1] ^= s[2];
  s[0] ^= s[3];
  s[2] ^= t;
  s[3] = rotl(s[3], 11);
  // 24 random bits scaled by 2^-24: exactly representable, always below 1.
  return static_cast<float>(result >> 8) * (1.0f / 16777216.0f);
}

}  // namespace kvx
