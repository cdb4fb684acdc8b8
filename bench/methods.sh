# The members of methods beyond stored and shrunk, sourced by compare.sh (which defines WORK,
# SFXPACK, STUB, HEADLESS_STUB, CPU_RUN, ON_BENCH_CPU, the data of make_data and the helpers).
#
# On each corpus (the real text and the binaries of make_data, and the headers under
# /usr/include as they are, many small files), for METHOD_RUNS rounds (default 5):
#   deflate   the installer of `--method auto` in the terminal and headless, against unzip -o
#             -qq on the .zip `sfxpack create --zip --method auto` makes of the same files
#   xz        the installer of `--method xz` in the terminal and headless, against xz -dc of
#             each file packed alone with xz -9 (one process over the streams, written to a
#             file) and 7-Zip's x on a non-solid LZMA2 .7z of the files, where 7zz or 7z is
#             installed
# each run's output compared with the originals; CPU time (user + system) as in compare.sh.
# Then the payload sizes: auto and xz against zip -9, gzip -9 and xz -9 of each file alone,
# solid tar | gzip -9 and tar | xz -9, and makeself's default (gzip) and --xz archives.

METHOD_RUNS=${METHOD_RUNS:-5}
SEVEN_ZIP=$(command -v 7zz || command -v 7z || true)

# The headers as files of their own, HEADER_FILES at most, in name order.
make_headers() {
    local n=0 file
    mkdir -p "$WORK/headers"
    while IFS= read -r -d '' file; do
        n=$((n + 1))
        cp "$file" "$WORK/headers/$(printf 'H%04d.H' "$n")"
        ((n < ${HEADER_FILES:-2000})) || break
    done < <(find /usr/include -type f -name '*.h' -size +0 -print0 2>/dev/null | sort -z)
    ((n > 100))
}

# Packs one corpus every way the section measures; the names keep the corpus as `kind`.
make_method_packages() {
    local kind=$1 method
    for method in auto xz; do
        local name=$method-$kind
        ln -sfn "$WORK/$kind" "$WORK/$name"
        "$SFXPACK" build -q -o "$WORK/setup-$name" --stub "$STUB" --method "$method" "$WORK/$kind"
        "$SFXPACK" build -q -o "$WORK/headless-$name" --stub "$HEADLESS_STUB" --method "$method" \
            "$WORK/$kind"
    done
    "$SFXPACK" create -q --zip --method auto "$WORK/auto-$kind.zip" "$WORK/$kind"
    # Each file packed alone by xz -9; the streams one after another, which xz -dc reads whole.
    rm -rf "$WORK/xz-$kind-alone" && mkdir -p "$WORK/xz-$kind-alone"
    local file
    for file in "$WORK/$kind"/*; do xz -9 -c "$file" > "$WORK/xz-$kind-alone/$(basename "$file").xz"; done
    cat "$WORK/xz-$kind-alone"/*.xz > "$WORK/xz-$kind.streams"
    if [[ -n $SEVEN_ZIP ]]; then
        rm -f "$WORK/$kind.7z"
        (cd "$WORK/$kind" && "$SEVEN_ZIP" a -bd -bso0 -t7z -m0=lzma2 -mx=9 -ms=off "$WORK/$kind.7z" .)
    fi
}

# One timed run of `how` on a corpus into a fresh directory, checked against the originals.
run_method_member() {
    local how=$1 kind=$2 out=$WORK/out
    rm -rf "$out" && mkdir -p "$out"
    local installed=$out
    case $how in
        deflate-terminal | xz-terminal)
            local name=${how%-terminal}
            [[ $name == deflate ]] && name=auto
            start_terminal "$name-$kind" "$out" "$WORK/report" "$WORK/tty" "$WORK/pid"
            drive_installation
            wait_for_file "$WORK/report"
            tmux -S "$TMUX_SOCKET" kill-server 2>/dev/null || true
            installed=$out/RA
            ;;
        deflate-headless | xz-headless)
            local name=${how%-headless}
            [[ $name == deflate ]] && name=auto
            SFX_DRIVE_C=$out TAVO_KEYS=$HEADLESS_KEYS TAVO_SCREENS=$WORK/screens \
                "${ON_BENCH_CPU[@]}" "$CPU_RUN" "$WORK/report" "$WORK/headless-$name-$kind"
            check_headless_screens "$kind"
            installed=$out/RA
            ;;
        unzip)
            "${ON_BENCH_CPU[@]}" "$CPU_RUN" "$WORK/report" unzip -o -qq "$WORK/auto-$kind.zip" -d "$out"
            ;;
        xz-dc)
            "${ON_BENCH_CPU[@]}" "$CPU_RUN" "$WORK/report" \
                sh -c 'exec xz -dc "$1" > "$2"' sh "$WORK/xz-$kind.streams" "$out/all"
            cat "$WORK/$kind"/* | cmp -s - "$out/all" ||
                { say "compare.sh: xz -dc on $kind: the data differ"; exit 1; }
            ;;
        7z)
            "${ON_BENCH_CPU[@]}" "$CPU_RUN" "$WORK/report" "$SEVEN_ZIP" x -bd -bso0 -o"$out" "$WORK/$kind.7z"
            ;;
    esac
    record_report "$how on $kind" "$WORK/record-$how-$kind"
    [[ $how == xz-dc ]] || check_tree "$how" "$kind" "$installed"
}

# Bytes of all files of a directory, and of a list of files.
bytes_of() { cat "$@" | wc -c; }

# The size table of one corpus.
method_sizes() {
    local kind=$1 dir=$WORK/$kind
    local files=("$dir"/*)
    local raw auto xz zip9 gzip9 xz9 tgz txz ms msxz
    raw=$(bytes_of "${files[@]}")
    auto=$(packed_total "$WORK/setup-auto-$kind" qv)
    xz=$(packed_total "$WORK/setup-xz-$kind" qv)
    rm -f "$WORK/zip9.zip"
    (cd "$dir" && zip -9 -q -r "$WORK/zip9.zip" .)
    zip9=$(stat -c %s "$WORK/zip9.zip")
    gzip9=$(for f in "${files[@]}"; do gzip -9 -c "$f"; done | wc -c)
    xz9=$(bytes_of "$WORK/xz-$kind-alone"/*.xz)
    tgz=$(tar -C "$dir" -cf - . | gzip -9 | wc -c)
    txz=$(tar -C "$dir" -cf - . | xz -9 | wc -c)
    ms="" msxz=""
    if command -v makeself >/dev/null; then
        makeself --quiet --nomd5 --nocrc "$dir" "$WORK/ms.run" "$kind" true >/dev/null 2>&1 &&
            ms=$(stat -c %s "$WORK/ms.run")
        makeself --quiet --xz --nomd5 --nocrc "$dir" "$WORK/msxz.run" "$kind" true >/dev/null 2>&1 &&
            msxz=$(stat -c %s "$WORK/msxz.run")
    fi
    printf '%s: %d bytes in %d files (%.1f KiB a file); packed, as a share of that:\n' "$kind" \
        "$raw" "${#files[@]}" "$(awk -v b="$raw" -v n="${#files[@]}" 'BEGIN {print b / n / 1024}')"
    local label value
    for label in "sfxpack auto:$auto" "sfxpack xz:$xz" "zip -9:$zip9" "gzip -9, each file:$gzip9" \
        "xz -9, each file:$xz9" "tar | gzip -9:$tgz" "tar | xz -9:$txz" \
        "makeself (gzip):${ms:-}" "makeself --xz:${msxz:-}"; do
        value=${label##*:}
        [[ -n $value ]] || { printf '  %-22s (not installed)\n' "${label%:*}"; continue; }
        printf '  %-22s %10d  %5.1f %%\n' "${label%:*}" "$value" \
            "$(awk -v p="$value" -v b="$raw" 'BEGIN {print 100 * p / b}')"
    done
    target_line "xz members within 3 % of xz -9 on each file" \
        "$(awk -v a="$xz" -v b="$xz9" 'BEGIN {print a / b}')" "" "<=" 1.03 " x"
    if [[ -n $ms ]]; then
        local average=$((raw / ${#files[@]}))
        local note=""
        ((average < 65536)) && note=" (files below 64 KiB: reported, not held to it)"
        target_line "xz over makeself's gzip archive$note" \
            "$(awk -v a="$xz" -v b="$ms" 'BEGIN {print a / b}')" "" "<=" 1.00 " x"
    fi
}

# The whole section: packages, rounds, then the speed and size figures and their targets.
methods_section() {
    local kinds=() kind
    make_headers && kinds+=(headers) || NOTES+=("headers left out: fewer than 100 under /usr/include")
    for kind in realtext binary; do has_kind "$kind" && kinds+=("$kind"); done
    local hows=(deflate-terminal deflate-headless unzip xz-terminal xz-headless xz-dc)
    [[ -n $SEVEN_ZIP ]] && hows+=(7z)
    say "compare.sh: deflate and xz members on ${kinds[*]}: ${hows[*]}, $METHOD_RUNS rounds"
    for kind in "${kinds[@]}"; do make_method_packages "$kind"; done
    for ((round = 1; round <= METHOD_RUNS; round++)); do
        for kind in "${kinds[@]}"; do
            for ((k = 0; k < ${#hows[@]}; k++)); do
                run_method_member "${hows[(k + round) % ${#hows[@]}]}" "$kind"
            done
        done
    done
    printf '\nDeflate and xz members (%s rounds; medians of CPU time, least beside them):\n' "$METHOD_RUNS"
    [[ -n $SEVEN_ZIP ]] || printf 'Note: 7-Zip is not installed (Debian package 7zip); its row is left out\n'
    for kind in "${kinds[@]}"; do
        local bytes how
        bytes=$(bytes_of "$WORK/$kind"/*)
        printf '%s: %d bytes\n' "$kind" "$bytes"
        for how in "${hows[@]}"; do
            local us least
            us=$(median "$WORK/record-$how-$kind" 1)
            least=$(minimum "$WORK/record-$how-$kind" 1)
            printf '  %-17s %8.1f ms  %8.1f MB/s   (least %6.1f ms)\n' "$how" \
                "$(awk -v u="$us" 'BEGIN {print u / 1000}')" \
                "$(awk -v b="$bytes" -v u="$us" 'BEGIN {print b / u}')" \
                "$(awk -v u="$least" 'BEGIN {print u / 1000}')"
        done
        local r=$WORK/record
        target_line "deflate, terminal: throughput over unzip" "$(ratio_of "$r-unzip-$kind" "$r-deflate-terminal-$kind")" \
            "$(least_ratio_of "$r-unzip-$kind" "$r-deflate-terminal-$kind")" ">=" 1.5 " x"
        target_line "deflate, headless: throughput over unzip" "$(ratio_of "$r-unzip-$kind" "$r-deflate-headless-$kind")" \
            "$(least_ratio_of "$r-unzip-$kind" "$r-deflate-headless-$kind")" ">=" 1.5 " x"
        target_line "xz, terminal: throughput over xz -dc" "$(ratio_of "$r-xz-dc-$kind" "$r-xz-terminal-$kind")" \
            "$(least_ratio_of "$r-xz-dc-$kind" "$r-xz-terminal-$kind")" ">=" 1.0 " x"
        target_line "xz, headless: throughput over xz -dc" "$(ratio_of "$r-xz-dc-$kind" "$r-xz-headless-$kind")" \
            "$(least_ratio_of "$r-xz-dc-$kind" "$r-xz-headless-$kind")" ">=" 1.0 " x"
        if [[ -n $SEVEN_ZIP ]]; then
            target_line "xz, headless: throughput over 7-Zip" "$(ratio_of "$r-7z-$kind" "$r-xz-headless-$kind")" \
                "$(least_ratio_of "$r-7z-$kind" "$r-xz-headless-$kind")" ">=" 1.0 " x"
        fi
    done
    printf '\nPayload sizes:\n'
    for kind in "${kinds[@]}"; do method_sizes "$kind"; done
}
