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
declare -A cross_triplet cross_multiarch cross_qemu cross_release
while read -r arch _processor triplet multiarch qemu release; do
  case "$arch" in ''|'#'*) continue ;; esac
  cross_architectures+=("$arch")
  cross_triplet[$arch]=$triplet
  cross_multiarch[$arch]=$multiarch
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

# Parallel build jobs: one per processor this process may use (nproc reads
# the affinity mask: under taskset -c 0-7, eight).
build_jobs=$(nproc 2>/dev/null || echo 2)

# How to run a command as root: directly when this is root, else through
# sudo where there is one; empty (unable) otherwise.
as_root=()
can_be_root=1
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1; then as_root=(sudo); else can_be_root=0; fi
fi

# What apt and the library builds say, kept out of sight in a log unless a
# step fails: the misses apt reports on the way (a list a mirror lacks, a
# newer source package the mirror does not carry yet) are expected, and
# said once by the scripts in their own words where they matter.
mkdir -p "$repo_root/build"
tool_log="$repo_root/build/tools.log"
: >>"$tool_log"
# Prints the end of the log, where a failure says why.
show_tool_log() { tail -n 20 "$tool_log" | sed 's/^/  apt: /' >&2; }

# apt-get as root for the host's packages: a lock another program holds
# (an unattended upgrade, a package manager window) is waited for, up to
# ten minutes, and named while waited for.
host_apt() {
  local tries=0 start lock
  # Only what this call writes to the log tells whether it met a lock.
  start=$(($(wc -c <"$tool_log" 2>/dev/null || echo 0) + 1))
  # Standard input is /dev/null: apt, dpkg and a package's scripts must
  # not read what a user pasted after the command that started this.
  while ! "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
      apt-get -o DPkg::Lock::Timeout=600 "$@" >>"$tool_log" 2>&1 </dev/null; do
    lock=$(tail -c "+$start" "$tool_log" | grep -o 'Could not get lock [^ ]*' | tail -n 1 | cut -d' ' -f5)
    if [ -z "$lock" ] || [ $((tries += 1)) -gt 120 ]; then
      return 1
    fi
    [ "$tries" = 1 ] && say "waiting for apt's lock, which another program holds: $lock"
    start=$(($(wc -c <"$tool_log") + 1))
    sleep 5
  done
}

# Installs whichever of the named packages are missing, as root or through
# sudo, the way apt-get install does: where they need newer versions of
# installed packages (a system behind its security archive), those are
# upgraded too, and said in one line. SLICESUM_NO_UPGRADE=1 refuses that
# instead: the packages are named, with the upgrades they need, and nothing
# is installed. sudo that would ask for a password asks once, here, with a
# line that says why, reading the terminal; with no terminal, the packages
# and the command are named and the script stops. Writes only to standard
# error.
ensure_packages() {
  # One query for all: each dpkg-query costs tens of milliseconds.
  local missing=() installed
  # (It fails for a package it does not know: that one is missing.)
  installed=" $({ dpkg-query -W -f='${Package} ${Status}\n' "$@" 2>/dev/null </dev/null || true; } |
                 awk '$NF == "installed" && $(NF - 1) == "ok" { printf "%s ", $1 }')"
  local pkg
  for pkg in "$@"; do
    case "$installed" in *" ${pkg%%:*} "*) ;; *) missing+=("$pkg") ;; esac
  done
  [ ${#missing[@]} -eq 0 ] && return 0

  local command="apt-get update && apt-get install ${missing[*]}"
  local hint="as root: $command"
  if [ "$can_be_root" = 0 ]; then
    say "missing packages: ${missing[*]}"
    say "install them ($hint) and run this again"
    exit 1
  fi
  if [ ${#as_root[@]} -ne 0 ] && ! sudo -n true 2>/dev/null </dev/null; then
    if ! { : </dev/tty; } 2>/dev/null; then
      say "missing packages: ${missing[*]}; sudo would ask for a password, and there is no terminal"
      say "install them (sudo sh -c '$command') and run this again"
      exit 1
    fi
    say "installing ${missing[*]} needs root: sudo asks for your password once"
    # shellcheck disable=SC2024 # sudo reads the password from the terminal
    sudo -v </dev/tty || { say "no root, nothing installed (the packages: ${missing[*]})"; exit 1; }
  fi
  say "installing ${missing[*]}"
  local plan upgrades
  if ! host_apt update || ! plan=$(LC_ALL=C apt-get -s install --no-install-recommends \
                                     "${missing[@]}" 2>>"$tool_log" </dev/null); then
    show_tool_log
    say "could not install: ${missing[*]}"
    say "install them ($hint) and run this again"
    exit 1
  fi
  # "Inst NAME [INSTALLED] (NEW ...)": the bracket is an installed version.
  upgrades=$(sed -n 's/^Inst \([^ ]*\) \[.*/\1/p' <<<"$plan" | tr '\n' ' ' | sed 's/ $//')
  if [ -n "$upgrades" ] && [ "${SLICESUM_NO_UPGRADE-}" = 1 ]; then
    say "installing ${missing[*]} would upgrade what this system has: $upgrades"
    say "SLICESUM_NO_UPGRADE=1: nothing installed; install them ($hint) and run this again"
    exit 1
  fi
  [ -n "$upgrades" ] && say "which upgrades, as apt-get install does, what they need: $upgrades"
  if ! host_apt install -y --no-install-recommends "${missing[@]}"; then
    show_tool_log
    say "could not install: ${missing[*]}"
    say "install them ($hint) and run this again"
    exit 1
  fi
}

# An apt of the build folder's own (build/apt): the host's package sources,
# their source packages beside them, and the lists of every architecture the
# cross builds take packages of, in its own folders, with no lock, no list,
# no architecture and no setting of the host's touched. For downloads only
# (other architectures' binary packages, source packages), into a folder of
# the caller's: nothing is installed through it. Prints nothing but what
# the download gives on standard output; false when it fails (apt's log
# says why: show_tool_log).
private_apt_dir="$repo_root/build/apt"
private_apt() {
  local dir=$private_apt_dir arch options=()
  options=(-o Dir::State="$dir/state" -o Dir::State::Lists="$dir/lists"
           -o Dir::State::Status="$dir/status" -o Dir::Cache="$dir/cache"
           -o Dir::Etc::SourceList="$dir/sources.list" -o Dir::Etc::SourceParts="$dir/sources.d"
           -o Debug::NoLocking=1 -o Acquire::Languages=none
           -o APT::Architecture="$(dpkg --print-architecture)")
  for arch in "${cross_architectures[@]}"; do
    [ "${cross_release[$arch]}" = deb ] && options+=(-o APT::Architectures::="$arch")
  done
  options+=(-o APT::Architectures::="$(dpkg --print-architecture)")
  # As root, apt hands downloads to its sandbox user, who cannot write
  # into the caller's folder, and warns that it downloads unsandboxed
  # instead: the download is root's own, said so up front.
  [ "$(id -u)" -eq 0 ] && options+=(-o APT::Sandbox::User=root)
  if [ ! -f "$dir/.ready" ]; then
    rm -rf "$dir"
    mkdir -p "$dir/state" "$dir/lists/partial" "$dir/cache/archives/partial" "$dir/sources.d"
    : >"$dir/status"
    : >"$dir/sources.list"
    # The host's sources as they are, with a source entry beside each.
    local file
    for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
      [ -f "$file" ] || continue
      sed -n 's/^deb \(.*\)/deb \1\ndeb-src \1/p' "$file" >>"$dir/sources.list"
    done
    for file in /etc/apt/sources.list.d/*.sources; do
      [ -f "$file" ] || continue
      sed 's/^Types: .*/Types: deb deb-src/' "$file" >"$dir/sources.d/$(basename "$file")"
    done
    say "package lists for the cross builds' downloads, into build/apt"
    # A list the mirror lacks fails the update, and leaves the rest usable:
    # what is not there fails its download, said where it matters.
    apt-get "${options[@]}" update >>"$tool_log" 2>&1 </dev/null || true
    touch "$dir/.ready"
  fi
  apt-get "${options[@]}" "$@" 2>>"$tool_log" </dev/null
}

# Runs a command in the repository with all its output on standard error.
in_repo() { (cd "$repo_root" && "$@") >&2; }
