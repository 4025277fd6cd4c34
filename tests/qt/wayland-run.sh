#!/usr/bin/env bash
# Runs a test program of the Wayland clipboard on a compositor of its own: sway, headless,
# in a mount and network namespace of the test's own, the program as the compositor's
# unprivileged user (tests/qt/wayland_lib.sh), with our own data-control owner at hand
# (CAPSMITH_WL_OWNER):
#   wayland-run.sh TEST_PROGRAM [gtest options]
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/wayland_lib.sh"
wayland_begin "$0" "$@"
sway_start
program=$(user_tool "$(basename "$XCAPT32")")
owner=$(user_tool capsmith_wl_clip_owner)
status=0
as_user CAPSMITH_WL_OWNER="$owner" "$program" "${@:2}" || status=$?
exit "$status"
