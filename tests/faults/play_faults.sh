#!/usr/bin/env bash
# The real velmora-play on a story it may not read, with too few file
# descriptors, and on special files: it prints the reader's error box text,
# keeps the start-up screen, and exits normally.
set -euo pipefail
# Descriptors inherited from the test runner would eat the low limit below.
for fd in $(ls /proc/$$/fd); do
  if [ "$fd" -gt 2 ] && [ "$fd" -ne 255 ]; then eval "exec $fd>&-"; fi
done
play="$1"
root="$(mktemp -d)"
trap 'chmod -R u+rwX "$root"; rm -rf "$root"' EXIT
mkdir -p "$root/text/move" "$root/text/detail_m" "$root/work"
printf '000,,000,,a,001,none,001,mend\r\n' >"$root/text/move/mo_000.txt"
printf 'zero' >"$root/text/detail_m/dm_000.txt"
chmod 755 "$root" "$root/text" "$root/text/move" "$root/work"

fail=0
expect() {  # expect NAME WANTED_FIRST_LINE COMMAND...
  local name="$1" wanted="$2"
  shift 2
  local out
  out="$(printf '' | "$@" -C "$root/work" 2>&1)" || { echo "FAIL: $name exited $?"; fail=1; return; }
  if [ "$(head -n 2 <<<"$out")" != "$wanted"$'\n'"Memo_desktop" ]; then
    echo "FAIL: $name printed:"; echo "$out"; fail=1
  fi
}

# Root reads every file: drop to nobody for the unreadable one.
chmod 000 "$root/text/move/mo_000.txt"
as_reader=()
[ "$(id -u)" -eq 0 ] && as_reader=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
expect unreadable "[error] ﾌｧｲﾙへのｱｸｾｽが拒否されました." "${as_reader[@]}" "$play"
chmod 644 "$root/text/move/mo_000.txt"

# UBSan's type check itself needs a free descriptor, so a sanitized build
# skips this case; the engine's own test covers it there.
if [ "${2:-}" != --sanitized ]; then
  expect too-many-open-files "[error] ｵｰﾌﾟﾝしたﾌｧｲﾙが多すぎます." prlimit --nofile=4 "$play"
fi

# Special files: the player shows what the reader shows, a pipe at once
# (whether a writer is there or not) and a file that reads forever once it
# has read the engine's bound.
mv "$root/text/move/mo_000.txt" "$root/table"
mkfifo "$root/text/move/mo_000.txt"
expect fifo-table "[error] I/O ｴﾗｰ (11)" "$play"
rm "$root/text/move/mo_000.txt"
mv "$root/table" "$root/text/move/mo_000.txt"
mv "$root/text/detail_m/dm_000.txt" "$root/detail"
ln -s /proc/self/pagemap "$root/text/detail_m/dm_000.txt"
expect endless-detail "[error] I/O ｴﾗｰ (27)" "$play"
rm "$root/text/detail_m/dm_000.txt"
mv "$root/detail" "$root/text/detail_m/dm_000.txt"

rm -r "$root/text/move"
expect missing-folder "[error] 不正なﾌｧｲﾙ名です." "$play"
exit $fail
