# shellcheck shell=bash
# Shared by the scripts in this folder: where the repository is, and
# installing the Debian packages a step needs. Sourced, not run.

repo_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# What building needs, and what the test suite needs on top of it.
build_packages=(cmake make g++ libdeflate-dev zlib1g-dev)
test_packages=(libgtest-dev python3 valgrind man-db strace python3-fusepy fuse3 fdisk)
bench_packages=(libbenchmark-dev)
fuzz_packages=(clang libclang-rt-14-dev)
lint_packages=(clang-format clang-tidy shellcheck pyflakes3 "${bench_packages[@]}")
# Building the Debian packages the Debian way, and checking them.
deb_packages=(build-essential dpkg-dev debhelper lintian file)
# The cross builds: Windows under Wine, Debian's other release architectures
# (and riscv64) under qemu, each architecture's names from the one table of
# them (cmake/architectures.txt).
windows_build_packages=(g++-mingw-w64-x86-64-posix libz-mingw-w64-dev dpkg-dev)
windows_packages=("${windows_build_packages[@]}" wine64 googletest)
cross_architectures=()
declare -A cross_triplet cross_qemu cross_release
while read -r arch _processor triplet _multiarch qemu release; do
  case "$arch" in ''|'#'*) continue ;; esac
  cross_architectures+=("$arch")
  cross_triplet[$arch]=$triplet
  cross_qemu[$arch]=$qemu
  cross_release[$arch]=$release
done <"$repo_root/cmake/architectures.txt"
# What one architecture's cross build and its tests need.
cross_packages() { echo "g++-${cross_triplet[$1]}" qemu-user-static googletest dpkg-dev; }
linux_cross_packages=()
for arch in "${cross_architectures[@]}"; do
  read -ra packages_of_arch <<<"$(cross_packages "$arch")"
  linux_cross_packages+=("${packages_of_arch[@]}")
done

say() { printf 'scripts/%s: %s\n' "$(basename "$0")" "$*" >&2; }

# The calling script's header comment, below the #! line, as its --help.
usage() { sed -n '2,/^[^#]/{/^#/s/^# \{0,1\}//p;}' "$0"; }

# Parallel build jobs: one per processor.
build_jobs=$(nproc 2>/dev/null || echo 2)

# How to run a command as root: directly when this is root, else through
# sudo where there is one; empty (unable) otherwise.
as_root=()
can_be_root=1
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1; then as_root=(sudo); else can_be_root=0; fi
fi

# Installs whichever of the named packages are missing, as root or through
# sudo; otherwise names them and stops. Writes only to standard error.
ensure_packages() {
  local missing=() pkg
  for pkg in "$@"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' ||
      missing+=("$pkg")
  done
  [ ${#missing[@]} -eq 0 ] && return 0

  local hint="as root: apt-get update && apt-get install ${missing[*]}"
  if [ "$can_be_root" = 0 ]; then
    say "missing packages: ${missing[*]}"
    say "install them ($hint) and run this again"
    exit 1
  fi
  say "installing ${missing[*]}"
  # The frontend setting goes through sudo as an argument of env: sudo
  # drops the caller's environment.
  if ! { "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update &&
         "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y \
           --no-install-recommends "${missing[@]}"; } >&2; then
    say "could not install: ${missing[*]}"
    say "install them ($hint) and run this again"
    exit 1
  fi
}

# Runs a command in the repository with all its output on standard error.
in_repo() { (cd "$repo_root" && "$@") >&2; }
