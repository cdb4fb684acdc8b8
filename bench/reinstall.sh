#!/usr/bin/env bash
# The re-install alone, for comparing builds quickly: a fresh install by the headless installer
# and an install of the same payload over the tree it left, round by round.
#
#   bench/reinstall.sh [BUILD_DIR...]     (default: build)
#
#   RUNS=n        rounds (default 11)
#   CPUS=list     the processors the installer may use, as taskset takes them (default: the
#                 idlest one over a second, as bench/compare.sh picks BENCH_CPU); "7,8" gives a
#                 second processor to whatever the installer does beside its own thread
#   KINDS=...     payloads, of "random" (64 MiB of random bytes in four stored files, as
#                 compare.sh's) and "manyrandom" (10,000 stored files of 2 KiB); default both
#
# Each build's sfxpack packs the payload behind that build's headless stub. In every round each
# build installs into a fresh directory and then again over it, the builds taking turns, so
# that builds compare like with like on a shared machine. Printed for each build and payload:
# the medians of wall time and CPU time (user + system of the process, all its threads, from
# cpu-run) of the fresh install and of the re-install, and the ratio of their wall times, which
# compare.sh's re-install target is held to.
set -euo pipefail

RUNS=${RUNS:-11}
read -r -a KINDS <<< "${KINDS:-random manyrandom}"
BUILDS=()
for dir in "${@:-build}"; do BUILDS+=("$(cd "$dir" && pwd)"); done
for build in "${BUILDS[@]}"; do
    for tool in sfxpack bench/tavo-headless-stub bench/bench-data bench/cpu-run; do
        [[ -x $build/$tool ]] || { echo "reinstall.sh: $build/$tool is missing" >&2; exit 2; }
    done
done
DATA_TOOLS=${BUILDS[0]}/bench

# By default the processor that was idlest over one second.
source "$(dirname "$0")/idlest.sh"
CPUS=${CPUS:-$(idlest_cpus | awk 'NR == 1')}

WORK=$(mktemp -d "${TMPDIR:-/tmp}/tavo-reinstall-XXXXXX")
trap 'rm -rf "$WORK"' EXIT

# The payloads, made as compare.sh makes them (the same seeds), and one installer per build.
make_payload() {
    case $1 in
        random)
            mkdir -p "$WORK/random"
            for i in 1 2 3 4; do
                "$DATA_TOOLS/bench-data" random $((16 << 20)) $((10 + i)) "$WORK/random/DATA$i.BIN"
            done
            ;;
        manyrandom)
            mkdir -p "$WORK/manyrandom"
            "$DATA_TOOLS/bench-data" random $((10000 * 2048)) 22 "$WORK/many.bin"
            split -b 2048 -d -a 4 --additional-suffix=.BIN - "$WORK/manyrandom/R" < "$WORK/many.bin"
            rm -f "$WORK/many.bin"
            ;;
        *) echo "reinstall.sh: no payload \"$1\"" >&2; exit 2 ;;
    esac
}
for kind in "${KINDS[@]}"; do
    make_payload "$kind"
    for b in "${!BUILDS[@]}"; do
        "${BUILDS[b]}/sfxpack" build -o "$WORK/setup-$b-$kind" --method store \
            --stub "${BUILDS[b]}/bench/tavo-headless-stub" "$WORK/$kind" >/dev/null
    done
done

# One timed install of `kind` by build `b` into `out`; appends cpu-run's line to `record`.
install_once() {
    local b=$1 kind=$2 out=$3 keys=$4 record=$5
    SFX_DRIVE_C=$out TAVO_KEYS=$keys TAVO_SCREENS=$WORK/screens taskset -c "$CPUS" \
        "${BUILDS[b]}/bench/cpu-run" "$WORK/report" "$WORK/setup-$b-$kind"
    grep -qaF "Installation complete." "$WORK/screens" ||
        { echo "reinstall.sh: build ${BUILDS[b]} did not complete $kind" >&2; exit 1; }
    cat "$WORK/report" >> "$record"
}

echo "reinstall.sh: $RUNS rounds on processors $CPUS of ${KINDS[*]}" >&2
for ((round = 1; round <= RUNS; round++)); do
    for kind in "${KINDS[@]}"; do
        for b in "${!BUILDS[@]}"; do
            rm -rf "$WORK/out"
            mkdir -p "$WORK/out"
            install_once "$b" "$kind" "$WORK/out" $'\r\rYYY\r' "$WORK/fresh-$b-$kind"
            install_once "$b" "$kind" "$WORK/out" $'\r\rYY\r' "$WORK/again-$b-$kind"
            diff -rq "$WORK/$kind" "$WORK/out/RA" >/dev/null ||
                { echo "reinstall.sh: the re-installed $kind differs" >&2; exit 1; }
        done
    done
done

# The median of a cpu-run record's wall time (column 5) or CPU time (columns 1 + 2), in ms.
median_ms() {
    awk -v what="$2" '{print what == "wall" ? $5 : $1 + $2}' "$1" | sort -n |
        awk '{a[NR] = $1} END {printf "%.1f", a[int((NR + 1) / 2)] / 1000}'
}
for kind in "${KINDS[@]}"; do
    for b in "${!BUILDS[@]}"; do
        fresh=$WORK/fresh-$b-$kind again=$WORK/again-$b-$kind
        awk -v k="$kind" -v d="${BUILDS[b]}" -v fw="$(median_ms "$fresh" wall)" \
            -v fc="$(median_ms "$fresh" cpu)" -v aw="$(median_ms "$again" wall)" \
            -v ac="$(median_ms "$again" cpu)" 'BEGIN {
            printf "%-10s %s\n  fresh wall %7.1f ms, CPU %7.1f ms;  re-install wall %7.1f ms, CPU %7.1f ms;  wall ratio %.3f\n",
                   k, d, fw, fc, aw, ac, aw / fw
        }'
    done
done
