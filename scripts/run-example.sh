#!/usr/bin/env bash
# Runs the program on the bundled example: installs what is missing, builds,
# answers the dialogue from examples/answers.txt and shows the output file.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" "$root/build/release" -DCMAKE_BUILD_TYPE=Release -DORIGINPROB_TESTS=OFF
cd "$root/examples"
"$root/build/release/originprob" < answers.txt
echo
echo "Output written to $root/examples/example-output.txt"
head -n 5 "$root/examples/example-output.txt"
