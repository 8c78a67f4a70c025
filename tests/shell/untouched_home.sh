#!/bin/bash
# untouched_home.sh COMMAND...: runs the command with HOME and the XDG folders pointing at a
# fresh folder that stands for the user's real home (holding a file of the user's), and fails
# when the command added, changed or removed anything in it. The window's tests must make a
# home of their own (tests/shell/private_home.h); this shows that they did.
set -u
sentinel=$(mktemp -d "${TMPDIR:-/tmp}/korva-real-home-XXXXXX") || exit 1
trap 'rm -rf "$sentinel"' EXIT
mkdir -p "$sentinel/.config" "$sentinel/.cache"
echo "the user's own settings" > "$sentinel/.config/user.conf"
listing() { (cd "$sentinel" && find . -printf '%p %y %s %T@\n' | LC_ALL=C sort); }
before=$(listing)
env HOME="$sentinel" XDG_CONFIG_HOME="$sentinel/.config" XDG_CACHE_HOME="$sentinel/.cache" \
    XDG_DATA_HOME="$sentinel/.local/share" "$@"
rc=$?
after=$(listing)
if [ "$before" != "$after" ]; then
  echo "untouched_home.sh: the command wrote into the home $sentinel:" >&2
  diff <(echo "$before") <(echo "$after") >&2
  exit 1
fi
exit $rc
