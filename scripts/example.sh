#!/usr/bin/env bash
# Builds fennick and runs it on the example node of examples/node, copied to
# a scratch directory (scratch/node) so that every run starts afresh; the
# tosser's area configuration of examples/areas and the report templates of
# examples/templates go beside it (areas/, templates/).
set -euo pipefail
cd "$(dirname "$0")/.."
# A build directory of its own: without tests, so GoogleTest is not needed.
cmake -S . -B build-example -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFENNICK_TESTS=OFF >/dev/null
cmake --build build-example -j "$(nproc 2>/dev/null || echo 2)" --target fennick
rm -rf scratch/node
mkdir -p scratch
cp -r examples/node scratch/node
cp -r examples/areas scratch/node/areas
cp -r examples/templates scratch/node/templates
cd scratch/node
../../build-example/app/fennick "$@"
echo
echo "--- files of the example node after the run (scratch/node):"
find . -type f | sort
