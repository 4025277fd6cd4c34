#!/usr/bin/env bash
# ctest-timeout: 180
# Clipboard keepers put the last copy back whenever the clipboard is emptied: xfce4-clipman
# and diodon at their defaults, a keeper of our own, and all three at once, each beside the
# program on an X server of its own, with the program alone on a fifth for comparison.
# Every copy is taken once and emptied once; what a keeper puts back is neither taken nor
# emptied again but left to it; and over a quiet 30 s after the run of copies, side by
# side, the program wakes no more often than it does alone (the emptyings counted by a
# watcher on each display, the wake-ups from the program's threads' schedstat).
source "$(dirname "$0")/lib.sh"
e2e_begin "$@"
TOOL=$(dirname "$XCAPT32")/capsmith_clip_owner
[[ -x "$TOOL" ]] || fail "no $TOOL: build the target capsmith_clip_owner"
for keeper in xfce4-clipman diodon dbus-run-session; do
  command -v "$keeper" >/dev/null 2>&1 || { echo "SKIP: $keeper is not installed"; exit 77; }
done

LANES=(alone ours clipman diodon together)
declare -A DISPLAYS PROGRAM_DIRS PROGRAM_PIDS WINDOWS WATCH_LOGS EXPECTED
KEEPER_PIDS=() # each a child of the session bus in BUS_PIDS at the same place
BUS_PIDS=()
QUIET=30
PICTURE=$E2E_WORK/kept.png
convert -size 19x13 xc:'#204080' -fill orange -draw 'rectangle 3,2 11,9' PNG24:"$PICTURE"

# A keeper on a session bus of its own ends, and its bus with it; the bus's services leave
# once it is gone. Stopped before the X servers, by the test's exit whatever its outcome.
stop_keepers() {
  local i pid bus stat
  for i in "${!KEEPER_PIDS[@]}"; do
    pid=${KEEPER_PIDS[i]} bus=${BUS_PIDS[i]}
    stat=$(cat "/proc/$pid/stat" 2>/dev/null) || continue
    stat=${stat##*) }
    stat=${stat#* }
    [[ "${stat%% *}" == "$bus" ]] && kill -TERM "$pid" 2>/dev/null
  done
  for bus in "${BUS_PIDS[@]}"; do
    wait_until 5 process_gone "$bus" || kill -TERM "$bus" 2>/dev/null
    wait "$bus" 2>/dev/null || true
  done
  KEEPER_PIDS=() BUS_PIDS=()
}
trap 'stop_keepers; e2e_cleanup' EXIT

on() { export DISPLAY=${DISPLAYS[$1]}; }

# keeper_start LANE NAME: a keeper of the Debian packages, at its defaults, keeping its
# history and settings in the test's directory.
keeper_start() {
  local dir=$E2E_WORK/$1-$2
  mkdir -p "$dir/home"
  (
    on "$1"
    export HOME=$dir/home XDG_DATA_HOME=$dir/home/.local/share XDG_CONFIG_HOME=$dir/home/.config
    export XDG_CACHE_HOME=$dir/home/.cache NO_AT_BRIDGE=1
    exec dbus-run-session -- bash -c 'echo $$ >"$1"; exec "$2"' _ "$dir/pid" "$2"
  ) >"$dir/log" 2>&1 </dev/null &
  BUS_PIDS+=($!)
  wait_until 5 test -s "$dir/pid" || fail "$2 did not start: $(cat "$dir/log")"
  KEEPER_PIDS+=("$(cat "$dir/pid")")
}

# offer LANE TEXT [PNG]: a copy of TEXT under the targets a toolkit offers it with (which
# the keepers need to keep it), and of the picture PNG; its owner ends once it is emptied.
# Its window and what it was asked go to OFFER_LOG (the lane's offers log).
offer() {
  on "$1"
  "$TOOL" offer "${@:2}" >>"${OFFER_LOG:-$E2E_WORK/offers-$1.log}" 2>&1 &
  track $!
}

# A probe copy is emptied until a keeper puts it back: the keepers are watching. It is
# emptied only once a keeper has asked for its text (nobody else reads it yet), which on
# a loaded machine may take a while: emptied before, it would leave the keeper nothing
# to put back.
keepers_ready() {
  local log attempt
  on "$1"
  for attempt in $(seq 10); do
    log=$E2E_WORK/probe-$1-$attempt.log
    # A keeper that was not watching yet when this copy came never reads it: the next
    # probe, a new copy, is seen.
    OFFER_LOG=$log offer "$1" probe
    wait_until 5 grep -qE '^request (UTF8_STRING|COMPOUND_TEXT|TEXT|STRING|text/plain.*)$' "$log" || continue
    "$TOOL" empty
    wait_until 5 clipboard_has_data && return 0
  done
  fail "no keeper on the $1 display put a copy back: $(cat "$E2E_WORK/probe-$1"-*.log | tr '\n' ' ')"
}

emptied() { grep -c '^emptied$' "${WATCH_LOGS[$1]}" || true; }

# kept_emptied LANE FROM: how often, after line FROM of the lane's watch log, the clipboard
# was emptied while a keeper held it (an owner that is none of the test's offers).
kept_emptied() {
  local offers
  offers=" $(cat "$E2E_WORK/offers-$1.log" "$E2E_WORK/probe-$1"-*.log 2>/dev/null | sed -n 's/^window //p' | tr '\n' ' ') "
  awk -v from="$2" -v offers="$offers" '
    $1 == "owner" { owner = $2; next }
    $1 == "emptied" { if (NR > from && owner != "" && index(offers, " " owner " ") == 0) n++; owner = "" }
    END { print n + 0 }' "${WATCH_LOGS[$1]}"
}

text_is() {
  local file=${PROGRAM_DIRS[$1]}/screen.TXT
  if [[ -n "${EXPECTED[$1]}" ]]; then file_is "$file" "${EXPECTED[$1]}"; else [[ ! -s "$file" ]]; fi
}

for lane in "${LANES[@]}"; do
  if [[ $lane != alone ]]; then
    xvfb_start "$E2E_WORK/x-$lane" 1280x1024x24 || fail "no X server for $lane"
    track "$XVFB_PID"
  fi
  DISPLAYS[$lane]=$DISPLAY
  WATCH_LOGS[$lane]=$E2E_WORK/watch-$lane.log
  "$TOOL" watch >"${WATCH_LOGS[$lane]}" 2>&1 &
  track $!
  wait_until 10 grep -qx ready "${WATCH_LOGS[$lane]}" || fail "the $lane watcher did not start"
  case $lane in
    ours | together)
      "$TOOL" keeper >"$E2E_WORK/keeper-$lane.log" 2>&1 &
      track $!
      wait_until 10 grep -qx ready "$E2E_WORK/keeper-$lane.log" || fail "the $lane keeper did not start"
      ;;&
    clipman | together) keeper_start "$lane" xfce4-clipman ;;&
    diodon | together) keeper_start "$lane" diodon ;;
  esac
  EXPECTED[$lane]=""
done
for lane in "${LANES[@]}"; do
  [[ $lane == alone ]] && continue
  keepers_ready "$lane"
  # The probe a keeper holds is emptied unseen at start-up, put back, and then taken once.
  EXPECTED[$lane]=$'probe\r\n'
done
note "keepers watching on ${DISPLAYS[*]}"

for lane in "${LANES[@]}"; do
  on "$lane"
  make_program_dir
  start_program
  PROGRAM_DIRS[$lane]=$PROGRAM_DIR PROGRAM_PIDS[$lane]=$PROGRAM_PID WINDOWS[$lane]=$MAIN_WIN
  choose_option 2
done
for lane in "${LANES[@]}"; do
  MAIN_WIN=${WINDOWS[$lane]}
  on "$lane"
  wait_until 5 option_chosen 2 || fail "'Save to a file' was not chosen on the $lane display"
  wait_until 5 text_is "$lane" && continue
  # Keepers that copy each other's copies as they put them back can leave one holding a
  # copy it no longer has the data of (xfce4-clipman offers the targets and refuses each):
  # the program leaves such a copy, saying why, as it leaves any copy it cannot read.
  if [[ $lane == together && ! -s "${PROGRAM_DIRS[$lane]}/screen.TXT" ]] &&
    status_is 3 "Not captured: the clipboard's owner refused its text" 1; then
    note "together: the keeper left holding the probe refused its text"
    EXPECTED[$lane]=""
    continue
  fi
  fail "the $lane program did not take the probe once: $(show_bytes "${PROGRAM_DIRS[$lane]}/screen.TXT")" \
    "(Text3: $(status_box 3))"
done
sleep 1.5 # what the keepers put back after the probe settles
declare -A BEFORE BEFORE_LINES
for lane in "${LANES[@]}"; do
  BEFORE[$lane]=$(emptied "$lane")
  BEFORE_LINES[$lane]=$(wc -l <"${WATCH_LOGS[$lane]}")
done

# The run of copies, on every display at once: three texts, then a text with a picture.
COPIES=4
for n in 1 2 3 4; do
  for lane in "${LANES[@]}"; do
    if ((n < 4)); then
      offer "$lane" "copy $n beside $lane"
      EXPECTED[$lane]+="copy $n beside $lane"$'\r\n'
    else
      offer "$lane" "a picture beside $lane" "$PICTURE"
      EXPECTED[$lane]+="a picture beside $lane"$'\r\n'
    fi
  done
  for lane in "${LANES[@]}"; do
    wait_until 5 text_is "$lane" ||
      fail "copy $n beside $lane was not taken once: $(show_bytes "${PROGRAM_DIRS[$lane]}/screen.TXT")" \
        "(Text3: $(MAIN_WIN=${WINDOWS[$lane]} && on "$lane" && status_box 3))"
  done
  sleep 0.5
done
for lane in "${LANES[@]}"; do
  wait_until 5 same_pixels "$PICTURE" "${PROGRAM_DIRS[$lane]}/screen1.BMP" ||
    fail "the picture beside $lane was not saved as screen1.BMP: $(ls "${PROGRAM_DIRS[$lane]}")"
done
sleep 1.5 # the keepers put the last copy back

declare -A EMPTIED_BEFORE_QUIET
for lane in "${LANES[@]}"; do
  EMPTIED_BEFORE_QUIET[$lane]=$(emptied "$lane")
  wakeups_sample "${PROGRAM_PIDS[$lane]}" >"$E2E_WORK/wakeups-$lane.before"
done
note "a quiet ${QUIET} s on every display"
sleep "$QUIET"
declare -A WAKEUPS EMPTIED_QUIET
for lane in "${LANES[@]}"; do
  wakeups_sample "${PROGRAM_PIDS[$lane]}" >"$E2E_WORK/wakeups-$lane.after"
  WAKEUPS[$lane]=$(wakeups_since "$E2E_WORK/wakeups-$lane.before" "$E2E_WORK/wakeups-$lane.after")
  EMPTIED_QUIET[$lane]=$(($(emptied "$lane") - EMPTIED_BEFORE_QUIET[$lane]))
done

alone=${WAKEUPS[alone]}
for lane in "${LANES[@]}"; do
  on "$lane"
  emptyings=$((EMPTIED_BEFORE_QUIET[$lane] - BEFORE[$lane]))
  note "$lane: $emptyings emptyings for $COPIES copies, ${EMPTIED_QUIET[$lane]} in the quiet ${QUIET} s;" \
    "${WAKEUPS[$lane]} wake-ups of the program in it (alone: $alone)"
  ((emptyings <= COPIES)) || fail "beside $lane the clipboard was emptied $emptyings times for $COPIES copies"
  ((EMPTIED_QUIET[$lane] == 0)) || fail "beside $lane the clipboard was emptied ${EMPTIED_QUIET[$lane]} times while nothing was copied"
  # As alone, give or take one wake-up in five seconds.
  ((WAKEUPS[$lane] <= alone + QUIET / 5)) || fail "beside $lane the program woke ${WAKEUPS[$lane]} times in ${QUIET} s, alone $alone"
  text_is "$lane" || fail "beside $lane a copy was taken again: $(show_bytes "${PROGRAM_DIRS[$lane]}/screen.TXT")"
  [[ ! -e "${PROGRAM_DIRS[$lane]}/screen2.BMP" ]] || fail "beside $lane the picture put back was saved again"
  # What a keeper put back is left to it: never emptied, whichever copy it was (a keeper
  # that had not read the last copy yet puts back one before it).
  if [[ $lane == alone ]]; then
    clipboard_empty || fail "alone, the clipboard is not empty: $(clipboard_targets | tr '\n' ' ')"
  else
    kept=$(kept_emptied "$lane" "${BEFORE_LINES[$lane]}")
    ((kept == 0)) || fail "beside $lane a copy a keeper put back was emptied $kept times:" \
      "$(tail -n +"$((BEFORE_LINES[$lane] + 1))" "${WATCH_LOGS[$lane]}" | tr '\n' ' ')"
  fi
done
note "ok"
