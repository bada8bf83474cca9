#!/bin/sh
# The model library's folders stand in one order, lowest first:
#   files < device < framework < session
# A file may include its own folder and the folders below it, never one above. Every
# offending include is named with its file and line; the exit status is 1 when there is one.
#
# Usage: check_model_layers.sh <source root>   (the folder that holds src/)
set -u

root=${1:-.}
model="$root/src/model"
order="files device framework session"

if [ ! -d "$model" ]; then
    echo "check_model_layers: no $model" >&2
    exit 2
fi

rank() {
    i=0
    for f in $order; do
        [ "$f" = "$1" ] && { echo "$i"; return; }
        i=$((i + 1))
    done
    echo -1
}

status=0
for folder in $order; do
    [ -d "$model/$folder" ] || continue
    own=$(rank "$folder")
    # file:line:text of every include of a model folder, comments and all.
    hits=$(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]model/[A-Za-z_]+/' \
        --include='*.h' --include='*.cpp' "$model/$folder") || continue
    while IFS= read -r hit; do
        target=$(printf '%s\n' "$hit" | sed -E 's#^[^:]*:[0-9]+:[[:space:]]*\#[[:space:]]*include[[:space:]]*[<"]model/([A-Za-z_]+)/.*#\1#')
        other=$(rank "$target")
        if [ "$other" -gt "$own" ]; then
            echo "${hit#"$root"/}  <- model/$folder must not include model/$target (order: $order)"
            status=1
        fi
    done <<HITS
$hits
HITS
done

[ "$status" -eq 0 ] && echo "model folders in order: $order"
exit "$status"
