#!/usr/bin/env bash
# Compiles the Windows side of the code with the MinGW-w64 cross compiler,
# syntax only: every Windows-only file (`*_windows.cpp`) and every other source
# or header with a `_WIN32` branch, against the project's headers and SDL's,
# with the warnings CI holds our own code to. The windows preset builds the
# lower layers (platform, draxel, tolvek, upgrades) with their tests and the
# three programs with everything they link; what it leaves out are the game's,
# the front end's and the tools' tests (and the test helpers they use), so
# without this a Windows branch there could stop compiling unseen.
#
#   bash scripts/windows_check.sh [FILE...]   (default: every such file the
#                                              windows preset does not build)
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"
cd "$KV3_ROOT"

# The posix thread model: the program uses std::thread and std::mutex, which the
# win32 model of this compiler lacks.
CXX=${KV3_MINGW_CXX:-x86_64-w64-mingw32-g++-posix}
command -v "$CXX" >/dev/null || {
    echo "windows check: $CXX is missing (Debian package g++-mingw-w64-x86-64; scripts/setup.sh installs it)" >&2
    exit 1
}

# What the windows preset builds (scripts/test.sh): the lower layers' folders
# whole, the test helpers it compiles with them, and the game's, the front
# end's and the tools' folders but for their tests.
not_built_by_preset() {
    awk '!/^(platform|draxel|tolvek|upgrades)\// && !/^testing\/(testing|program_run|windows_shims)[.]/ &&
         !(/^(korv3|sdlfe|tools)\// && !/\/tests\//)'
}
# And the sources the windows build folder compiles, once it has been built
# (the Windows sides' own tests, the tools' tests built for Windows): the
# preset's build compiles those itself.
built_by_windows_build() {
    local db=build/windows/compile_commands.json
    [ -f "$db" ] || return 0
    python3 - "$db" "$KV3_ROOT" <<'PY'
import json, os, sys
root = os.path.realpath(sys.argv[2])
for entry in json.load(open(sys.argv[1])):
    path = os.path.realpath(os.path.join(entry["directory"], entry["file"]))
    if path.startswith(root + os.sep):
        print(os.path.relpath(path, root))
PY
}
if [ $# -gt 0 ]; then
    files=("$@")
else
    if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
        mapfile -t files < <( { git ls-files '*_windows.cpp'
                                git grep -l -w '_WIN32' -- '*.cpp' '*.h'; } | sort -u | not_built_by_preset |
                                grep -vxF -f <(built_by_windows_build))
    else
        mapfile -t files < <( { find . -path ./build -prune -o -name '*_windows.cpp' -print
                                grep -rlw --include='*.cpp' --include='*.h' --exclude-dir=build '_WIN32' .; } |
                              sed 's|^\./||' | sort -u | not_built_by_preset | grep -vxF -f <(built_by_windows_build))
    fi
fi

# The libraries' headers a file may need, without the rest of the system's
# include folder (whose C library headers are Linux's, not Windows'): SDL from
# the dependency prefix, libarchive's two headers, libsndfile's and Vulkan's
# through a folder of links.
extra=$(mktemp -d)
for h in archive.h archive_entry.h sndfile.h vulkan vk_video; do
    [ -e "/usr/include/$h" ] && ln -s "/usr/include/$h" "$extra/$h"
done

flags=(-std=c++20 -fsyntax-only -I. -I"$KV3_DEPS_PREFIX/include" -I"$extra"
       -ffp-contract=off -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual
       -Wimplicit-fallthrough -Wvla -Werror)

# One compiler run per file, as many at a time as the machine has cores; each
# run leaves its complaints in a file of its own, printed in the files' order.
out_dir=$(mktemp -d)
trap 'rm -rf "$extra" "$out_dir"' EXIT
check_one() {
    local i=$1 f=$2 source_args status=0 out
    case "$f" in
        *.h) source_args=(-x c++ -include "$f" /dev/null) ;;
        *)   source_args=("$f") ;;
    esac
    out=$("$CXX" "${flags[@]}" "${source_args[@]}" 2>&1) || status=$?
    if [ "$status" -ne 0 ] || [ -n "$out" ]; then
        printf 'windows check: %s\n%s\n' "$f" "$out" >"$out_dir/$i"
    fi
}
for i in "${!files[@]}"; do
    while [ "$(jobs -rp | wc -l)" -ge "$KV3_JOBS" ]; do wait -n || true; done
    check_one "$i" "${files[$i]}" &
done
wait
failed=0
for i in "${!files[@]}"; do
    if [ -e "$out_dir/$i" ]; then
        cat "$out_dir/$i" >&2
        failed=$((failed + 1))
    fi
done
if [ "$failed" -gt 0 ]; then
    echo "windows check: $failed of ${#files[@]} files do not compile for Windows" >&2
    exit 1
fi
echo "windows check: ${#files[@]} files compile for Windows"
