// Fuzz target for MapBlocks: on any bytes, the map is one of its three
// kinds and says so consistently:
//  - text: no parts or runs, and the result less its cut ends is text;
//  - damaged: the parts and the garbled runs cover the result in order,
//    without overlap, runs on block edges and parts of text between them,
//    only the bytes of a character cut by a run's edge left out; two
//    neighbouring whole blocks are text;
//  - not text: nothing else is set.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "cmd/getmnem/examine/blocks.h"
#include "cmd/getmnem/io/text.h"
#include "fuzz/fuzz_check.h"

namespace {

using getmnem::kBlockSize;

// Bytes a trimmed edge of a part may leave out: a character of at most
// four bytes cut short.
constexpr std::size_t kMostTrimmed = 3;

bool IsTextRange(std::string_view result, const getmnem::ByteRange& r) {
  const std::string_view bytes = result.substr(r.begin, r.end - r.begin);
  return getmnem::TextPrefix(bytes) == bytes.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): fuzzer bytes as a result
  const std::string_view result(reinterpret_cast<const char*>(data), size);
  const getmnem::BlockMap map = getmnem::MapBlocks(result);
  const std::size_t n = result.size();
  FUZZ_CHECK(map.head + map.tail <= n);
  switch (map.readable) {
    case getmnem::Readable::kText:
      FUZZ_CHECK(map.parts.empty() && map.garbled.empty());
      FUZZ_CHECK(map.head <= kMostTrimmed && map.tail <= kMostTrimmed);
      FUZZ_CHECK(getmnem::IsText(result.substr(map.head, n - map.head - map.tail)));
      break;
    case getmnem::Readable::kNotText:
      FUZZ_CHECK(map.parts.empty() && map.garbled.empty());
      FUZZ_CHECK(map.head == 0 && map.tail == 0);
      break;
    case getmnem::Readable::kDamaged: {
      FUZZ_CHECK(n >= 2 * kBlockSize);
      FUZZ_CHECK(!map.garbled.empty());
      FUZZ_CHECK(map.parts.size() == map.garbled.size() + 1);
      std::size_t at = 0;
      for (std::size_t k = 0; k < map.parts.size(); ++k) {
        const getmnem::ByteRange& part = map.parts[k];
        FUZZ_CHECK(at <= part.begin && part.begin <= part.end && part.end <= n);
        FUZZ_CHECK(part.begin - at <= kMostTrimmed);
        FUZZ_CHECK(IsTextRange(result, part));
        at = part.end;
        if (k == map.garbled.size()) break;
        const getmnem::ByteRange& run = map.garbled[k];
        FUZZ_CHECK(at <= run.begin && run.begin - at <= kMostTrimmed);
        FUZZ_CHECK(run.begin < run.end && run.end <= n);
        FUZZ_CHECK(run.begin % kBlockSize == 0 && (run.end % kBlockSize == 0 || run.end == n));
        // Runs are maximal: two runs never touch.
        if (k > 0) FUZZ_CHECK(map.garbled[k - 1].end < run.begin);
        at = run.end;
      }
      FUZZ_CHECK(n - at <= kMostTrimmed);
      FUZZ_CHECK(map.head == map.parts.front().begin || map.head == 0);
      FUZZ_CHECK(map.tail == n - map.parts.back().end || map.tail == 0);
      // Two neighbouring whole blocks outside every run.
      bool neighbours = false;
      for (std::size_t b = 0; (b + 2) * kBlockSize <= n && !neighbours; ++b) {
        bool clean = true;
        for (const getmnem::ByteRange& run : map.garbled) {
          clean = clean && (run.end <= b * kBlockSize || run.begin >= (b + 2) * kBlockSize);
        }
        neighbours = clean;
      }
      FUZZ_CHECK(neighbours);
      break;
    }
  }
  return 0;
}
