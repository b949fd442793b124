#!/bin/bash
# The set-up's package step as each kind of user meets it, with apt, dpkg, sudo and id stood in
# for by stubs: what it says, what it runs, and that it stops when it cannot install.
# Usage: install_packages_test.sh SCRIPT
set -euo pipefail
script=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
stubs=$work/stubs
mkdir -p "$stubs"
# Installed: cmake. Every apt-get and sudo call is written to calls.
cat >"$stubs/dpkg-query" <<'S'
#!/bin/sh
[ "$3" = cmake ] && echo "install ok installed"; exit 0
S
cat >"$stubs/apt-get" <<'S'
#!/bin/sh
echo "apt-get $*" >>"$CALLS"; echo "apt's chatter"
S
cat >"$stubs/id" <<'S'
#!/bin/sh
case "$1" in -u) echo "$FAKE_UID";; *) echo tester;; esac
S
cat >"$stubs/sudo" <<'S'
#!/bin/sh
[ "$1" = -n ] && shift
case "$FAKE_SUDO" in
  ok) [ "$1" = true ] || echo "sudo $*" >>"$CALLS"; exec "$@";;
  password) echo "sudo: a password is required" >&2; exit 1;;
  refused) echo "sudo: tester is not in the sudoers file." >&2; exit 1;;
esac
S
chmod +x "$stubs"/*
export CALLS=$work/calls

# The commands the script may use besides the stubs, and nothing else: no real sudo or apt.
for t in bash sh grep mkdir dirname tail cat env true; do ln -s "$(type -P $t)" "$stubs/$t"; done
# run UID SUDO PACKAGES...: the script with the stubs (SUDO none: no sudo at all); sets out, rc.
run() {
  local uid=$1 sudo=$2; shift 2
  : >"$CALLS"
  if [ "$sudo" = none ]; then mv "$stubs/sudo" "$work/sudo"; fi
  rc=0
  out=$(PATH=$stubs FAKE_UID=$uid FAKE_SUDO=$sudo "$stubs/bash" "$script" "$work/build/deps.log" "$@" 2>&1) || rc=$?
  if [ "$sudo" = none ]; then mv "$work/sudo" "$stubs/sudo"; fi
}

run 1000 ok cmake
[ $rc = 0 ] && [ -z "$out" ] && [ ! -s "$CALLS" ] || fail "nothing missing: rc $rc, said '$out', ran $(cat "$CALLS")"

run 1000 ok cmake g++ xvfb -- chromium
[ $rc = 0 ] || fail "sudo: rc $rc: $out"
[ "$(echo "$out" | head -1)" = "installing 3 packages with sudo: g++ xvfb chromium" ] || fail "sudo said: $out"
grep -q "^sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq g++ xvfb$" "$CALLS" &&
  grep -q "^sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends chromium$" "$CALLS" &&
  [ "$(grep -c '^apt-get update' "$CALLS")" = 1 ] || fail "sudo ran: $(cat "$CALLS")"
grep -q "apt's chatter" "$work/build/deps.log" || fail "apt's output is not in the user's log"
! echo "$out" | grep -q chatter || fail "apt's output reached the terminal"

run 0 none g++
[ $rc = 0 ] && [ "$(echo "$out" | head -1)" = "installing 1 packages: g++" ] || fail "root: rc $rc: $out"

# Those who cannot install get one command naming every missing package, and a failure.
while IFS='|' read -r sudo first; do
  run 1000 "$sudo" cmake g++ -- chromium npm
  [ $rc = 1 ] || fail "$sudo: rc $rc"
  [ "$(echo "$out" | head -1)" = "$first" ] || fail "$sudo said: $out"
  echo "$out" | grep -qF "apt-get update && apt-get install -y g++ && apt-get install -y --no-install-recommends chromium npm" ||
    fail "$sudo: no one command for all: $out"
  [ ! -s "$CALLS" ] || fail "$sudo: ran $(cat "$CALLS")"
done <<'CASES'
password|sudo needs a password: run `sudo -v`, then make again. Or install the 3 packages yourself:
refused|Cannot install 3 packages: sudo does not let you; as root, run this, then make again:
none|Cannot install 3 packages: there is no sudo; run this as root, then make again:
CASES

# A failing apt stops the set-up with its last lines and the log's place.
printf '#!/bin/sh\necho "E: Unable to locate package g++"; exit 100\n' >"$stubs/apt-get"
run 0 ok g++
[ $rc = 1 ] && echo "$out" | grep -q "Unable to locate" && echo "$out" | grep -q "deps.log" || fail "apt failing: rc $rc: $out"
echo "the set-up says what it installs and how, or the one command that would"
