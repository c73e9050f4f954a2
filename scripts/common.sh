# Shared by the scripts in this folder: where the repository is, and
# installing the Debian packages a step needs. Sourced, not run.

repo_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# What building needs, and what the test suite needs on top of it.
build_packages=(cmake make g++ libdeflate-dev zlib1g-dev)
test_packages=(libgtest-dev python3 valgrind man-db)
bench_packages=(libbenchmark-dev)
fuzz_packages=(clang libclang-rt-14-dev)
# Building the Debian packages the Debian way, and checking them.
deb_packages=(build-essential dpkg-dev debhelper lintian file)
# The cross builds: Windows under Wine, s390x and aarch64 under qemu.
windows_build_packages=(g++-mingw-w64-x86-64-posix libz-mingw-w64-dev)
windows_packages=("${windows_build_packages[@]}" wine64 googletest)
linux_cross_packages=(g++-s390x-linux-gnu g++-aarch64-linux-gnu qemu-user-static googletest)

say() { printf 'scripts/%s: %s\n' "$(basename "$0")" "$*" >&2; }

# Installs whichever of the named packages are missing, as root or through
# sudo; otherwise names them and stops. Writes only to standard error.
ensure_packages() {
  local missing=() pkg
  for pkg in "$@"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' ||
      missing+=("$pkg")
  done
  [ ${#missing[@]} -eq 0 ] && return 0

  local -a as_root=()
  if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null 2>&1; then
      as_root=(sudo)
    else
      say "missing packages: ${missing[*]}"
      say "install them (apt-get install ${missing[*]}) and run this again"
      exit 1
    fi
  fi
  say "installing ${missing[*]}"
  if ! { "${as_root[@]}" apt-get update &&
         DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y --no-install-recommends \
           "${missing[@]}"; } >&2; then
    say "could not install: ${missing[*]}"
    exit 1
  fi
}

# Runs a command in the repository with all its output on standard error.
in_repo() { (cd "$repo_root" && "$@") >&2; }
