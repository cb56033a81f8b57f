// The tosser's area configuration in each dialect: the input's first file
// is the configuration, the others sit beside it (files it includes, the
// area list of dialect T). The setting "@tag" names the area looked up.
#include <string>

#include "fuzz/sandbox.h"
#include "fuzz/targets.h"
#include "platform/fatal_error.h"
#include "post/area_config.h"
#include "post/post_config.h"
#include "util/log_file.h"

namespace fuzz {

namespace {

void fuzzAreas(std::span<const uint8_t> data, char dialect) {
  Sandbox box;
  std::vector<InputFile> files = splitInput(data, "areas.cfg");
  box.put(files);
  util::LogFile log(box.platform);
  post::PostConfig config = post::initPostConfig();
  config.areaTag = inputSetting(files, "@tag", "R50.STAT");
  config.areaDefineCfg = std::string(1, dialect) + "areas.cfg";
  try {
    post::loadAreaDef(box.fs, log, config);
  } catch (const platform::FatalError&) {
  }
}

}  // namespace

void fuzzAreasH(std::span<const uint8_t> data) { fuzzAreas(data, 'H'); }
void fuzzAreasS(std::span<const uint8_t> data) { fuzzAreas(data, 'S'); }
void fuzzAreasT(std::span<const uint8_t> data) { fuzzAreas(data, 'T'); }

}  // namespace fuzz
