# The Debian packages that building and testing ztqagent needs (the Debian
# package of ztqagent too: dpkg-shlibdeps, lintian, systemd-analyze), and a function
# that installs the missing ones (as root) or names the apt-get line to run.
# Sourced by scripts/test and scripts/run (which needs only ZTQ_RUN_PACKAGES).

ZTQ_PACKAGES=(
  build-essential cmake pkg-config
  libsqlite3-dev uuid-dev nlohmann-json3-dev libsystemd-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  libsnmp-dev snmp snmpd snmptrapd smitools
  dpkg-dev file lintian adduser systemd
  prometheus prometheus-snmp-exporter prometheus-alertmanager python3
)

# What building and serving alone need (scripts/run): the compiler, the
# libraries the service and the agent link, and net-snmp's tools to ask it.
ZTQ_RUN_PACKAGES=(
  build-essential cmake pkg-config
  libsqlite3-dev uuid-dev nlohmann-json3-dev libsystemd-dev
  libsnmp-dev snmp
)

# The Windows legs: the mingw-w64 i686 and x86_64 toolchains, Wine with its
# 32-bit part (wine32 is a package of Debian's i386 architecture) and its
# 64-bit part, NSIS for the installer, msitools' wixl and msibuild for the
# Windows Installer packages, and osslsigncode to sign (openssl makes CI's
# throwaway certificate). GoogleTest's sources
# (googletest) are compiled with the toolchains. (windmc comes with the
# toolchains' binutils.)
ZTQ_WINDOWS_PACKAGES=(
  g++-mingw-w64-i686 mingw-w64-i686-dev
  g++-mingw-w64-x86-64 mingw-w64-x86-64-dev
  wine wine32:i386 wine64
  nsis
  wixl msitools
  osslsigncode openssl
  googletest
)

ztq_missing_packages() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  echo "${missing[@]}"
}

# ztq_install_packages PACKAGE...: installs what is missing, or explains.
ztq_install_packages() {
  local missing
  missing=$(ztq_missing_packages "$@")
  [ -z "$missing" ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "Missing packages. Install them with:" >&2
    echo "  sudo apt-get install -y $missing" >&2
    return 1
  fi
  echo "Installing: $missing"
  # Packages such as snmpd start their service on installation; keep them from
  # doing so, the tests start their own.
  local policy=/usr/sbin/policy-rc.d made_policy=0
  if [ ! -e "$policy" ]; then
    printf '#!/bin/sh\nexit 101\n' > "$policy" && chmod +x "$policy" && made_policy=1
  fi
  # A package of another architecture (name:arch) needs that architecture.
  local p arch
  for p in $missing; do
    arch=${p#*:}
    if [ "$arch" != "$p" ] && [ "$arch" != "$(dpkg --print-architecture)" ] &&
       ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
      echo "Adding the $arch architecture"
      dpkg --add-architecture "$arch"
    fi
  done
  apt-get update -qq || true
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $missing
  local rc=$?
  [ "$made_policy" = 1 ] && rm -f "$policy"
  return $rc
}
