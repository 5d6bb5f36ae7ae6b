# The Debian packages that building and testing ztqagent needs, and a function
# that installs the missing ones (as root) or names the apt-get line to run.
# Sourced by scripts/test and scripts/run.

ZTQ_PACKAGES=(
  build-essential cmake pkg-config
  libsqlite3-dev uuid-dev nlohmann-json3-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  libsnmp-dev snmp snmpd snmptrapd smitools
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
  apt-get update -qq || true
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $missing
  local rc=$?
  [ "$made_policy" = 1 ] && rm -f "$policy"
  return $rc
}
