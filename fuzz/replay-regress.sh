#!/usr/bin/env bash
# Replays a fuzz target's regression inputs once each: every file in FOLDER is an input that
# once crashed the target, overran a buffer, hung or leaked. Fails when the folder holds no
# input, so a missing or emptied folder cannot pass unnoticed.
#   fuzz/replay-regress.sh FUZZER FOLDER
set -euo pipefail
fuzzer=$1
folder=$2
inputs=()
if [[ -d $folder ]]; then
  while IFS= read -r -d '' file; do inputs+=("$file"); done \
    < <(find "$folder" -maxdepth 1 -type f ! -name '.*' -print0 | sort -z)
fi
if ((${#inputs[@]} == 0)); then
  echo "replay-regress.sh: no regression inputs in $folder" >&2
  exit 1
fi
echo "replaying ${#inputs[@]} inputs from $folder"
# Given files rather than folders, a libFuzzer target runs each once and stops.
exec "$fuzzer" -rss_limit_mb=2560 -timeout=60 "${inputs[@]}"
