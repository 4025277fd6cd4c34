#!/usr/bin/env bash
# Prepares the Wine prefix that the Wine tests copy: prepare-prefix.sh DIR
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/wine-lib.sh"
[[ $# -eq 1 ]] || { echo "usage: $0 PREFIX_DIR" >&2; exit 2; }
start=$SECONDS
capsmith_prepare_template "$1"
note "prefix ready in $((SECONDS - start)) s: $1"
