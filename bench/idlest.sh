# Sourced by the benchmark scripts: idlest_cpus prints the processors, idlest first, by their
# idle + iowait ticks from /proc/stat over one second.
idlest_cpus() {
    local before
    before=$(grep -E '^cpu[0-9]+ ' /proc/stat)
    sleep 1
    { echo "$before"; grep -E '^cpu[0-9]+ ' /proc/stat; } |
        awk '{id = substr($1, 4); idle = $5 + $6; if (id in seen) print idle - seen[id], id; else seen[id] = idle}' |
        sort -k1,1nr -k2,2n | awk '{print $2}'
}
