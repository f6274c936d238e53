#!/usr/bin/env bash
# Builds and runs a few test programs in a tree of CMake's default generator, Unix Makefiles, in
# <build>-makefiles: what a packager or a machine without Ninja gets (`cmake -S . -B build && cmake --build
# build`), while every other tree here is built with Ninja. The two differ in what they do for a build step
# beyond its command (Ninja makes a step's output folder, make does not), so a step that builds with one can
# fail with the other. The programs chosen are small ones whose meta-object code comes from the direct moc
# step (cmake/QuilloMoc.cmake), which writes into a folder of its own, and the first build after a clean
# clone fills the compiler cache for the next.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${QUILLO_BUILD_DIR:-$top/build}-makefiles
export CMAKE_GENERATOR="Unix Makefiles"
source "$top/scripts/build-tools.sh"
programs=(tst_Screenshot tst_AllocatorPolicy)
# Line tables only, as in CI's plain tree: all a failing test's stack needs, and the smallest objects to write.
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${quillo_configure[@]}" \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" >/dev/null
cmake --build "$build" -j"$(nproc)" --target "${programs[@]}"
cd "$build"
# Neither program needs an X server or a sound server: each sets up its own temporary home and runs offscreen.
ctest --output-on-failure -R "^($(IFS='|'; echo "${programs[*]}"))\$"
