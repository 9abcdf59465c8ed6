#!/bin/sh
# Writes the manual page of TOOL, made from its --help and --version, to OUT,
# by way of a temporary file beside it, so that a failure leaves no page.
#   help_to_man.sh TOOL OUT
set -eu
tool=$1
out=$2
help=$("$tool" --help)
versions=$("$tool" --version)
version=$(printf '%s\n' "$versions" | head -n 1)
printf '%s\n' "$help" | awk -v version="$version" -f "$(dirname "$0")/help_to_man.awk" >"$out.tmp"
mv "$out.tmp" "$out"
