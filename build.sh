#!/usr/bin/env bash
# ./build.sh test   install what is missing, build with ASan+UBSan, run every test
# ./build.sh run    install, build optimised, run the main job
# ./build.sh bench  install, build optimised, run the benchmarks
# ./build.sh tsan   install, build with ThreadSanitizer, run the concurrency tests
# ./build.sh fuzz   install, build the fuzz targets with clang, run each over its corpus
# ./build.sh docs   run the main job and make its last frame the README's picture
# ./build.sh help   print these modes
# ./build.sh citime time CI on two cores in a clean clone without ccache: build, test, total
set -euo pipefail
cd "$(dirname "$0")"
ROOT=$PWD
MODE=${1:-test}
JOBS=${JOBS:-$(nproc)}
# ccache caches the units that read the tests' precompiled header only when it may be sloppy
# about the header's defines and time macros.
export CCACHE_SLOPPINESS=${CCACHE_SLOPPINESS:-pch_defines,time_macros}

# The modes are the header's lines.
modes() { sed -n 's/^# \.\/build\.sh /  /p' "$ROOT/build.sh"; }

PACKAGES=(cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev libbenchmark-dev
          libsparsehash-dev libeigen3-dev libxxhash-dev ccache liblz4-dev lzma-dev libgc-dev libglu1-mesa-dev libfontconfig-dev
          libpng-dev libjpeg62-turbo-dev libstb-dev libastcenc-dev libegl1-mesa-dev libgles2-mesa-dev libgl1-mesa-dri
          libbullet-dev bison flex libx11-dev libfreetype-dev fonts-dejavu-core libvorbis-dev librecast-dev libbox2d-dev lld
          clang libclang-rt-14-dev libcurl4-openssl-dev libssl-dev tzdata)

install_missing() {
    local missing=()
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    if [ ${#missing[@]} -gt 0 ]; then
        echo "== installing: ${missing[*]}"
        local SUDO=""
        [ "$(id -u)" -ne 0 ] && SUDO=sudo
        export DEBIAN_FRONTEND=noninteractive
        $SUDO apt-get update -qq
        $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
    fi
}

configure() { # dir, extra cmake args...
    local dir=$1; shift
    cmake -S "$ROOT" -B "$dir" -G Ninja "$@" >/dev/null
}

case "$MODE" in
test)
    install_missing "${PACKAGES[@]}"
    # clang compiles the sanitized tree in half the time g++ takes, and its UBSan also checks
    # float-to-integer conversions; the optimised tree stays on g++.
    # A tree configured with another compiler is configured afresh: CMake would drop the other
    # settings given here when it changes compilers itself.
    if [ -f build/test/CMakeCache.txt ] && ! grep -q '^CMAKE_CXX_COMPILER:[A-Z]*=.*clang++$' build/test/CMakeCache.txt; then
        rm -rf build/test/CMakeCache.txt build/test/CMakeFiles
    fi
    configure build/test -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DCMAKE_BUILD_TYPE=Debug -DORVEX_SANITIZE=ON -DORVEX_BENCH=OFF
    cmake --build build/test -j "$JOBS"
    export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1:strict_string_checks=1}
    export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
    ctest --test-dir build/test --output-on-failure -j "$JOBS"
    ;;
tsan)
    install_missing "${PACKAGES[@]}"
    configure build/tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVEX_TSAN=ON
    cmake --build build/tsan -j "$JOBS"
    export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}
    # ctest knows one entry per area, so the concurrency cases are picked inside each
    # area's executable with a gtest filter.
    filter=${TSAN_FILTER:-'*Stress*:*Concurrent*:*Thread*:*Job*:*Lock*:*Async*:*Parallel*:*Producer*'}
    failed=()
    for t in $(find build/tsan -type f -perm -u+x -name 'Orvex*Tests' | sort); do
        n=$(basename "$t")
        echo "== $n"
        "$t" --gtest_color=no --gtest_filter="$filter" || failed+=("$n")
    done
    if [ ${#failed[@]} -gt 0 ]; then
        echo "== failed under TSan: ${failed[*]}" >&2
        exit 1
    fi
    ;;
run)
    install_missing "${PACKAGES[@]}"
    configure build/release -DCMAKE_BUILD_TYPE=Release -DORVEX_TESTS=OFF -DORVEX_BENCH=ON
    cmake --build build/release -j "$JOBS"
    # The build made the sample bundle's Data folder; the player boots it headless and
    # writes every frame it presents, and the last one must be the picture of the level that
    # shows: the camera's background in the corners and the cube in the middle of the
    # 640 x 480 screen, the first level's orange cube on blue until the scene loader has put
    # Level1 in its place, then Level1's yellow cube on green.
    frames=${FRAMES:-10}
    rm -rf build/release/frames
    mkdir -p build/release
    set +e
    build/release/Classes/OrvexPlayer --bundle build/release/samples/SampleBundle --headless \
        --device samples/SampleDevice.txt --frames "$frames" --dump-frames build/release/frames 2>&1 |
        tee build/release/run.log
    status=${PIPESTATUS[0]}
    set -e
    verdict="no frame checked"
    if [ "$status" -ne 0 ]; then
        verdict="the player exited with $status"
    elif [ "$frames" -gt 0 ]; then
        checked=$(printf 'frame-%05d.png' $((frames - 1)))
        picture=(48 77 120 255 128 0)
        grep -q "^SceneLoader: Level1 loaded single" build/release/run.log && picture=(51 102 51 255 204 51)
        if python3 samples/check_frame.py --picture "build/release/frames/$checked" 640 480 "${picture[@]}"; then
            verdict="$checked as expected"
        else
            verdict="$checked NOT as expected"
            status=1
        fi
    fi
    written=$(find build/release/frames -name 'frame-*.png' 2>/dev/null | wc -l)
    echo "== main job: $written frames written to build/release/frames/, $verdict, $SECONDS s"
    exit "$status"
    ;;
docs)
    # Run as ./build.sh run does, so the picture is the frame the main job checks.
    "$ROOT/build.sh" run
    mkdir -p docs/images
    cp "$(find build/release/frames -name 'frame-*.png' | sort | tail -1)" docs/images/main-job.png
    echo "== wrote docs/images/main-job.png"
    ;;
help)
    echo "usage: $0 MODE, one of:"
    modes
    ;;
bench)
    install_missing "${PACKAGES[@]}"
    configure build/release -DCMAKE_BUILD_TYPE=Release -DORVEX_TESTS=OFF -DORVEX_BENCH=ON
    cmake --build build/release -j "$JOBS"
    outputs=()
    for b in build/release/bench/*Benchmarks; do
        echo "== $b"
        "$b" 2>&1 | tee "$b.txt"
        outputs+=("$b.txt")
    done
    python3 "$ROOT/bench/ratios.py" "${outputs[@]}"
    ;;
fuzz)
    install_missing "${PACKAGES[@]}"
    CC=clang CXX=clang++ configure build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVEX_TESTS=OFF -DORVEX_FUZZ=ON
    cmake --build build/fuzz -j "$JOBS"
    for f in build/fuzz/fuzz/*; do
        [ -x "$f" ] && [ -f "$f" ] || continue
        n=$(basename "$f")
        echo "== $n"
        # libFuzzer adds what it finds to its first corpus folder: keep that in the build
        # folder so the seeds stay as our writers made them (checked in, or written by the
        # build under build/fuzz/fuzz/seeds).
        mkdir -p "build/fuzz/corpus/$n"
        seeds=()
        for d in "$ROOT/fuzz/corpus/$n" "build/fuzz/fuzz/seeds/$n"; do
            [ -d "$d" ] && seeds+=("$d")
        done
        # FUZZ_SECONDS runs each target for that long instead of a count of inputs.
        limit=-runs="${FUZZ_RUNS:-20000}"
        [ -n "${FUZZ_SECONDS:-}" ] && limit=-max_total_time="$FUZZ_SECONDS"
        "$f" "$limit" "build/fuzz/corpus/$n" "${seeds[@]}"
    done
    ;;
citime)
    tmp=$(mktemp -d "${TMPDIR:-/tmp}/orvex-citime.XXXXXX")
    git clone -q "$ROOT" "$tmp/tree"
    echo "== CI run of $(git -C "$tmp/tree" log -1 --format=%h) in $tmp/tree (log: $tmp/ci.log)"
    start=$(date +%s)
    set +e
    (cd "$tmp/tree" && CI=true CCACHE_DISABLE=1 taskset -c 0,1 bash .ci/run) >"$tmp/ci.log" 2>&1
    rc=$?
    set -e
    wall=$(($(date +%s) - start))
    # user and system seconds of every process the run waited for; times runs in this shell, as
    # in a pipe or a command substitution it would count the subshell's children, none
    times >"$tmp/times"
    cpu=$(tail -1 "$tmp/times" | awk '{ for (i = 1; i <= 2; ++i) { split($i, t, /[ms]/); s += t[1] * 60 + t[2] } print s }')
    python3 "$ROOT/.ci/citime-report.py" "$tmp/tree/build/test" "$tmp/ci.log" "$wall" "$cpu"
    if [ "$rc" -ne 0 ]; then
        tail -40 "$tmp/ci.log"
        echo "== the CI run failed (exit code $rc); the clone stays in $tmp" >&2
        exit "$rc"
    fi
    rm -rf "$tmp"
    ;;
*)
    { echo "usage: $0 MODE, one of:"; modes; } >&2
    exit 2
    ;;
esac
