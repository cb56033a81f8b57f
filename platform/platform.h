// What the program reaches of the machine: files, clock and console. One
// Platform is made by main() and handed down by reference.
#pragma once

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/file_system.h"

namespace platform {

struct Platform {
  FileSystem& fs;
  Clock& clock;
  Console& console;
};

}  // namespace platform
