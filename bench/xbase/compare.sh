#!/bin/sh
# Runs the other engine's table benchmark and ours on the same work, one
# after the other on this machine, and prints each time and the ratio
# ours / theirs (below 1.0: we are faster).
#
#   sh bench/xbase/compare.sh BUILD_DIR [PEER_FOLDER]
#
# BUILD_DIR is a Release build made with -DBUILD_BENCH=ON; PEER_FOLDER
# defaults to ../shared/peer/xbase beside the checkout.
set -eu
here=$(cd "$(dirname "$0")/../.." && pwd)
build=$1
peer=${2:-$here/../shared/peer/xbase}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

(cd "$work" && "$peer/bench") >"$work/peer.txt"
"$build/bench/bench_xbase" --benchmark_format=csv 2>/dev/null >"$work/ours.csv"

awk -F'[ ,]' '
    FNR == NR { theirs[$1] = $2; next }
    $1 ~ /^"?BM_/ {
        name = $1; gsub(/"/, "", name); sub(/\/.*/, "", name)
        ours[name] = $3
    }
    END {
        split("append_8tags_ms:BM_AppendWithEightTags reindex_ms:BM_ReindexEightTags " \
              "seek10k_ms:BM_Seek10000 walk_ms:BM_WalkInTagOrder walk_ms:BM_WalkInTagOrderReadingAField " \
              "pack_ms:BM_PackAfterDeletingEveryTenth", pairs, " ")
        printf "%-34s %12s %12s %8s\n", "work", "ours ms", "theirs ms", "ratio"
        for (i = 1; i in pairs; i++) {
            split(pairs[i], p, ":")
            t = theirs[p[1]]; o = ours[p[2]]
            printf "%-34s %12.1f %12.1f %8s\n", p[2], o, t, (t > 0 ? sprintf("%.2f", o / t) : "-")
        }
    }' "$work/peer.txt" "$work/ours.csv"
