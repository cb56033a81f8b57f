/*
 * Checks that source files in a folder tree include only what the layer table permits. checkLayers
 * gathers the .h and .cc files of each listed folder, sorts them, then reads them one by one and
 * hands the text to checkFile. That splits it into lines, takes the quoted include name from each
 * and asks faultOf for a reason, where an empty string means allowed. I/O errors travel back as
 * non-zero return codes, while layering faults only go into the report, so a return of 0 does not
 * mean there were none.
 */
#include "tests/layer_check.h"

#include <algorithm>
#include <array>
#include <memory>

namespace tests {

namespace {

struct Layer {
  // Matched against the first path component, so it holds no slash.
  std::string_view folder;
  std::vector<std::string_view> mayInclude;  // empty: anything
};

// Permission is not transitive and a folder must list itself: post names msgbase, util and
// platform explicitly. A name missing here is neither scanned nor accepted as an include target.
const std::array<Layer, 9> kLayers = {{
    {"platform", {"platform"}},
    {"util", {"util", "platform"}},
    {"msgbase", {"msgbase", "platform"}},
    {"tic", {"tic", "util", "platform"}},
    {"report", {"report", "tic", "util", "platform"}},
    {"post", {"post", "msgbase", "util", "platform"}},
    {"app", {"app", "util", "platform"}},
    {"tests", {}},
    {"bench", {}},
}};

// The file that wires every library into the program.
constexpr std::string_view kWiringFile = "app/main.cc";
constexpr std::array<std::string_view, 7> kLibraryFolders = {"platform", "util", "msgbase", "tic",
                                                             "report",   "post", "app"};

std::string joined(const std::vector<std::string_view>& words) {
  std::string out;
  for (std::string_view w : words) {
    if (!out.empty()) out += ", ";
    out += w;
  }
  return out;
}

const Layer* layerOf(std::string_view folder) {
  for (const Layer& layer : kLayers)
    if (layer.folder == folder) return &layer;
  return nullptr;
}

// Without a slash, find gives npos and the whole path comes back.
std::string_view firstPart(std::string_view path) { return path.substr(0, path.find('/')); }

bool endsWith(std::string_view text, std::string_view end) {
  // The size test must come first: the subtraction is unsigned and would wrap for a text shorter
  // than the ending, making substr throw.
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// A test or a test helper: *_test.cc, or a file under a testing/ folder.
bool isTestSide(std::string_view file) {
  return endsWith(file, "_test.cc") || file.find("/testing/") != std::string_view::npos;
}

// The quoted name of an #include line; empty for any other line (and for
// <...> includes, which name no folder of the tree).
std::string_view quotedInclude(std::string_view line) {
  // Captures line by reference, so each call advances the view being parsed; this admits forms
  // such as "  #  include".
  auto skipBlanks = [&line] {
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
  };
  skipBlanks();
  if (line.empty() || line.front() != '#') return {};
  line.remove_prefix(1);
  skipBlanks();
  constexpr std::string_view kInclude = "include";
  if (line.substr(0, kInclude.size()) != kInclude) return {};
  line.remove_prefix(kInclude.size());
  skipBlanks();
  if (line.empty() || line.front() != '"') return {};
  line.remove_prefix(1);
  std::size_t close = line.find('"');
  // The result points into the caller's text and lives only as long as it. A missing closing quote
  // yields empty, so the line is ignored.
  return close == std::string_view::npos ? std::string_view() : line.substr(0, close);
}

// Why file may not include name; empty when it may.
std::string faultOf(std::string_view file, std::string_view name) {
  const std::string_view folder = firstPart(file);
  const Layer* layer = layerOf(folder);
  // Unrestricted folders leave here, before even the check on how the name is written.
  if (layer == nullptr || layer->mayInclude.empty()) return {};
  const std::string_view target = firstPart(name);
  if (name.find('/') == std::string_view::npos || layerOf(target) == nullptr) {
    return "includes are written from the repository root (folder/file.h)";
  }
  // Must precede the wiring and table checks, which would otherwise let ordinary code reach
  // testing helpers. It is also stricter than the table: a test in report may not include
  // tic/testing/x.h, though report may include tic.
  if (name.find("/testing/") != std::string_view::npos) {
    if (!isTestSide(file)) return "testing helpers are included by tests and testing helpers only";
    if (target != "platform" && target != folder) {
      return "a test includes platform/testing and " + std::string(folder) + "/testing only";
    }
    return {};
  }
  if (file == kWiringFile) {
    if (std::find(kLibraryFolders.begin(), kLibraryFolders.end(), target) != kLibraryFolders.end()) return {};
    return std::string(kWiringFile) + " includes the library folders only";
  }
  const auto& allowed = layer->mayInclude;
  if (std::find(allowed.begin(), allowed.end(), target) != allowed.end()) return {};
  return std::string(folder) + " may include " + joined(allowed) + " only";
}

int readWhole(platform::FileSystem& fs, const std::string& path, std::string* out) {
  std::unique_ptr<platform::File> file;
  // Once opened, the file is owned by the unique_ptr, so the early return on a read error still
  // destroys it.
  if (int err = fs.open(path, {platform::OpenMode::kRead, false}, &file); err != 0) return err;
  out->clear();
  char buf[8192];
  for (;;) {
    std::size_t got = 0;
    if (int err = file->read(buf, sizeof buf, &got); err != 0) return err;
    // A successful read of zero bytes marks the end of the file.
    if (got == 0) break;
    out->append(buf, got);
  }
  return file->close();
}

// Every *.h and *.cc below root + dir, as paths relative to root.
int collectSources(platform::FileSystem& fs, const std::string& root, const std::string& dir,
                   std::vector<std::string>* out) {
  std::vector<platform::DirEntry> entries;
  if (int err = fs.findFiles(root + dir + "*", platform::kAttrDirectory, &entries); err != 0) return err;
  for (const platform::DirEntry& e : entries) {
    std::string rel = dir + e.name;
    if ((e.attributes & platform::kAttrDirectory) != 0) {
      // Only the relative part grows in the recursion; root stays apart so that the stored paths
      // begin with the layer folder, as faultOf needs.
      if (int err = collectSources(fs, root, rel + "/", out); err != 0) return err;
    } else if (endsWith(rel, ".h") || endsWith(rel, ".cc")) {
      out->push_back(rel);
    }
  }
  return 0;
}

void checkFile(const std::string& file, std::string_view text, std::vector<IncludeFault>* faults) {
  int lineNo = 0;
  for (std::size_t from = 0; from < text.size();) {
    std::size_t end = text.find('\n', from);
    if (end == std::string_view::npos) end = text.size();
    ++lineNo;
    std::string_view name = quotedInclude(text.substr(from, end - from));
    if (!name.empty()) {
      std::string why = faultOf(file, name);
      if (!why.empty()) faults->push_back({file, lineNo, std::string(name), why});
    }
    // Steps past the newline. For "a\nb" the starts are 0 and 2, then 4 ends the loop; a trailing
    // newline adds no extra line.
    from = end + 1;
  }
}

}  // namespace

std::string faultText(const IncludeFault& fault) {
  return fault.file + ":" + std::to_string(fault.line) + ": " + fault.include + ": " + fault.why;
}

int checkLayers(platform::FileSystem& fs, std::string_view root, LayerReport* report) {
  report->filesRead.clear();
  report->faults.clear();
  // Folder names are appended directly, so a non-empty root has to end with a separator.
  const std::string rootDir(root);
  for (const Layer& layer : kLayers) {
    platform::FileInfo info;
    const std::string folder(layer.folder);
    // A listed folder that is absent, or cannot be queried, is skipped rather than reported as an
    // error.
    if (fs.stat(rootDir + folder, &info) != 0 || !info.isDirectory) continue;
    if (int err = collectSources(fs, rootDir, folder + "/", &report->filesRead); err != 0) return err;
  }
  // Makes the order of files and faults independent of the order in which directories are listed.
  std::sort(report->filesRead.begin(), report->filesRead.end());
  std::string text;
  for (const std::string& file : report->filesRead) {
    if (int err = readWhole(fs, rootDir + file, &text); err != 0) return err;
    checkFile(file, text, &report->faults);
  }
  return 0;
}

}  // namespace tests
