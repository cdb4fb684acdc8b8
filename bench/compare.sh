#!/usr/bin/env bash
# The whole-run comparison of the TAVO installer with Debian's unzip and with cp.
#
#   bench/compare.sh [BUILD_DIR]        (default: build; RUNS=n sets the rounds, default 11)
#   PARTS=methods bench/compare.sh      only the deflate and xz members (bench/methods.sh)
#   PARTS=core bench/compare.sh         everything but them (for a build that decodes none)
#
# The payloads, each packed three ways: as a TAVO installer (the real stub), as the same
# installer on the headless console (bench/tavo-headless-stub), and with `sfxpack create --zip`
# as a plain .zip holding the same compressed data:
#   text        24 MiB of synthetic text in six files, shrunk
#   realtext    up to 24 MiB of this machine's text (/usr/share/common-licenses, then the
#               headers under /usr/include) in files of 4 MiB, shrunk
#   binary      up to 24 MiB of this machine's libraries (/usr/lib), shrunk
#   random      64 MiB of random bytes in four files, stored
#   manytext    10,000 files of 2 KiB of synthetic text, shrunk
#   manyrandom  10,000 files of 2 KiB of random bytes, stored
# A real corpus the machine lacks is left out with a note.
#
# Then, round by round, each payload is extracted by
#   (a) the installer in a real terminal: a tmux pane of 80 x 25, keys typed as a person would,
#   (b) the headless installer, keys given in advance,
#   (c) unzip -o -qq,
#   (d) cp of the original files,
#   (e) for the payloads of 10,000 files, the floor (bench/floor): the same files made with only
#       the system calls an installation of them needs, from one file of their bytes,
# each into a fresh directory, in an order that rotates from round to round, and each output
# is compared with the original files. The headless installer also installs the random and
# manyrandom payloads again over the tree it has just installed (the re-install, timed by the
# wall clock beside its fresh install; the floor does the same over its own tree with
# `install --over`), and each stored and shrunk payload from an installer built with
# --no-seal, whose CPU time beside the sealed one's is the cost of checking the seal. The cost
# of a run is its process's CPU time, user + system
# (cpu-run reads the child's own resource usage), so the terminal and tmux themselves are not
# counted, and neither is the time spent waiting at a prompt, which costs no CPU. Every
# measured program runs on one processor (BENCH_CPU) and everything else the script starts,
# tmux's server included, on another (TOOLS_CPU); unless given, the two are the processors that
# were idlest over a second at the start. Medians are printed, with throughput in MB/s of
# extracted data, the least time beside each; then the peak resident memory of (a) and (c),
# the bytes the installer sent to the terminal, its CPU use and wake-ups while it waits at a
# prompt, the packer's shrink speed and ratio, and one line for each target the installer is
# held to.
set -euo pipefail

BUILD=$(cd "${1:-build}" && pwd)
RUNS=${RUNS:-11}
SOURCE=$(cd "$(dirname "$0")/.." && pwd)

SFXPACK=$BUILD/sfxpack
STUB=$BUILD/tavo-stub
HEADLESS_STUB=$BUILD/bench/tavo-headless-stub
BENCH_DATA=$BUILD/bench/bench-data
CPU_RUN=$BUILD/bench/cpu-run
FLOOR=$BUILD/bench/floor
FIXTURE=$SOURCE/tests/data/historic-shrunk.qv
for tool in "$SFXPACK" "$STUB" "$HEADLESS_STUB" "$BENCH_DATA" "$CPU_RUN" "$FLOOR"; do
    [[ -x $tool ]] || { echo "compare.sh: $tool is missing; build first" >&2; exit 2; }
done
for tool in tmux unzip cp cmp; do
    command -v "$tool" >/dev/null || { echo "compare.sh: $tool is not installed" >&2; exit 2; }
done

# The processors: one for the programs measured, one for the rest (none pinned on one processor).
# By default the two that were idlest over one second: idle + iowait ticks from /proc/stat.
CPUS=$(nproc)
source "$SOURCE/bench/idlest.sh"
if [[ -z ${BENCH_CPU:-} || -z ${TOOLS_CPU:-} ]] && ((CPUS > 1)); then
    mapfile -t IDLEST < <(idlest_cpus)
    BENCH_CPU=${BENCH_CPU:-${IDLEST[0]}}
    [[ ${IDLEST[1]} != "$BENCH_CPU" ]] && TOOLS_CPU=${TOOLS_CPU:-${IDLEST[1]}} || TOOLS_CPU=${TOOLS_CPU:-${IDLEST[0]}}
fi
BENCH_CPU=${BENCH_CPU:-0}
TOOLS_CPU=${TOOLS_CPU:-0}
if ((CPUS > 1)) && command -v taskset >/dev/null; then
    taskset -c -p "$TOOLS_CPU" $$ >/dev/null
    ON_BENCH_CPU=(taskset -c "$BENCH_CPU")
else
    ON_BENCH_CPU=()
fi

WORK=$(mktemp -d "${TMPDIR:-/tmp}/tavo-compare-XXXXXX")
TMUX_SOCKET=$WORK/tmux.socket
cleanup() {
    tmux -S "$TMUX_SOCKET" kill-server 2>/dev/null || true
    rm -rf "$WORK"
}
trap cleanup EXIT

TEXT_FILES=6
TEXT_BYTES=$((4 << 20))
RANDOM_FILES=4
RANDOM_BYTES=$((16 << 20))
REAL_BYTES=$((24 << 20))
REAL_FILE_BYTES=$((4 << 20))
# A library larger than this is passed over, so that no one file makes up the binary payload.
BINARY_FILE_LIMIT=$((6 << 20))
MANY_FILES=10000
MANY_BYTES=2048
KINDS=(text realtext binary random manytext manyrandom)
METHODS=(terminal headless unzip cp)
# The payloads also installed from an installer without a seal: one stored, one shrunk.
SEAL_KINDS=(random text)
# The payloads of many files, which the floor makes too; and those installed again over their
# own tree.
FLOOR_KINDS=(manytext manyrandom)
REINSTALL_KINDS=(random manyrandom)
declare -A LETTER=([terminal]=a [headless]=b [unzip]=c [cp]=d)
# The keys of a whole installation: the drive and directory as offered, yes to creating the
# directory, yes twice more, and a key for the closing box.
HEADLESS_KEYS=$'\r\rYYY\r'
# The same over a directory that exists already: no question about creating it.
REINSTALL_KEYS=$'\r\rYY\r'
WAIT_STEP=0.02
EXTRACTING_WAIT_STEP=0.25

say() { printf '%s\n' "$*" >&2; }

# ---- The data and the packages ------------------------------------------------------------------

# Cuts a stream into files of `bytes` bytes named PREFIX0, PREFIX1, ... with SUFFIX in `dir`.
cut_into() {
    local dir=$1 bytes=$2 prefix=$3 suffix=$4
    mkdir -p "$dir"
    split -b "$bytes" -d -a 4 --additional-suffix="$suffix" - "$dir/$prefix"
}

# This machine's text: the licences, then the headers, REAL_BYTES at most.
make_real_text() {
    local sources=()
    [[ -d /usr/share/common-licenses ]] && sources+=(/usr/share/common-licenses)
    [[ -d /usr/include ]] && sources+=(/usr/include)
    if ((${#sources[@]} == 0)); then
        NOTES+=("realtext left out: neither /usr/share/common-licenses nor /usr/include is here")
        return 1
    fi
    { find /usr/share/common-licenses -type f -print0 2>/dev/null | sort -z | xargs -0r cat
      find /usr/include -type f -name '*.h' -print0 2>/dev/null | sort -z | xargs -0r cat
    } 2>/dev/null | head -c "$REAL_BYTES" | cut_into "$WORK/realtext" "$REAL_FILE_BYTES" REAL .TXT
    if (($(cat "$WORK/realtext"/* | wc -c) < (1 << 20))); then
        NOTES+=("realtext left out: less than 1 MiB of text under ${sources[*]}")
        rm -rf "$WORK/realtext"
        return 1
    fi
    [[ -d /usr/include ]] || NOTES+=("realtext: /usr/include is missing; the licences alone")
}

# This machine's libraries, in name order, REAL_BYTES at most, each of them whole.
make_binary() {
    mkdir -p "$WORK/binary"
    local total=0 n=0 file size
    while IFS= read -r -d '' file; do
        size=$(stat -c %s "$file")
        ((size >= 4096 && size <= BINARY_FILE_LIMIT)) || continue
        ((total + size <= REAL_BYTES)) || break
        cmp -s -n 4 "$file" <(printf '\177ELF') || continue
        n=$((n + 1))
        cp "$file" "$WORK/binary/$(printf 'LIB%04d.BIN' "$n")"
        total=$((total + size))
    done < <(find /usr/lib -maxdepth 2 -type f -name '*.so*' -print0 2>/dev/null | sort -z)
    if ((total < (1 << 20))); then
        NOTES+=("binary left out: less than 1 MiB of libraries under /usr/lib")
        rm -rf "$WORK/binary"
        return 1
    fi
}

make_data() {
    NOTES=()
    mkdir -p "$WORK/text" "$WORK/random"
    for ((i = 1; i <= TEXT_FILES; i++)); do
        "$BENCH_DATA" text "$TEXT_BYTES" "$i" "$WORK/text/TEXT$i.TXT"
    done
    for ((i = 1; i <= RANDOM_FILES; i++)); do
        "$BENCH_DATA" random "$RANDOM_BYTES" "$((10 + i))" "$WORK/random/DATA$i.BIN"
    done
    "$BENCH_DATA" text $((MANY_FILES * MANY_BYTES)) 21 "$WORK/many.txt"
    cut_into "$WORK/manytext" "$MANY_BYTES" T .TXT < "$WORK/many.txt"
    "$BENCH_DATA" random $((MANY_FILES * MANY_BYTES)) 22 "$WORK/many.bin"
    cut_into "$WORK/manyrandom" "$MANY_BYTES" R .BIN < "$WORK/many.bin"
    rm -f "$WORK/many.txt" "$WORK/many.bin"
    local kinds=() kind
    for kind in "${KINDS[@]}"; do
        case $kind in
            realtext) make_real_text || continue ;;
            binary) make_binary || continue ;;
        esac
        kinds+=("$kind")
    done
    KINDS=("${kinds[@]}")
}

# The method sfxpack uses for a kind of data.
method_of() { [[ $1 == random || $1 == manyrandom ]] && echo store || echo shrink; }

# The packed bytes in the listing of an installer (sfxpack list) or of a .zip (unzip -v).
packed_total() {
    if [[ $2 == zip ]]; then
        unzip -v "$1" | awk '$1 ~ /^-+$/ {n++; next} n == 1 {sum += $3} END {print sum}'
    else
        # The total shows with --long (older packers show it always and know no --long).
        { "$SFXPACK" list --long "$1" 2>/dev/null || "$SFXPACK" list "$1"; } |
            awk '$1 == "Total" {print $2}'
    fi
}

make_packages() {
    for kind in "${KINDS[@]}"; do
        local method
        method=$(method_of "$kind")
        "$SFXPACK" build -o "$WORK/setup-$kind" --stub "$STUB" --method "$method" "$WORK/$kind"
        "$SFXPACK" build -o "$WORK/headless-$kind" --stub "$HEADLESS_STUB" --method "$method" \
            "$WORK/$kind"
        "$SFXPACK" create --zip --method "$method" "$WORK/$kind.zip" "$WORK/$kind"
        if [[ " ${FLOOR_KINDS[*]} " == *" $kind "* ]]; then
            "$FLOOR" pack "$WORK/$kind" "$WORK/floor-$kind"
        fi
        if [[ " ${SEAL_KINDS[*]} " == *" $kind "* ]]; then
            "$SFXPACK" build -o "$WORK/unsealed-$kind" --no-seal --stub "$HEADLESS_STUB" \
                --method "$method" "$WORK/$kind"
        fi
        local ours theirs
        ours=$(packed_total "$WORK/setup-$kind" qv)
        theirs=$(packed_total "$WORK/$kind.zip" zip)
        if [[ $ours != "$theirs" ]]; then
            say "compare.sh: the installer packs $ours bytes of $kind, the .zip $theirs"
            exit 1
        fi
        echo "$ours" > "$WORK/packed-$kind"
    done
}

# ---- One run of each method ---------------------------------------------------------------------

# The terminal's text, one row a line.
pane_text() { tmux -S "$TMUX_SOCKET" capture-pane -p -t bench 2>/dev/null || true; }

# Waits until the pane shows a text, looking every `step` seconds (default WAIT_STEP), the
# first time after one step; fails after a minute.
wait_for_text() {
    local step=${2:-$WAIT_STEP}
    local tries
    tries=$(awk -v s="$step" 'BEGIN {print int(60 / s)}')
    sleep "$step"
    while ! pane_text | grep -qF -- "$1"; do
        ((--tries > 0)) || { say "compare.sh: the terminal never showed \"$1\":"; pane_text >&2; exit 1; }
        sleep "$step"
    done
}

# Waits until a file exists; fails after a minute.
wait_for_file() {
    local tries=$((60 * 50))
    until [[ -s $1 ]]; do
        ((--tries > 0)) || { say "compare.sh: $1 never came"; exit 1; }
        sleep "$WAIT_STEP"
    done
}

# Starts the installer of `kind` in a fresh tmux pane with drive C: on `drive`, records what it
# writes to the terminal into `tty`, and leaves it running at its first prompt. cpu-run
# reports into `report` and writes the installer's process id into `pidfile`.
start_terminal() {
    local kind=$1 drive=$2 report=$3 tty=$4 pidfile=$5
    local go=$WORK/go
    rm -f "$go" "$report" "$pidfile"
    mkfifo "$go"
    printf 'set -g status off\nset -s escape-time 0\nset -g default-terminal tmux-256color\n' \
        > "$WORK/tmux.conf"
    # The pane waits on the fifo until the recording is on, so no byte goes unrecorded.
    tmux -S "$TMUX_SOCKET" -f "$WORK/tmux.conf" new-session -d -s bench -x 80 -y 25 \
        "exec env -i PATH=/usr/bin:/bin HOME=$WORK TERM=tmux-256color LANG=C.UTF-8 \
         SFX_DRIVE_C=$drive sh -c 'cat \"\$0\" >/dev/null; exec \"\$@\"' $go \
         ${ON_BENCH_CPU[*]} $CPU_RUN --pid $pidfile $report $WORK/setup-$kind"
    tmux -S "$TMUX_SOCKET" pipe-pane -O -t bench "cat > $tty"
    echo go > "$go"
    wait_for_text "Enter the letter of the DRIVE"
}

# Answers every question of a whole installation, then ends the installer at its closing box.
drive_installation() {
    tmux -S "$TMUX_SOCKET" send-keys -t bench Enter
    wait_for_text "Enter the directory to install to."
    tmux -S "$TMUX_SOCKET" send-keys -t bench Enter
    wait_for_text "Directory does not exist."
    tmux -S "$TMUX_SOCKET" send-keys -t bench y
    wait_for_text "Are the destination drive and path correct?"
    tmux -S "$TMUX_SOCKET" send-keys -t bench y
    wait_for_text "Proceed with installation?"
    tmux -S "$TMUX_SOCKET" send-keys -t bench y
    # Looking at the pane starts a tmux client each time; while the installer works, that is
    # done seldom and not at once, so that the clients take no share of the processor it runs
    # on.
    wait_for_text "Installation complete." "$EXTRACTING_WAIT_STEP"
    if pane_text | grep -qF "fails CRC check"; then say "compare.sh: a CRC warning"; exit 1; fi
    tmux -S "$TMUX_SOCKET" send-keys -t bench Enter
}

# Checks that an extracted tree holds exactly the original files of a kind.
check_tree() {
    local method=$1 kind=$2 installed=$3
    diff -rq "$WORK/$kind" "$installed" >/dev/null ||
        { say "compare.sh: $method on $kind: the files differ from the originals"; exit 1; }
}

# Checks the headless installer's screens for a completed installation without a CRC warning.
check_headless_screens() {
    grep -qaF "Installation complete." "$WORK/screens" ||
        { say "compare.sh: the headless run on $1 did not complete"; exit 1; }
    if grep -qaF "fails CRC check" "$WORK/screens"; then say "compare.sh: a CRC warning"; exit 1; fi
}

# Appends "cpu_us maxrss_kib wall_us" of a cpu-run report to a record; fails on a bad status.
record_report() {
    local what=$1 record=$2 extra=${3:-}
    local user system rss status wall
    read -r user system rss status wall < "$WORK/report"
    [[ $status == 0 ]] || { say "compare.sh: $what ended with status $status"; exit 1; }
    echo "$((user + system)) $rss $wall$extra" >> "$record"
}

# Runs one method on one kind of data into a fresh directory; appends "cpu_us maxrss_kib
# wall_us" (and for the terminal the bytes sent to it) to the method's record, and checks the
# output.
run_method() {
    local method=$1 kind=$2
    local out=$WORK/out report=$WORK/report tty=$WORK/tty
    rm -rf "$out"
    mkdir -p "$out"
    local installed=$out/RA
    case $method in
        terminal)
            start_terminal "$kind" "$out" "$report" "$tty" "$WORK/pid"
            drive_installation
            wait_for_file "$report"
            tmux -S "$TMUX_SOCKET" kill-server 2>/dev/null || true
            ;;
        headless)
            SFX_DRIVE_C=$out TAVO_KEYS=$HEADLESS_KEYS TAVO_SCREENS=$WORK/screens \
                "${ON_BENCH_CPU[@]}" "$CPU_RUN" "$report" "$WORK/headless-$kind"
            check_headless_screens "$kind"
            ;;
        unzip)
            "${ON_BENCH_CPU[@]}" "$CPU_RUN" "$report" unzip -o -qq "$WORK/$kind.zip" -d "$out"
            installed=$out
            ;;
        cp)
            "${ON_BENCH_CPU[@]}" "$CPU_RUN" "$report" cp -r "$WORK/$kind/." "$out"
            installed=$out
            ;;
    esac
    local extra=""
    [[ $method == terminal ]] && extra=" $(stat -c %s "$tty")"
    record_report "$method on $kind" "$WORK/record-$method-$kind" "$extra"
    check_tree "$method" "$kind" "$installed"
}

# The headless installer installs a payload over the tree its own first run left (that run is
# not timed); the record is the same as run_method's.
run_reinstall() {
    local kind=$1 out=$WORK/out
    rm -rf "$out"
    mkdir -p "$out"
    SFX_DRIVE_C=$out TAVO_KEYS=$HEADLESS_KEYS TAVO_SCREENS=$WORK/screens "$WORK/headless-$kind"
    check_headless_screens "$kind"
    SFX_DRIVE_C=$out TAVO_KEYS=$REINSTALL_KEYS TAVO_SCREENS=$WORK/screens \
        "${ON_BENCH_CPU[@]}" "$CPU_RUN" "$WORK/report" "$WORK/headless-$kind"
    check_headless_screens "$kind (re-installed)"
    record_report "the re-install of $kind" "$WORK/record-reinstall-$kind"
    check_tree reinstall "$kind" "$out/RA"
}

# The floor makes a payload's files into a fresh directory, and then again over its own tree
# (`install --over`); records as run_method's, "floor" and "floorover".
run_floor() {
    local kind=$1 out=$WORK/out
    rm -rf "$out"
    mkdir -p "$out"
    "${ON_BENCH_CPU[@]}" "$CPU_RUN" "$WORK/report" "$FLOOR" install "$WORK/floor-$kind" "$out/RA"
    record_report "the floor on $kind" "$WORK/record-floor-$kind"
    check_tree floor "$kind" "$out/RA"
    "${ON_BENCH_CPU[@]}" "$CPU_RUN" "$WORK/report" "$FLOOR" install --over "$WORK/floor-$kind" \
        "$out/RA"
    record_report "the floor over $kind" "$WORK/record-floorover-$kind"
    check_tree floor "$kind" "$out/RA"
}

# The headless installer of `kind` built with --no-seal: its record is the headless method's
# with the seal's check left out.
run_unsealed() {
    local kind=$1 out=$WORK/out
    rm -rf "$out"
    mkdir -p "$out"
    SFX_DRIVE_C=$out TAVO_KEYS=$HEADLESS_KEYS TAVO_SCREENS=$WORK/screens \
        "${ON_BENCH_CPU[@]}" "$CPU_RUN" "$WORK/report" "$WORK/unsealed-$kind"
    check_headless_screens "$kind (unsealed)"
    record_report "the unsealed install of $kind" "$WORK/record-unsealed-$kind"
    check_tree unsealed "$kind" "$out/RA"
}

# ---- The installer waiting at a prompt ------------------------------------------------------------

# CPU nanoseconds a process has used so far, and the times it has been run (each wake-up is
# one more).
cpu_ns() { awk '{print $1}' "/proc/$1/schedstat"; }
runs_of() { awk '{print $3}' "/proc/$1/schedstat"; }

# Prints the installer's CPU use in per cent while it waits at its first prompt for 10 s, and
# leaves the number of times it woke up meanwhile in $WORK/prompt-wakeups.
prompt_cpu_percent() {
    local drive=$WORK/prompt
    rm -rf "$drive"
    mkdir -p "$drive"
    start_terminal text "$drive" "$WORK/prompt-report" "$WORK/prompt-tty" "$WORK/prompt-pid"
    wait_for_file "$WORK/prompt-pid"
    local pid seconds=10 before after runs_before runs_after
    pid=$(<"$WORK/prompt-pid")
    sleep 0.5
    before=$(cpu_ns "$pid")
    runs_before=$(runs_of "$pid")
    sleep "$seconds"
    after=$(cpu_ns "$pid")
    runs_after=$(runs_of "$pid")
    echo $((runs_after - runs_before)) > "$WORK/prompt-wakeups"
    tmux -S "$TMUX_SOCKET" send-keys -t bench Escape
    wait_for_file "$WORK/prompt-report"
    tmux -S "$TMUX_SOCKET" kill-server 2>/dev/null || true
    awk -v d=$((after - before)) -v s=$seconds 'BEGIN {printf "%.2f", d / (s * 1e7)}'
}

# ---- The packer -----------------------------------------------------------------------------------

# "MB/s, size -> packed = ratio %" of sfxpack shrinking the files given (the median speed of
# three runs). On a small file the speed is mostly the program's start.
shrink_figures() {
    local bytes=0 file
    for file in "$@"; do bytes=$((bytes + $(stat -c %s "$file"))); done
    for _ in 1 2 3; do
        rm -f "$WORK/shrunk.qv"
        "${ON_BENCH_CPU[@]}" "$CPU_RUN" "$WORK/report" "$SFXPACK" create --method shrink \
            "$WORK/shrunk.qv" "$@"
        local user system rest
        read -r user system rest < "$WORK/report"
        echo $((user + system))
    done | sort -n | sed -n 2p > "$WORK/shrink-us"
    local packed
    packed=$(packed_total "$WORK/shrunk.qv" qv)
    awk -v b="$bytes" -v us="$(<"$WORK/shrink-us")" -v p="$packed" \
        'BEGIN {printf "%.1f MB/s, %d -> %d bytes = %.1f %%", b / us, b, p, 100 * p / b}'
}

# The fixture's text: its stored member, installed from it by the headless installer.
fixture_text() {
    local drive=$WORK/fixture
    mkdir -p "$drive"
    "$SFXPACK" build -o "$WORK/fixture-setup" --stub "$HEADLESS_STUB" --archive "$FIXTURE"
    SFX_DRIVE_C=$drive TAVO_KEYS=$HEADLESS_KEYS "$WORK/fixture-setup"
    echo "$drive/RA/\$00store.tmp"
}

# ---- Figures --------------------------------------------------------------------------------------

# The median of a column of a record.
median() { awk -v c="$2" '{print $c}' "$1" | sort -n | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'; }
maximum() { awk -v c="$2" '$c > m {m = $c} END {print m}' "$1"; }
minimum() { awk -v c="$2" 'NR == 1 || $c < m {m = $c} END {print m}' "$1"; }

# A ratio line of a target: "NAME: FIGURE (least times: LEAST)   target OP GOAL: met|NOT met".
target_line() {
    local name=$1 figure=$2 least=$3 op=$4 goal=$5 unit=$6
    awk -v n="$name" -v f="$figure" -v l="$least" -v op="$op" -v g="$goal" -v u="$unit" 'BEGIN {
        met = (op == ">=") ? (f >= g) : (f <= g)
        least = (l == "") ? "" : sprintf("   (least times: %.2f%s)", l, u)
        printf "  %-52s %7.2f%s%s   target %s %s%s: %s\n", n ":", f, u, least, op, g, u, met ? "met" : "NOT met"
    }'
}

# The ratio of two medians (or of two least times) of the first column of two records.
ratio_of() { awk -v a="$(median "$1" 1)" -v b="$(median "$2" 1)" 'BEGIN {print a / b}'; }
least_ratio_of() { awk -v a="$(minimum "$1" 1)" -v b="$(minimum "$2" 1)" 'BEGIN {print a / b}'; }
# What checking the seal adds to the headless install of a kind, in percent of the unsealed
# install's CPU time (of the medians; of the least times with a second argument).
seal_cost() {
    local pick=median
    [[ ${2:-} == least ]] && pick=minimum
    awk -v a="$($pick "$WORK/record-headless-$1" 1)" -v b="$($pick "$WORK/record-unsealed-$1" 1)" \
        'BEGIN {printf "%.2f", 100 * (a - b) / b}'
}
# The target line of a re-install (of payload `$2`) set beside the fresh install of the same
# payload, by the wall clock.
reinstall_line() {
    local again=$WORK/record-reinstall-$2 fresh=$WORK/record-headless-$2
    target_line "$1" \
        "$(awk -v a="$(median "$again" 3)" -v b="$(median "$fresh" 3)" 'BEGIN {print a / b}')" \
        "$(awk -v a="$(minimum "$again" 3)" -v b="$(minimum "$fresh" 3)" 'BEGIN {print a / b}')" \
        "<=" "$3" " x"
}
has_kind() { [[ " ${KINDS[*]} " == *" $1 "* ]]; }

report() {
    local machine
    machine=$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')
    # The script runs pinned to one processor by now, so the count taken at the start is used.
    printf 'Machine: %s, %s processors; %s rounds, medians of CPU time (user + system),\n' \
        "$machine" "$CPUS" "$RUNS"
    if ((${#ON_BENCH_CPU[@]} > 0)); then
        printf 'measured on processor %s with the rest on processor %s, ' "$BENCH_CPU" "$TOOLS_CPU"
    fi
    printf 'with the least time of each method beside them.\n'
    local note
    for note in "${NOTES[@]}"; do printf 'Note: %s\n' "$note"; done
    printf '\n'
    for kind in "${KINDS[@]}"; do
        local bytes
        bytes=$(du -sb --apparent-size "$WORK/$kind" | awk '{print $1}')
        printf '%s: %d bytes in %d files, %s, %d bytes packed\n' "$kind" "$bytes" \
            "$(find "$WORK/$kind" -type f | wc -l)" \
            "$(method_of "$kind" | sed 's/shrink/shrunk/;s/store/stored/')" \
            "$(<"$WORK/packed-$kind")"
        local method
        declare -A us least
        for method in "${METHODS[@]}"; do
            us[$method]=$(median "$WORK/record-$method-$kind" 1)
            least[$method]=$(minimum "$WORK/record-$method-$kind" 1)
            printf '  (%s) %-9s %8.1f ms  %8.1f MB/s   (least %6.1f ms)\n' "${LETTER[$method]}" \
                "$method" "$(awk -v u="${us[$method]}" 'BEGIN {print u / 1000}')" \
                "$(awk -v b="$bytes" -v u="${us[$method]}" 'BEGIN {print b / u}')" \
                "$(awk -v u="${least[$method]}" 'BEGIN {print u / 1000}')"
        done
        awk -v a="${us[terminal]}" -v b="${us[headless]}" -v c="${us[unzip]}" \
            -v la="${least[terminal]}" -v lb="${least[headless]}" -v lc="${least[unzip]}" 'BEGIN {
            printf "  throughput over unzip: terminal %.2f x, headless %.2f x", c / a, c / b
            printf "   (least times: %.2f x, %.2f x)\n", lc / la, lc / lb
            printf "  terminal / headless CPU time: %.3f   (least times: %.3f)\n", a / b, la / lb
        }'
        printf '  peak resident memory: terminal %s KiB (largest %s), unzip %s KiB\n' \
            "$(median "$WORK/record-terminal-$kind" 2)" "$(maximum "$WORK/record-terminal-$kind" 2)" \
            "$(median "$WORK/record-unzip-$kind" 2)"
        printf '  bytes sent to the terminal over the installation: %s (largest %s)\n' \
            "$(median "$WORK/record-terminal-$kind" 4)" "$(maximum "$WORK/record-terminal-$kind" 4)"
        if [[ -s $WORK/record-floor-$kind ]]; then
            local floor_us
            floor_us=$(median "$WORK/record-floor-$kind" 1)
            printf '  (e) floor     %8.1f ms  %8.1f MB/s   (least %6.1f ms)\n' \
                "$(awk -v u="$floor_us" 'BEGIN {print u / 1000}')" \
                "$(awk -v b="$bytes" -v u="$floor_us" 'BEGIN {print b / u}')" \
                "$(awk -v u="$(minimum "$WORK/record-floor-$kind" 1)" 'BEGIN {print u / 1000}')"
            printf '  CPU time over the floor: terminal %.2f x, headless %.2f x   (least times: %.2f x, %.2f x)\n' \
                "$(ratio_of "$WORK/record-terminal-$kind" "$WORK/record-floor-$kind")" \
                "$(ratio_of "$WORK/record-headless-$kind" "$WORK/record-floor-$kind")" \
                "$(least_ratio_of "$WORK/record-terminal-$kind" "$WORK/record-floor-$kind")" \
                "$(least_ratio_of "$WORK/record-headless-$kind" "$WORK/record-floor-$kind")"
        fi
        printf '\n'
    done
    local again_kind
    for again_kind in "${REINSTALL_KINDS[@]}"; do
        has_kind "$again_kind" || continue
        local fresh=$WORK/record-headless-$again_kind again=$WORK/record-reinstall-$again_kind
        printf '%s, installed again over its own tree by the headless installer: wall %.1f ms, fresh %.1f ms; CPU %.1f ms, fresh %.1f ms\n' \
            "$again_kind" \
            "$(awk -v u="$(median "$again" 3)" 'BEGIN {print u / 1000}')" \
            "$(awk -v u="$(median "$fresh" 3)" 'BEGIN {print u / 1000}')" \
            "$(awk -v u="$(median "$again" 1)" 'BEGIN {print u / 1000}')" \
            "$(awk -v u="$(median "$fresh" 1)" 'BEGIN {print u / 1000}')"
        if [[ -s $WORK/record-floorover-$again_kind ]]; then
            printf '  the floor over its own tree: CPU %.1f ms; the re-install over it %.2f x (least times: %.2f x)\n' \
                "$(awk -v u="$(median "$WORK/record-floorover-$again_kind" 1)" 'BEGIN {print u / 1000}')" \
                "$(ratio_of "$again" "$WORK/record-floorover-$again_kind")" \
                "$(least_ratio_of "$again" "$WORK/record-floorover-$again_kind")"
        fi
    done
    local kind_seal
    for kind_seal in "${SEAL_KINDS[@]}"; do
        printf '%s, headless, sealed %.1f ms, built with --no-seal %.1f ms: the check costs %.1f %%\n' \
            "$kind_seal" \
            "$(awk -v u="$(median "$WORK/record-headless-$kind_seal" 1)" 'BEGIN {print u / 1000}')" \
            "$(awk -v u="$(median "$WORK/record-unsealed-$kind_seal" 1)" 'BEGIN {print u / 1000}')" \
            "$(seal_cost "$kind_seal")"
    done
    local prompt shrink_text shrink_real=""
    prompt=$(prompt_cpu_percent)
    printf 'CPU use of the installer waiting at its first prompt, over 10 s: %s %%, %s wake-ups\n' \
        "$prompt" "$(<"$WORK/prompt-wakeups")"
    shrink_text=$(shrink_figures "$WORK"/text/*)
    printf 'sfxpack shrinking the synthetic text: %s\n' "$shrink_text"
    if has_kind realtext; then
        shrink_real=$(shrink_figures "$WORK"/realtext/*)
        printf 'sfxpack shrinking the real text: %s\n' "$shrink_real"
    fi
    local fixture historic
    fixture=$(fixture_text)
    historic=$("$SFXPACK" list "$FIXTURE" | awk '$1 == "Shrunk" {printf "%d -> %d bytes = %.1f %%", $3, $2, 100 * $2 / $3}')
    printf 'sfxpack shrinking the fixture text: %s\n  (the historic archiver: %s)\n' \
        "$(shrink_figures "$fixture" | sed 's/^[^,]*, //')" "$historic"

    # The targets, with the installer in the terminal as the figure.
    printf '\nTargets (the installer in the terminal, the --no-seal installer and the re-installs headless;\n'
    printf 'medians, least times beside them):\n'
    local t=$WORK/record-terminal u=$WORK/record-unzip c=$WORK/record-cp
    local kind_name
    for kind in text realtext binary; do
        has_kind "$kind" || continue
        local goal=5.5
        [[ $kind == text ]] && goal=4.5
        case $kind in text) kind_name="synthetic text" ;; realtext) kind_name="real text" ;; binary) kind_name="binaries" ;; esac
        target_line "1. shrunk $kind_name, throughput over unzip" "$(ratio_of "$u-$kind" "$t-$kind")" \
            "$(least_ratio_of "$u-$kind" "$t-$kind")" ">=" "$goal" " x"
    done
    local n=$WORK/record-unsealed
    target_line "2. stored, --no-seal, throughput over unzip" "$(ratio_of "$u-random" "$n-random")" \
        "$(least_ratio_of "$u-random" "$n-random")" ">=" 7 " x"
    target_line "2. stored, --no-seal, CPU time over cp's" "$(ratio_of "$n-random" "$c-random")" \
        "$(least_ratio_of "$n-random" "$c-random")" "<=" 1.5 " x"
    target_line "2. stored, sealed, throughput over unzip" "$(ratio_of "$u-random" "$t-random")" \
        "$(least_ratio_of "$u-random" "$t-random")" ">=" 6 " x"
    reinstall_line "2. re-install of large files over a fresh install" random 1.08
    local f=$WORK/record-floor
    if has_kind manyrandom; then
        target_line "3. 10,000 stored members, CPU time over the floor" \
            "$(ratio_of "$t-manyrandom" "$f-manyrandom")" \
            "$(least_ratio_of "$t-manyrandom" "$f-manyrandom")" "<=" 1.10 " x"
    fi
    if has_kind manytext; then
        target_line "3. 10,000 shrunk members, CPU time over the floor" \
            "$(ratio_of "$t-manytext" "$f-manytext")" \
            "$(least_ratio_of "$t-manytext" "$f-manytext")" "<=" 1.20 " x"
    fi
    has_kind manyrandom &&
        reinstall_line "3. re-install of 10,000 members over a fresh install" manyrandom 1.10
    # The largest peak of every run of the installer, in the terminal, headless and re-installing.
    local rss=0 record
    for record in "$WORK"/record-terminal-* "$WORK"/record-headless-* "$WORK"/record-reinstall-*; do
        rss=$(awk -v m="$rss" -v r="$(maximum "$record" 2)" 'BEGIN {print (r > m) ? r : m}')
    done
    target_line "4. peak resident memory, the installer's largest" "$rss" "" "<=" 2048 " KiB"
    target_line "5. sfxpack shrinking synthetic text" "${shrink_text%% MB/s*}" "" ">=" 80 " MB/s"
    [[ -n $shrink_real ]] &&
        target_line "5. sfxpack shrinking real text" "${shrink_real%% MB/s*}" "" ">=" 80 " MB/s"
    target_line "5. CPU at the first prompt over 10 s" "$prompt" "" "<=" 0.00 " %"
    target_line "5. wake-ups at the first prompt over 10 s" "$(<"$WORK/prompt-wakeups")" "" "<=" 0 ""
    target_line "seal: the check's cost, of a stored install" "$(seal_cost random)" \
        "$(seal_cost random least)" "<=" 25 " %"
    target_line "seal: the check's cost, of a shrunk install" "$(seal_cost text)" \
        "$(seal_cost text least)" "<=" 5 " %"
}

source "$SOURCE/bench/methods.sh"
PARTS=${PARTS:-all}
say "compare.sh: making the data and the packages in $WORK"
make_data
if [[ $PARTS == methods ]]; then
    methods_section
    exit 0
fi
make_packages
say "compare.sh: $RUNS rounds of ${METHODS[*]} on ${KINDS[*]}, the re-installs and the floor"
for ((round = 1; round <= RUNS; round++)); do
    for kind in "${KINDS[@]}"; do
        # The order of the methods turns by one each round.
        for ((k = 0; k < ${#METHODS[@]}; k++)); do
            run_method "${METHODS[(k + round) % ${#METHODS[@]}]}" "$kind"
        done
    done
    for kind in "${REINSTALL_KINDS[@]}"; do run_reinstall "$kind"; done
    for kind in "${FLOOR_KINDS[@]}"; do has_kind "$kind" && run_floor "$kind"; done
    for kind in "${SEAL_KINDS[@]}"; do run_unsealed "$kind"; done
    say "  round $round done"
done
report
[[ $PARTS == core ]] || methods_section
