// The evaluation's weights file: encoding, decoding and reading it.
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "file_reader.h"
#include "pattern_eval.h"
#include "weights_format.h"

namespace pattern_eval {

namespace {

// ---------------------------------------------------------------------------------------------
// The weights file: a magic word, the layout digest, the weights as differences from the stage
// below (mostly zero: a configuration that no training position showed keeps its weight) in runs
// of zeros and variable-length numbers, and a checksum of everything before it.
// ---------------------------------------------------------------------------------------------

constexpr char kMagic[] = "VESKEVAL";
// sizeof counts the literal's closing zero byte, which the file does not hold.
constexpr std::size_t kMagicSize = sizeof kMagic - 1;
constexpr int kMaxWeight = 32767;

// The lowest byte goes first, whatever the byte order of the machine, and get_word reads it back
// the same way.
void put_word(std::string* out, std::uint32_t word) {
  for (std::size_t k = 0; k < kWordSize; ++k) out->push_back(static_cast<char>(word >> (8 * k)));
}
std::uint32_t get_word(const std::string& bytes, std::size_t at) {
  std::uint32_t word = 0;
  for (std::size_t k = 0; k < kWordSize; ++k) {
    // The cast to unsigned char comes first: a plain char may be signed, and a byte from 0x80 up
    // would then set all the higher bits of the word.
    word |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + k])) << (8 * k);
  }
  return word;
}

constexpr int kVarintBits = 7;
constexpr unsigned kVarintMore = 0x80;
// 32 bits in groups of seven need five bytes.
constexpr int kMaxVarintBytes = 5;

// Writes seven bits a byte, lowest first, with the top bit set on each byte but the last: 300
// becomes 0xAC 0x02, and a value below 128 takes one byte.
void put_varint(std::string* out, std::uint32_t value) {
  while (value >= kVarintMore) {
    out->push_back(static_cast<char>((value & (kVarintMore - 1)) | kVarintMore));
    value >>= kVarintBits;
  }
  out->push_back(static_cast<char>(value));
}

// Reads a variable-length number at *at, within `end`; false when it runs past the end or
// beyond 32 bits.
bool get_varint(const std::string& bytes, std::size_t end, std::size_t* at, std::uint32_t* value) {
  // Five groups carry 35 bits, so the sum is kept in 64 and a number too large for 32 bits is
  // seen, not silently cut.
  std::uint64_t result = 0;
  for (int k = 0; k < kMaxVarintBytes && *at < end; ++k) {
    const auto byte = static_cast<unsigned char>(bytes[(*at)++]);
    result |= static_cast<std::uint64_t>(byte & (kVarintMore - 1)) << (kVarintBits * k);
    if ((byte & kVarintMore) == 0) {
      if (result > std::numeric_limits<std::uint32_t>::max()) return false;
      *value = static_cast<std::uint32_t>(result);
      return true;
    }
  }
  return false;
}

// Folds the sign into the lowest bit, so small changes of either sign stay short: 0, -1, 1, -2
// become 0, 1, 2, 3, and -64 to 63 fit one varint byte.
std::uint32_t zigzag(int value) {
  return value >= 0 ? 2 * static_cast<std::uint32_t>(value)
                    : 2 * static_cast<std::uint32_t>(-value) - 1;
}
long unzigzag(std::uint32_t value) {
  const auto wide = static_cast<long>(value);
  return (wide & 1) ? -(wide + 1) / 2 : wide / 2;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The weights file
// ---------------------------------------------------------------------------------------------

std::string encode_weights(const Weights& weights) {
  const int per_stage = Layout::get().weights_per_stage();
  std::string body;
  std::uint32_t changes = 0;
  std::string pairs;
  std::uint32_t skipped = 0;
  for (std::size_t k = 0; k < weights.values.size(); ++k) {
    // The first stage has none below it, so its weights are stored as differences from zero.
    const int below = k >= static_cast<std::size_t>(per_stage) ? weights.values[k - per_stage] : 0;
    const int change = weights.values[k] - below;
    if (change == 0) {
      ++skipped;
      continue;
    }
    // Each pair is the number of unchanged weights skipped, then the change: 0, 0, 5 is written as
    // 2, 10. Zeros after the last change are not written, as the decoder starts from all zeros.
    put_varint(&pairs, skipped);
    put_varint(&pairs, zigzag(change));
    skipped = 0;
    ++changes;
  }
  std::string bytes(kMagic, kMagicSize);
  put_word(&bytes, Layout::get().digest());
  // The count precedes the pairs but is known only after the loop, hence their separate buffer.
  put_varint(&bytes, changes);
  bytes += pairs;
  put_word(&bytes, fnv(kFnvBasis, bytes.data(), bytes.size()));
  return bytes;
}

bool decode_weights(const std::string& bytes, Weights* weights, std::string* error) {
  const Layout& layout = Layout::get();
  // The size test comes first: it keeps the subtraction below from wrapping and both fixed words
  // within the bytes.
  if (bytes.size() < kMagicSize + 2 * kWordSize || bytes.compare(0, kMagicSize, kMagic) != 0) {
    *error = "not a Vesk evaluation weights file";
    return false;
  }
  const std::size_t end = bytes.size() - kWordSize;
  // Tested before the digest, so that a damaged digest is not reported as another layout.
  if (get_word(bytes, end) != fnv(kFnvBasis, bytes.data(), end)) {
    *error = "damaged: its checksum does not match (cut short or changed)";
    return false;
  }
  const std::uint32_t digest = get_word(bytes, kMagicSize);
  if (digest != layout.digest()) {
    char text[96];
    std::snprintf(text, sizeof text, "made for another evaluation layout (%08x; this engine: %08x)",
                  digest, layout.digest());
    *error = text;
    return false;
  }
  const std::size_t total = static_cast<std::size_t>(kStages) * layout.weights_per_stage();
  const auto per_stage = static_cast<std::size_t>(layout.weights_per_stage());
  std::vector<long> changes(total, 0);
  std::size_t at = kMagicSize + kWordSize;
  std::uint32_t count = 0;
  const auto malformed = [&](const char* what) {
    *error = std::string("malformed: ") + what;
    return false;
  };
  if (!get_varint(bytes, end, &at, &count)) return malformed("no count of weights");
  std::size_t next = 0;
  for (std::uint32_t k = 0; k < count; ++k) {
    std::uint32_t skip = 0;
    std::uint32_t change = 0;
    if (!get_varint(bytes, end, &at, &skip) || !get_varint(bytes, end, &at, &change)) {
      return malformed("a weight is cut short");
    }
    next += skip;
    // Tested after the skip and before the write, so `next` is a valid index below.
    if (next >= total) return malformed("more weights than the layout has");
    if (change == 0) return malformed("a change of zero is stored");
    changes[next++] = unzigzag(change);
  }
  // The last pair must end exactly where the checksum begins.
  if (at != end) return malformed("bytes after the last weight");
  // Failures above leave `weights` untouched; one below leaves it partly filled, so its contents
  // count only when the result is true.
  weights->values.assign(total, 0);
  for (std::size_t k = 0; k < total; ++k) {
    // Ascending order matters: the weight one stage below must already be final.
    const long value = changes[k] + (k >= per_stage ? weights->values[k - per_stage] : 0);
    if (value < -kMaxWeight || value > kMaxWeight) return malformed("a weight out of range");
    weights->values[k] = static_cast<std::int16_t>(value);
  }
  return true;
}

std::size_t longest_weights_file() {
  const std::size_t total = static_cast<std::size_t>(kStages) * Layout::get().weights_per_stage();
  // An upper bound: the count and two numbers per weight, each at its longest.
  return kMagicSize + 2 * kWordSize + (2 * total + 1) * kMaxVarintBytes;
}

bool read_weights_file(const std::string& path, Weights* weights, std::string* error) {
  std::string bytes;
  if (!io::read_file(path, longest_weights_file(), "a weights file", &bytes, error)) return false;
  if (decode_weights(bytes, weights, error)) return true;
  *error = io::shown_path(path) + ": " + *error;
  return false;
}

// Decodes into a local set, so a file that fails never reaches use_weights.
bool use_weights_file(const std::string& path, std::string* error) {
  Weights weights;
  if (!read_weights_file(path, &weights, error)) return false;
  use_weights(weights);
  return true;
}

}  // namespace pattern_eval
