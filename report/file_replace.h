// A file of the program's output replaced only by a whole new one: the new
// text goes to a hidden file beside it, which is synced and renamed over
// the old one when complete. The result files of the report jobs and the
// web page are written so.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/file_system.h"
#include "util/log_file.h"

namespace report {

// The hidden name a file is written under until it is whole, in the same
// directory: "." + its name + kReplacementSuffix. A run killed while
// writing leaves it; the next replacement of that file removes it first.
inline constexpr std::string_view kReplacementSuffix = ".fennick-new";
std::string replacementName(std::string_view file);

// What a filler did: complete is false when it could not make the whole
// text and has said why itself (the file is then not replaced); error is
// the code of its first failed write, 0 when none failed.
struct FillResult {
  bool complete = true;
  int error = 0;
};
using FileFiller = std::function<FillResult(platform::File& file)>;

// Replaces the file at name (or the file a symbolic link at name leads to)
// by what fill writes, keeping the old file's mode. Only a regular file is
// replaced. A file that cannot be made (logged "Ошибка создания файла
// <name> (<reason>)"), a filler that is not complete, or a write, sync,
// close or rename that fails ("Ошибка записи файла <name> (<reason>)")
// leaves the old file as it was and no new file behind, and logs keptLine;
// those lines go to standard error too. Answers whether name was replaced.
bool replaceFile(platform::FileSystem& fs, util::LogFile& log, const std::string& name, const FileFiller& fill,
                 std::string_view keptLine);

}  // namespace report
