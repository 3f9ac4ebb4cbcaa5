#!/usr/bin/env bash
# scripts/run builds only what it starts: camtool alone for "scripts/run camtool ...", camtool and the
# desktop program otherwise (camtool alone where the desktop program is no target), never the tests
# and benchmarks. cmake, ninja and the package query are stand-ins that record what they were asked.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/bin" "$work/build/tools" "$work/build/app"

cat >"$work/bin/cmake" <<'STUB'
#!/usr/bin/env bash
if [ "$1" = "--build" ]; then echo "$*" >>"$RUN_TEST_LOG"; fi
STUB
cat >"$work/bin/ninja" <<'STUB'
#!/usr/bin/env bash
[ "${RUN_TEST_WITH_WINDOW:-1}" = 1 ]
STUB
cat >"$work/bin/dpkg-query" <<'STUB'
#!/usr/bin/env bash
echo "install ok installed"
STUB
printf '#!/usr/bin/env bash\necho "camtool $*"\n' >"$work/build/tools/camtool"
printf '#!/usr/bin/env bash\necho "lumoradlx $*"\n' >"$work/build/app/lumoradlx"
chmod +x "$work/bin/"* "$work/build/tools/camtool" "$work/build/app/lumoradlx"

failures=0
check() {  # what, window (1 or 0), expected build line, expected output, ARGS...
  local what="$1" window="$2" built="$3" started="$4"
  shift 4
  : >"$work/log"
  local out
  out="$(PATH="$work/bin:$PATH" BUILD_DIR="$work/build" RUN_TEST_LOG="$work/log" RUN_TEST_WITH_WINDOW="$window" \
    "$root/scripts/run" "$@" 2>/dev/null)"
  local line
  line="$(cat "$work/log")"
  line="${line/--parallel $(nproc) /}"
  if [ "$line" != "--build $work/build $built" ] || [ "$out" != "$started" ]; then
    echo "FAILED: $what: built '$line', started '$out'" >&2
    failures=$((failures + 1))
  fi
}

check "camtool" 1 "--target camtool" "camtool --help" camtool --help
check "the desktop program" 1 "--target camtool lumoradlx" "lumoradlx job.bin" job.bin
rm "$work/build/app/lumoradlx"
check "no desktop program" 0 "--target camtool" "camtool --help"
exit "$failures"
