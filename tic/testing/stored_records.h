// Every whole record of a statistics store, decoded, in order (tests only).
#pragma once

#include <string_view>
#include <vector>

#include "platform/file_system.h"
#include "tic/record_file_reader.h"
#include "tic/tic_record.h"

namespace tic::testing {

// Empty when the store does not open.
inline std::vector<TicRecord> storedRecords(platform::FileSystem& fs, std::string_view path) {
  std::vector<TicRecord> out;
  RecordFileReader reader(fs, path, kTicRecordSize);
  if (!reader.open()) return out;
  reader.read(256, [&out](std::size_t, std::span<const uint8_t> block) {
    for (std::size_t at = 0; at < block.size(); at += kTicRecordSize)
      decodeTicRecord(block.subspan(at), &out.emplace_back());
    return true;
  });
  return out;
}

}  // namespace tic::testing
