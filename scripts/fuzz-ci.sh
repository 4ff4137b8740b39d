#!/usr/bin/env bash
# Builds the fuzz preset (clang, libFuzzer, ASan and UBSan) and runs every
# fuzz target from its kept corpus for a fixed short time. New inputs go to
# a scratch folder, never into the kept corpora; a finding stops the run
# with the failing input in the scratch folder's "findings". The whole run
# stays within about five minutes on a machine of four cores or more.
#   scripts/fuzz-ci.sh            every target, FUZZ_SECONDS (default 10) each
#   scripts/fuzz-ci.sh pem_fuzz   only the named targets
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${FUZZ_SECONDS:-10}
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1

# target, its folder in the build, its kept corpus
targets=(
  "asn1_fuzz tests/foundation/asn1 tests/data/asn1/fuzz_corpus"
  "cms_fuzz tests/foundation/asn1 tests/data/asn1/fuzz_corpus_cms"
  "ocsp_fuzz tests/foundation/asn1 tests/data/asn1/fuzz_corpus_ocsp"
  "pkcs12_fuzz tests/foundation/asn1 tests/data/asn1/fuzz_corpus_pkcs12"
  "cmp_fuzz tests/foundation/asn1 tests/data/asn1/fuzz_corpus_cmp"
  "wtls_fuzz tests/foundation/x509 tests/data/x509/wtls_fuzz_corpus"
)
for reader in $(sed -n '/^set(TK_FUZZ_READERS/,/)/p' tests/fuzz/CMakeLists.txt |
                sed -e 's/set(TK_FUZZ_READERS//' -e 's/CACHE INTERNAL "")//' -e 's/)//'); do
  targets+=("${reader}_fuzz tests/fuzz tests/data/fuzz/${reader}")
done

selected=("$@")
wanted() {
  [ ${#selected[@]} -eq 0 ] && return 0
  local s
  for s in "${selected[@]}"; do [ "$s" = "$1" ] && return 0; done
  return 1
}

names=()
for t in "${targets[@]}"; do
  read -r name _ _ <<<"$t"
  wanted "$name" && names+=("$name")
done
[ ${#names[@]} -gt 0 ] || { echo "fuzz-ci: no such target: $*" >&2; exit 2; }

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc)" --target "${names[@]}"

scratch=$(mktemp -d /tmp/fuzz-ci.XXXXXX)
echo "fuzz-ci: scratch folder $scratch"
for t in "${targets[@]}"; do
  read -r name folder corpus <<<"$t"
  wanted "$name" || continue
  mkdir -p "$scratch/$name" "$scratch/findings"
  echo "==== $name: ${seconds}s from $corpus"
  build/fuzz/$folder/$name -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$scratch/findings/$name-" \
    "$scratch/$name" "$corpus" 2>"$scratch/$name.log" ||
    { tail -n 60 "$scratch/$name.log"; echo "fuzz-ci: $name found a fault" >&2; exit 1; }
  grep -E '^stat::number_of_executed_units|^stat::peak_rss_mb' "$scratch/$name.log" | tr '\n' ' '
  echo
done
rm -rf "$scratch"
echo "fuzz-ci: every target ran without findings"
