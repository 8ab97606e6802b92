#!/bin/bash
# Unpacks some folders of a Debian source package into one folder. The packages come from the
# machine's own Debian sources, through an apt state of our own: the system's is not touched.
#
#   fetch.sh PACKAGE SHA256 DESTINATION FOLDER...
set -euo pipefail

package=$1
sha256=$2
destination=$3
shift 3

fail() {
    echo "$*" >&2
    exit 1
}

command -v apt-get >/dev/null || fail "this system has no apt-get to download $package with"

mkdir -p "$(dirname "$destination")"
work=$(mktemp -d "$destination.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir -p lists/partial cache/archives/partial no-parts unpacked

# shellcheck disable=SC2016  # the variables are apt's
apt-get indextargets --no-release-info --format 'deb-src $(REPO_URI) $(RELEASE) $(COMPONENT)' |
    awk '$3 ~ /^(bookworm|stable|oldstable|oldoldstable)$/ && $4 == "main"' | sort -u >sources.list
[[ -s sources.list ]] || fail "apt has no Debian 12 source to download $package from"

private_apt() {
    apt-get -qq -o Dir::Etc::sourcelist="$work/sources.list" \
        -o Dir::Etc::sourceparts="$work/no-parts" -o Dir::State::lists="$work/lists" \
        -o Dir::Cache="$work/cache" -o APT::Sandbox::User="$(id -un)" -o Acquire::Retries=3 \
        "$@" >>apt.log 2>&1
}

# Another vendor's source for the same release may offer no source packages. That is no failure.
private_apt update || true
private_apt source --only-source --download-only "$package" ||
    fail "the download of $package failed: $(grep -m 1 '^[EW]:' apt.log)"

archive=$(compgen -G "${package}_*.orig.tar.*" | grep -v '\.asc$')
found=$(sha256sum "$archive" | cut -d ' ' -f 1)
[[ $found == "$sha256" ]] || fail "$archive has the SHA-256 sum $found, not $sha256"

tar -xf "$archive" -C unpacked --no-same-owner --wildcards --no-wildcards-match-slash \
    --transform 's,.*/,,' "${@/#/*/}"
find unpacked -mindepth 1 -type d -delete
mv -T unpacked "$destination"
