#!/usr/bin/env bash
# The main window under real window managers, each on an X server of its own: centred by
# its outer size, frame included; its hints offer no minimise, maximise or close; yet
# "Activate" minimises it, and the recovery from a capture failure brings it back.
source "$(dirname "$0")/lib.sh"
require_tools openbox mutter
e2e_begin "$@"

# Whether the window manager takes the hints' functions as the buttons it draws and the
# actions it allows (mutter), or draws its buttons whatever the hints say (openbox).
declare -A HONOURS_FUNCTIONS=([openbox]=no [mutter]=yes)
# Motif functions and decorations.
FUNC_ALL=1 FUNC_MINIMIZE=8 FUNC_MAXIMIZE=16 FUNC_CLOSE=32
DECOR_ALL=1 DECOR_BORDER=2 DECOR_TITLE=8

main_window_under() {
  local wm=$1
  note "--- under $wm"
  start_window_manager "$wm"
  make_program_dir
  # The text file's folder is missing: a capture fails and the recovery restores the window.
  printf '%s\r\n%s\r\n' "$PROGRAM_DIR/screen" "$PROGRAM_DIR/missing/screen.TXT" >"$PROGRAM_DIR/xcapt32.ini"
  start_program
  wait_until 5 frame_extents "$MAIN_WIN" || fail "$wm put no frame around the main window"
  window_geometry "$MAIN_WIN"
  note "main window ${WW}x${WH} at $WX,$WY in a frame of $FL,$FR,$FT,$FB (left, right, top, bottom)"
  ((WW == 145 && WH > 215 + 10 && WH < 215 + 80)) || fail "under $wm the window is ${WW}x$WH"
  ((FT > FB)) || fail "$wm's frame has no title bar: $FL,$FR,$FT,$FB"

  # Centred by its outer size on the 1280 x 1024 screen, to the pixel.
  local left=$((WX - FL)) top=$((WY - FT)) width=$((WW + FL + FR)) height=$((WH + FT + FB))
  local dx=$((2 * left - (1280 - width))) dy=$((2 * top - (1024 - height)))
  ((dx >= -1 && dx <= 1 && dy >= -1 && dy <= 1)) ||
    fail "under $wm the frame ${width}x$height at $left,$top is not centred (off by $dx, $dy half pixels)"
  screenshot_framed "$MAIN_WIN" "main_window_$wm"

  # A title and a border; no minimise, maximise or close function, no control menu.
  motif_hints "$MAIN_WIN" || fail "the main window has no Motif hints"
  ((MOTIF_FUNCTIONS & FUNC_ALL)) && fail "the hints allow every function: $MOTIF_FUNCTIONS"
  ((MOTIF_FUNCTIONS & (FUNC_MINIMIZE | FUNC_MAXIMIZE | FUNC_CLOSE))) &&
    fail "the hints allow minimise, maximise or close: functions $MOTIF_FUNCTIONS"
  ((MOTIF_FLAGS & 2 && MOTIF_DECORATIONS == (DECOR_BORDER | DECOR_TITLE))) ||
    fail "the hints do not ask for a title and border only: flags $MOTIF_FLAGS, decorations $MOTIF_DECORATIONS"
  local offered
  offered=$(allowed_actions "$MAIN_WIN")
  if [[ ${HONOURS_FUNCTIONS[$wm]} == yes ]] && grep -qxE 'MINIMIZE|MAXIMIZE_(HORZ|VERT)|CLOSE' <<<"$offered"; then
    fail "$wm offers the user actions the window has no box for: $(tr '\n' ' ' <<<"$offered")"
  fi

  # "Activate" minimises it.
  click_control startfrm ready "$MAIN_WIN"
  wait_until 5 state_is "$MAIN_WIN" Iconic || fail "Activate did not minimise the window under $wm"
  wait_until 5 wm_hidden "$MAIN_WIN" || fail "$wm does not hide the minimised window"
  # The minimise function was allowed for that one request only.
  motif_hints "$MAIN_WIN" && ((MOTIF_FUNCTIONS & FUNC_MINIMIZE)) && fail "the hints still allow minimising"
  if [[ ${HONOURS_FUNCTIONS[$wm]} == yes ]]; then
    wait_until 5 eval '! allowed_actions "$MAIN_WIN" | grep -qx MINIMIZE' ||
      fail "$wm still offers minimising after Activate"
  fi

  # Capturing goes on while minimised; its failure's recovery restores the window.
  clip_set "while minimised under $wm"
  wait_window "Capsmith & NT" 10 >/dev/null || fail "no failure message under $wm"
  wait_until 5 state_is "$MAIN_WIN" Normal || fail "the recovery did not restore the window under $wm"
  wait_until 5 eval '! wm_hidden "$MAIN_WIN"' || fail "$wm still hides the restored window"
  kill "$PROGRAM_PID"
  wait "$PROGRAM_PID" 2>/dev/null || true
}

main_window_under openbox
start_xvfb
main_window_under mutter
note "ok"
