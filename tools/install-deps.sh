#!/usr/bin/env bash
# Installs the Debian packages that building, testing or running the program needs.
# Usage: tools/install-deps.sh [build|run|fuzz|lint] [--list]
# As root, missing packages are installed with apt-get; otherwise the exact
# command to install them is printed and the script fails. With --list, the packages
# are only printed, one a line.
set -euo pipefail

# The last lines: the tests' private session bus and the desktop tools that check the
# install tree (desktop entry, MIME type, the software centres' metadata); the shells
# whose completions are tried; setfacl, for the test that outputs take no access from a
# folder's default ACL.
packages=(cmake ninja-build g++ pkg-config dpkg-dev file qt6-base-dev libgl-dev libssl-dev zlib1g-dev
          libgtest-dev nlohmann-json3-dev libzxcvbn-dev
          dbus-daemon desktop-file-utils shared-mime-info xdg-utils libfile-mimeinfo-perl
          appstream libxml2-utils bash-completion zsh fish
          acl)
case "${1:-build}" in
    run) packages+=(fonts-noto-color-emoji fonts-dejavu-core) ;;
    fuzz) packages=(cmake ninja-build clang libclang-rt-14-dev libssl-dev zlib1g-dev
                    nlohmann-json3-dev libzxcvbn-dev) ;;
    lint) packages=(lintian devscripts binutils) ;;
esac

if [[ ${2:-} == --list ]]; then
    printf '%s\n' "${packages[@]}"
    exit 0
fi

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

if [[ $(id -u) -eq 0 ]]; then
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
else
    echo "Missing packages. Install them with:" >&2
    echo "  sudo apt-get install ${missing[*]}" >&2
    exit 1
fi
