// The running process as other programs can tell it apart: its id, which
// names the temporary files it makes in shared directories.
#pragma once

namespace platform {

int processId();

}  // namespace platform
