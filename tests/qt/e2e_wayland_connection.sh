#!/usr/bin/env bash
# The program's Wayland connection against storms and a stall, on sway (data-control).
# Primary selections, which the program never captures, are not even sent to it: while it
# is stopped nothing piles up on its connection, and a storm of them while it runs costs
# it little (what it costs is Qt's X11 side, not the clipboard). Stopped for 10 s while
# the selection changes 500 times, it is dropped by the compositor for the news it did not
# read: it notices, says so (standard error, and the text status box while it cannot
# connect again), connects again at a gentle pace and captures what is copied next. A
# seat that comes later changes nothing.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/wayland_lib.sh"
wayland_begin "$0" "$@"
command -v ss >/dev/null 2>&1 || { echo "SKIP: ss is not installed"; exit 77; }
sway_start
make_program_dir
TXT=$PROGRAM_DIR/screen.TXT
wl_start_program
copy_and_expect "before the storms" "before the storms"

lost() { grep -c 'connection to the Wayland compositor was lost' "$E2E_PROGRAM_LOG" || true; }
again() { grep -c 'connected to the Wayland compositor again' "$E2E_PROGRAM_LOG" || true; }

# Bytes the compositor sent on the program's Wayland connection that it has not read: the
# compositor's end of it names the socket, and the program's end as its peer.
wayland_queued() {
  ss -xpn | awk -v path="$WL_RUNTIME/$WAYLAND_DISPLAY" -v pid="pid=$PROGRAM_PID," '
    $5 == path { client[$8] = 1 }
    index($0, pid) { queued[$6] = $3 }
    END { for (end in queued) if (end in client) print queued[end] }'
}
[[ "$(wayland_queued)" == 0 ]] || fail "no Wayland connection of the program found, or news left unread: '$(wayland_queued)'"

kill -STOP "$PROGRAM_PID"
wl_owner primary-storm 2000
queued=$(wayland_queued)
kill -CONT "$PROGRAM_PID"
[[ "$queued" == 0 ]] || fail "2000 primary selections left $queued bytes for the stopped program"
cpu=$(program_cpu_ticks)
wl_owner primary-storm 2000
sleep 0.5
cpu=$(($(program_cpu_ticks) - cpu))
note "CPU over 2000 primary selections while running: $((cpu * 10)) ms"
((cpu <= 30)) || fail "2000 primary selections cost the program $((cpu * 10)) ms of CPU"
copy_and_expect "after the primary storms" "after the primary storms"
(($(lost) == 0)) || fail "the connection was lost over the primary storms: $(cat "$E2E_PROGRAM_LOG")"

# A seat added while the program runs is told to it by its registry; the program stays on
# the seat it watches.
swaymsg_do seat capsmith-extra fallback false
copy_and_expect "after a second seat came" "after a second seat came"

# 500 copies while the program cannot read, and its way back hidden for a moment.
socket=$WL_RUNTIME/$WAYLAND_DISPLAY
kill -STOP "$PROGRAM_PID"
stopped=$(date +%s%N)
wl_owner storm 500
note "500 copies made in $(ms_since "$stopped") ms; $(wayland_queued) bytes wait for the program"
mv "$socket" "$socket.hidden"
while (($(ms_since "$stopped") < 10000)); do sleep 0.2; done
kill -CONT "$PROGRAM_PID"
EXPECTED+=$'storm copy 500\r\n'
if wait_until 3 eval '(($(lost) > 0))'; then
  note "sway dropped the stalled program"
  status_matches 3 '^Not captured: the connection to the Wayland compositor was lost' ||
    fail "the text status box shows '$STATUS' while the program cannot connect"
  grep -q 'cannot connect to the Wayland compositor' "$E2E_PROGRAM_LOG" ||
    fail "not connecting again was not told: $(cat "$E2E_PROGRAM_LOG")"
  cpu=$(program_cpu_ticks)
  sleep 2
  cpu=$(($(program_cpu_ticks) - cpu))
  note "CPU while it cannot connect: $((cpu * 10)) ms in 2 s"
  ((cpu <= 10)) || fail "the program took $((cpu * 10)) ms of CPU in 2 s trying to connect"
  program_running || fail "the program ended"
  mv "$socket.hidden" "$socket"
  wait_until 8 file_is "$TXT" "$EXPECTED" ||
    fail "the copy held when the program connected again was not captured: $(show_bytes "$TXT"); $(cat "$E2E_PROGRAM_LOG")"
  (($(again) == 1)) || fail "connecting again was not told: $(cat "$E2E_PROGRAM_LOG")"
else
  note "sway kept the stalled program"
  mv "$socket.hidden" "$socket"
  wait_until 2 file_is "$TXT" "$EXPECTED" || fail "the last copy of the storm was not captured: $(show_bytes "$TXT")"
fi
wait_until 2 process_gone "$WL_OWNER_PID" || fail "the storm's last copy was left on the clipboard"
copy_and_expect "after the stall" "after the stall"
note "ok"
