#!/bin/sh
# The model library's folders stand in one order, lowest first:
#   files < device < framework < viewspec < session < remote
# A file may include its own folder and the folders below it, never one above. Every
# offending include is named with its file and line; the exit status is 1 when there is one.
#
# Usage: check_model_layers.sh <source root>   (the folder that holds src/)
set -u

root=${1:-.}
model="$root/src/model"
order="files device framework viewspec session remote"

if [ ! -d "$model" ]; then
    echo "check_model_layers: no $model" >&2
    exit 2
fi

# One grep over the six folders, one awk to rank both ends of every include.
grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]model/[A-Za-z_]+/' \
    --include='*.h' --include='*.cpp' "$model/files" "$model/device" "$model/framework" "$model/viewspec" "$model/session" "$model/remote" 2>/dev/null |
awk -v order="$order" -v root="$root/" '
BEGIN { n = split(order, names, " "); for (i = 1; i <= n; i++) rank[names[i]] = i; bad = 0 }
{
    file = $0; sub(/:[0-9]+:.*/, "", file)
    own = file; sub(".*/src/model/", "", own); sub("/.*", "", own)
    target = $0; sub(/.*include[[:space:]]*[<"]model\//, "", target); sub("/.*", "", target)
    if ((target in rank) && rank[target] > rank[own]) {
        line = $0; if (index(line, root) == 1) line = substr(line, length(root) + 1)
        print line "  <- model/" own " must not include model/" target " (order: " order ")"
        bad = 1
    }
}
END { if (!bad) print "model folders in order: " order; exit bad }'
