#!/bin/bash
# install_packages.sh LOG PACKAGE... [-- PACKAGE...]: installs with apt those of the Debian
# packages that are missing, as root or through a sudo that needs no password, in one round:
# one update, then the packages before `--` with their recommendations and those after it
# without. apt's own output goes to LOG, shown only when a step fails. Says on one line what
# it installs and how; when it cannot install, says why and gives the one command that would.
set -uo pipefail
log=${1:?usage: install_packages.sh LOG PACKAGE... [-- PACKAGE...]}
shift
full=() lean=() into=full
for p in "$@"; do
  if [ "$p" = -- ]; then into=lean; continue; fi
  dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q '^install ok installed' && continue
  if [ $into = full ]; then full+=("$p"); else lean+=("$p"); fi
done
all=("${full[@]}" "${lean[@]}")
[ ${#all[@]} = 0 ] && exit 0

commands="apt-get update"
[ ${#full[@]} = 0 ] || commands+=" && apt-get install -y ${full[*]}"
[ ${#lean[@]} = 0 ] || commands+=" && apt-get install -y --no-install-recommends ${lean[*]}"
cannot() {
  echo "$1"
  echo "  ${2}sh -c '$commands'"
  exit 1
}
if [ "$(id -u)" = 0 ]; then
  sudo=() how=""
elif ! command -v sudo >/dev/null 2>&1; then
  cannot "Cannot install ${#all[@]} packages: there is no sudo; run this as root, then make again:" ""
elif sudo_says=$(sudo -n true 2>&1); then
  sudo=(sudo) how=" with sudo"
elif [[ $sudo_says == *"password is required"* ]]; then
  cannot "sudo needs a password: run \`sudo -v\`, then make again. Or install the ${#all[@]} packages yourself:" "sudo "
else
  cannot "Cannot install ${#all[@]} packages: sudo does not let you; as root, run this, then make again:" ""
fi

mkdir -p "$(dirname "$log")" && : >"$log" || { echo "Cannot write the set-up log $log" >&2; exit 1; }
step() { "$@" >>"$log" 2>&1 || { tail -20 "$log"; echo "set-up: failed: $* (whole log: $log)"; exit 1; }; }
echo "installing ${#all[@]} packages$how: ${all[*]}"
step "${sudo[@]}" apt-get update -qq
[ ${#full[@]} = 0 ] || step "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${full[@]}"
[ ${#lean[@]} = 0 ] || step "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${lean[@]}"
echo "set-up: done (apt's output is in $log)"
