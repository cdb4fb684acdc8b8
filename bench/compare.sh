#!/usr/bin/env bash
# The whole-run comparison of the TAVO installer with Debian's unzip and with cp.
#
#   bench/compare.sh [BUILD_DIR]        (default: build; RUNS=n sets the rounds, default 11)
#
# It makes 24 MiB of text in six files (packed shrunk) and 64 MiB of random bytes in four
# files (packed stored), and packs each set three ways: as a TAVO installer (the real stub),
# as the same installer on the headless console (bench/tavo-headless-stub), and with
# `sfxpack create --zip` as a plain .zip holding the same compressed data. Stored and shrunk
# data are two payloads, so each method is measured on each alone.
#
# Then, round by round, alternating the methods, each payload is extracted by
#   (a) the installer in a real terminal: a tmux pane of 80 x 25, keys typed as a person would,
#   (b) the headless installer, keys given in advance,
#   (c) unzip -o -qq,
#   (d) cp of the original files,
# each into a fresh directory, and each output is compared with the original files. The cost
# of a run is its process's CPU time, user + system (cpu-run reads the child's own resource
# usage), so the terminal and tmux themselves are not counted, and neither is the time spent
# waiting at a prompt, which costs no CPU. Every measured program runs on one processor
# (BENCH_CPU, default the last one) and everything else the script starts, tmux's server
# included, on another (TOOLS_CPU, default the one before), so that the terminal's own work
# does not share a processor with the installer it shows. Medians are printed, with throughput
# in MB/s of
# extracted data and the ratios the targets are stated in; then the peak resident memory of
# (a) and (c), the bytes the installer sent to the terminal, its CPU use while it waits at a
# prompt, and the packer's shrink speed and ratio on this text and on the fixture's.
set -euo pipefail

BUILD=$(cd "${1:-build}" && pwd)
RUNS=${RUNS:-11}
SOURCE=$(cd "$(dirname "$0")/.." && pwd)

SFXPACK=$BUILD/sfxpack
STUB=$BUILD/tavo-stub
HEADLESS_STUB=$BUILD/bench/tavo-headless-stub
BENCH_DATA=$BUILD/bench/bench-data
CPU_RUN=$BUILD/bench/cpu-run
FIXTURE=$SOURCE/tests/data/historic-shrunk.qv
for tool in "$SFXPACK" "$STUB" "$HEADLESS_STUB" "$BENCH_DATA" "$CPU_RUN"; do
    [[ -x $tool ]] || { echo "compare.sh: $tool is missing; build first" >&2; exit 2; }
done
for tool in tmux unzip cp cmp; do
    command -v "$tool" >/dev/null || { echo "compare.sh: $tool is not installed" >&2; exit 2; }
done

# The processors: one for the programs measured, one for the rest (none pinned on one processor).
CPUS=$(nproc)
BENCH_CPU=${BENCH_CPU:-$((CPUS - 1))}
TOOLS_CPU=${TOOLS_CPU:-$((CPUS > 1 ? CPUS - 2 : 0))}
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
KINDS=(text random)
METHODS=(terminal headless unzip cp)
declare -A LETTER=([terminal]=a [headless]=b [unzip]=c [cp]=d)
# The keys of a whole installation: the drive and directory as offered, yes to creating the
# directory, yes twice more, and a key for the closing box.
HEADLESS_KEYS=$'\r\rYYY\r'
WAIT_STEP=0.02
EXTRACTING_WAIT_STEP=0.25

say() { printf '%s\n' "$*" >&2; }

# ---- The data and the packages ------------------------------------------------------------------

make_data() {
    mkdir -p "$WORK/text" "$WORK/random"
    for ((i = 1; i <= TEXT_FILES; i++)); do
        "$BENCH_DATA" text "$TEXT_BYTES" "$i" "$WORK/text/TEXT$i.TXT"
    done
    for ((i = 1; i <= RANDOM_FILES; i++)); do
        "$BENCH_DATA" random "$RANDOM_BYTES" "$((10 + i))" "$WORK/random/DATA$i.BIN"
    done
}

# The method sfxpack uses for a kind of data.
method_of() { [[ $1 == text ]] && echo shrink || echo store; }

# The packed bytes in the listing of an installer (sfxpack list) or of a .zip (unzip -v).
packed_total() {
    if [[ $2 == zip ]]; then
        unzip -v "$1" | awk '$1 ~ /^-+$/ {n++; next} n == 1 {sum += $3} END {print sum}'
    else
        "$SFXPACK" list --long "$1" | awk '$1 == "Total" {print $2}'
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

# Runs one method on one kind of data into a fresh directory; appends "cpu_us maxrss_kib" (and
# for the terminal the bytes sent to it) to the method's record, and checks the output.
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
            grep -qaF "Installation complete." "$WORK/screens" ||
                { say "compare.sh: the headless run did not complete"; exit 1; }
            if grep -qaF "fails CRC check" "$WORK/screens"; then say "compare.sh: a CRC warning"; exit 1; fi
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
    local user system rss status
    read -r user system rss status < "$report"
    [[ $status == 0 ]] || { say "compare.sh: $method on $kind ended with status $status"; exit 1; }
    for file in "$WORK/$kind"/*; do
        cmp -s "$file" "$installed/$(basename "$file")" ||
            { say "compare.sh: $method on $kind: $(basename "$file") differs"; exit 1; }
    done
    local line="$((user + system)) $rss"
    [[ $method == terminal ]] && line+=" $(stat -c %s "$tty")"
    echo "$line" >> "$WORK/record-$method-$kind"
}

# ---- The installer waiting at a prompt ------------------------------------------------------------

# CPU nanoseconds a process has used so far.
cpu_ns() { awk '{print $1}' "/proc/$1/schedstat"; }

prompt_cpu_percent() {
    local drive=$WORK/prompt
    rm -rf "$drive"
    mkdir -p "$drive"
    start_terminal text "$drive" "$WORK/prompt-report" "$WORK/prompt-tty" "$WORK/prompt-pid"
    wait_for_file "$WORK/prompt-pid"
    local pid seconds=5 before after
    pid=$(<"$WORK/prompt-pid")
    sleep 0.5
    before=$(cpu_ns "$pid")
    sleep "$seconds"
    after=$(cpu_ns "$pid")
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

report() {
    local machine
    machine=$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')
    # The script runs pinned to one processor by now, so the count taken at the start is used.
    printf 'Machine: %s, %s processors; %s rounds, medians of CPU time (user + system),\n' \
        "$machine" "$CPUS" "$RUNS"
    if ((${#ON_BENCH_CPU[@]} > 0)); then
        printf 'measured on processor %s with the rest on processor %s, ' "$BENCH_CPU" "$TOOLS_CPU"
    fi
    printf 'with the least time of each method beside them.\n\n'
    for kind in "${KINDS[@]}"; do
        local bytes
        bytes=$(cat "$WORK/$kind"/* | wc -c)
        printf '%s: %d bytes in %d files, %s, %d bytes packed\n' "$kind" "$bytes" \
            "$(ls "$WORK/$kind" | wc -l)" "$(method_of "$kind" | sed 's/shrink/shrunk/;s/store/stored/')" \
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
        printf '  bytes sent to the terminal over the installation: %s (largest %s)\n\n' \
            "$(median "$WORK/record-terminal-$kind" 3)" "$(maximum "$WORK/record-terminal-$kind" 3)"
    done
    printf 'CPU use of the installer waiting at its first prompt: %s %%\n' "$(prompt_cpu_percent)"
    printf 'sfxpack shrinking the benchmark text: %s\n' "$(shrink_figures "$WORK"/text/*)"
    local fixture historic
    fixture=$(fixture_text)
    historic=$("$SFXPACK" list "$FIXTURE" | awk '$1 == "Shrunk" {printf "%d -> %d bytes = %.1f %%", $3, $2, 100 * $2 / $3}')
    printf 'sfxpack shrinking the fixture text: %s\n  (the historic archiver: %s)\n' \
        "$(shrink_figures "$fixture" | sed 's/^[^,]*, //')" "$historic"
}

say "compare.sh: making the data and the packages in $WORK"
make_data
make_packages
say "compare.sh: $RUNS rounds of ${METHODS[*]} on ${KINDS[*]}"
for ((round = 1; round <= RUNS; round++)); do
    for kind in "${KINDS[@]}"; do
        for method in "${METHODS[@]}"; do run_method "$method" "$kind"; done
    done
    say "  round $round done"
done
report
