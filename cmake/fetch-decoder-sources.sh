#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Fetches Debian's source packages of the decoders (zlib, libpng1.6,
# libjpeg-turbo, giflib), each at the version of the binary package the
# Linux build links, so that the WebAssembly and Windows builds compile the
# very code the Linux one runs. Called by deps.sh.
#
#   cmake/fetch-decoder-sources.sh [FOLDER]    (default: .cache/debian-sources)
#
# apt-get runs with a private configuration in FOLDER/apt: its own sources
# list (deb-src lines made from this machine's Debian entries), lists and
# cache, checked with Debian's archive keyring; the machine's apt setup is
# read, never changed, and no root is needed. The tarballs are then checked
# against the checksums of the .dsc that apt verified, and FOLDER/sources.cmake
# names them for cmake/QvkDecoderSources.cmake. A fetch already done for
# these versions is not done again.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cache=$(realpath -m "${1:-${QVK_DEBIAN_SOURCES:-$root/.cache/debian-sources}}")
keyring=/usr/share/keyrings/debian-archive-keyring.gpg

# The development packages the Linux build links, by their source packages.
dev_packages=(zlib1g-dev libpng-dev libjpeg62-turbo-dev libgif-dev)
wanted=()
for package in "${dev_packages[@]}"; do
  wanted+=("$(dpkg-query -W -f='${source:Package}=${source:Version}' "$package")")
done
stamp=$cache/fetched
if [[ -f $stamp && -f $cache/sources.cmake && $(<"$stamp") == "${wanted[*]}" ]]; then
  exit 0
fi
[[ -r $keyring ]] || { echo "fetch-decoder-sources: $keyring missing (apt-get install debian-archive-keyring)" >&2; exit 1; }

apt_dir=$cache/apt
rm -rf "$apt_dir" "$cache/download"
mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/sources.list.d" "$cache/download"

# deb-src lines for the machine's deb entries that Debian's keyring signs
# (or that name no key): one-line .list files and deb822 .sources files.
# Entries with a key of their own come from elsewhere and are left out.
shopt -s nullglob
{
  for list in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [[ -f $list ]] || continue
    awk -v keyring="$keyring" '
      $1 != "deb" { next }
      {
        options = ""; first = 2
        if ($2 ~ /^\[/) {
          for (i = 2; i <= NF; i++) { options = options " " $i; if ($i ~ /\]$/) break }
          first = i + 1
        }
        if (match(options, /signed-by=[^] ]+/)) {
          key = substr(options, RSTART + 10, RLENGTH - 10)
          if (key !~ /debian-archive/) next
        }
        line = "deb-src [signed-by=" keyring "]"
        for (i = first; i <= NF; i++) line = line " " $i
        print line
      }' "$list"
  done
  for sources in /etc/apt/sources.list.d/*.sources; do
    awk -v keyring="$keyring" '
      function flush() {
        if (types ~ /(^| )deb( |$)/ && enabled != "no" && (key == "" || key ~ /debian-archive/) && uris != "" && suites != "") {
          n = split(uris, u, " "); m = split(suites, s, " ")
          for (i = 1; i <= n; i++) for (j = 1; j <= m; j++)
            print "deb-src [signed-by=" keyring "] " u[i] " " s[j] " " components
        }
        types = uris = suites = components = key = enabled = ""; field = ""
      }
      /^[ \t]*#/ { next }
      /^[ \t]*$/ { flush(); next }
      /^[ \t]/ { if (field == "Signed-By") key = key "inline"; next }
      {
        field = $1; sub(/:$/, "", field)
        value = $0; sub(/^[^:]*:[ \t]*/, "", value)
        if (field == "Types") types = value
        else if (field == "URIs") uris = value
        else if (field == "Suites") suites = value
        else if (field == "Components") components = value
        else if (field == "Signed-By") key = value
        else if (field == "Enabled") enabled = tolower(value)
      }
      END { flush() }' "$sources"
  done
} | sort -u >"$apt_dir/sources.list"
[[ -s $apt_dir/sources.list ]] || { echo "fetch-decoder-sources: no Debian entry in /etc/apt to take source packages from" >&2; exit 1; }

apt_private=(
  -o Dir::Etc::SourceList="$apt_dir/sources.list"
  -o Dir::Etc::SourceParts="$apt_dir/sources.list.d"
  -o Dir::State::Lists="$apt_dir/lists"
  -o Dir::Cache="$apt_dir/cache"
  -o APT::Sandbox::User="$(id -un)"
  -o Acquire::Languages=none
)
apt-get "${apt_private[@]}" -qq update

# A machine installed from an older snapshot may link a Debian revision that
# the archive has since replaced (a security update): then the newest
# revision of the same upstream release that the archive serves is taken,
# and said. The equality test (decoder_sources_equal) shows that the bytes
# still agree.
fetched=()
for entry in "${wanted[@]}"; do
  name=${entry%%=*}
  version=${entry#*=}
  upstream=${version#*:}
  upstream=${upstream%-*}
  candidates=("$version")
  while read -r candidate; do
    plain=${candidate#*:}
    [[ -n $candidate && $candidate != "$version" && ${plain%-*} == "$upstream" ]] && candidates+=("$candidate")
  done < <(apt-cache "${apt_private[@]}" showsrc --only-source "$name" | awk '/^Version:/ { print $2 }' | sort -u -V -r)
  got=
  for candidate in "${candidates[@]}"; do
    if (cd "$cache/download" && apt-get "${apt_private[@]}" -qq source --download-only "$name=$candidate" >/dev/null 2>&1); then
      got=$candidate
      break
    fi
  done
  [[ -n $got ]] || { echo "fetch-decoder-sources: the archive serves no source of $name $upstream (tried ${candidates[*]})" >&2; exit 1; }
  [[ $got == "$version" ]] ||
    echo "fetch-decoder-sources: $name $version is no longer in the archive: took $got, the same upstream release"
  fetched+=("$name=$got")
done
echo "fetch-decoder-sources: ${fetched[*]}"

# Each package's tarballs against its .dsc, and their names for CMake.
{
  echo "# Written by cmake/fetch-decoder-sources.sh: Debian's decoder sources, checked."
  for entry in "${fetched[@]}"; do
    name=${entry%%=*}
    version=${entry#*=}
    upstream=${version#*:}
    dsc=$cache/download/${name}_${upstream}.dsc
    [[ -f $dsc ]] || { echo "fetch-decoder-sources: $dsc not fetched" >&2; exit 1; }
    checksums=$(awk '/^Checksums-Sha256:/ { on = 1; next } on && /^ / { print $1 "  " $3; next } { on = 0 }' "$dsc")
    [[ -n $checksums ]] || { echo "fetch-decoder-sources: $dsc lists no checksum" >&2; exit 1; }
    (cd "$cache/download" && sha256sum --quiet --strict -c - <<<"$checksums") ||
      { echo "fetch-decoder-sources: $name's tarballs do not match $dsc" >&2; exit 1; }
    variable=$(tr 'a-z.-' 'A-Z__' <<<"$name")
    echo "set(QVK_DEB_${variable}_VERSION \"$version\")"
    while read -r sum file; do
      case $file in
        *.orig.tar.*) echo "set(QVK_DEB_${variable}_ORIG \"$cache/download/$file\")"
                      echo "set(QVK_DEB_${variable}_ORIG_SHA256 $sum)" ;;
        *.debian.tar.*) echo "set(QVK_DEB_${variable}_DEBIAN \"$cache/download/$file\")" ;;
      esac
    done <<<"$checksums"
  done
} >"$cache/sources.cmake.new"
mv "$cache/sources.cmake.new" "$cache/sources.cmake"
rm -rf "$apt_dir"
echo "${wanted[*]}" >"$stamp"
echo "fetch-decoder-sources: $(du -sh "$cache/download" | cut -f1) in $cache/download"
