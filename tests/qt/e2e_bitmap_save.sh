#!/usr/bin/env bash
# "Save to a file": every picture another program copies becomes the next file of the
# series screen1.BMP, screen2.BMP, ... beside the program, pixel for pixel and at the
# depth it came in, the clipboard is emptied, and the main window keeps the picture as
# its background. A file of the number that is already
# there (more than 1 byte) is offered for overwriting in a question: Yes replaces it, No
# moves on to the next number (asking again if that is there too), Cancel or Esc ends the
# program writing nothing; a file of 0 or 1 byte is overwritten without a question.
source "$(dirname "$0")/lib.sh"
e2e_begin "$@"

QUESTION_TITLE="Capsmith and NT"

# BMP header fields: the depth (biBitCount); and whether the file starts "BM", bfSize is
# its length and biWidth x |biHeight| the size ImageMagick reads.
bmp_bits() { od -A n -t u2 -j 28 -N 2 "$1" | tr -d ' '; }
bmp_sizes_agree() {
  local size declared width height
  size=$(stat -c %s "$1")
  [[ "$(head -c 2 "$1")" == BM ]] || return 1
  declared=$(od -A n -t u4 -j 2 -N 4 "$1" | tr -d ' ')
  width=$(od -A n -t d4 -j 18 -N 4 "$1" | tr -d ' ')
  height=$(od -A n -t d4 -j 22 -N 4 "$1" | tr -d ' ')
  ((declared == size)) && [[ "$(identify -format '%wx%h\n' "$1" | head -n1)" == "${width}x${height#-}" ]]
}


# The question of the save stage: a box other than the main window, titled AppTitle.
wait_question() { wait_window "$QUESTION_TITLE" 10 "$MAIN_WIN"; }
no_question() { [[ -z "$(windows_named "$QUESTION_TITLE" | grep -vx "$MAIN_WIN")" ]]; }

# capture_into FILE TARGET NUMBER: copies FILE and waits for screenNUMBER.BMP to hold its
# picture, with the clipboard emptied afterwards.
capture_into() {
  local source=$1 target=$2 out=$PROGRAM_DIR/screen$3.BMP
  clip_set_file "$source" "$target"
  wait_until 20 same_pixels "$source" "$out" ||
    fail "$(basename "$source") ($target) did not become $(basename "$out"): $(listing)"
  wait_clip_taken 5 || fail "$(basename "$source") was left on the clipboard"
  wait_until 5 clipboard_empty || fail "the clipboard still offers: $(clipboard_targets)"
}

W=$E2E_WORK
# Four colours in four quadrants and one odd pixel in two corners: rows the wrong way
# up, columns mirrored or colour channels swapped all show.
convert -size 40x30 xc:red -fill '#00ff00' -draw 'rectangle 20,0 39,14' -fill blue \
  -draw 'rectangle 0,15 19,29' -fill yellow -draw 'rectangle 20,15 39,29' -fill white \
  -draw 'point 0,0' -fill black -draw 'point 39,29' PNG24:"$W/quadrants.png"
convert -size 33x17 gradient:'#ff00ff-#00ffff' -fill '#804020' -draw 'rectangle 2,3 6,12' PNG24:"$W/odd.png"
# A screen's worth, larger than one X request can carry (it goes in increments).
convert -size 1600x1200 -seed 3 plasma:fractal PNG24:"$W/large.png"
# BMPs offered as image/bmp keep their depth: 1, 4, 8 and 24 bits.
convert -size 35x9 xc:black -fill white -draw 'rectangle 3,2 20,6' -type Bilevel BMP3:"$W/depth1.bmp"
convert -size 31x13 xc:'#102030' -fill '#ff8000' -draw 'rectangle 1,1 9,9' -fill '#00a0ff' \
  -draw 'rectangle 12,2 20,11' -fill '#400040' -draw 'rectangle 22,0 28,5' -type Palette BMP3:"$W/depth4.bmp"
convert -size 64x20 xc: -sparse-color bilinear '0,0 red 63,0 lime 0,19 blue 63,19 yellow' \
  -colors 200 -type Palette BMP3:"$W/depth8.bmp"
convert -size 37x23 gradient:'#ff0000-#0000ff' -type TrueColor BMP3:"$W/depth24.bmp"
for f in depth1:1 depth4:4 depth8:8 depth24:24; do
  [[ "$(bmp_bits "$W/${f%%:*}.bmp")" == "${f#*:}" ]] || fail "ImageMagick did not make a ${f#*:}-bit fixture"
done

# --- A run without files of the series: numbered from 1, one file per capture.
make_program_dir
start_program
choose_option 2
wait_until 5 option_chosen 2 || fail "clicking \"Save to a file\" did not choose it"
number=0
declare -A sums
for row in quadrants.png:image/png:32 odd.png:image/png:32 large.png:image/png:32 \
  depth1.bmp:image/bmp:1 depth4.bmp:image/bmp:4 depth8.bmp:image/bmp:8 depth24.bmp:image/bmp:24; do
  IFS=: read -r name target bits <<<"$row"
  number=$((number + 1))
  capture_into "$W/$name" "$target" "$number"
  out=$PROGRAM_DIR/screen$number.BMP
  [[ "$(bmp_bits "$out")" == "$bits" ]] || fail "screen$number.BMP from $name has $(bmp_bits "$out") bits, not $bits"
  bmp_sizes_agree "$out" || fail "the headers of screen$number.BMP do not match the file: $(od -A d -t x1 -N 54 "$out")"
  sums[$number]=$(md5sum <"$out")
  # Earlier files of the series are left as they are.
  for ((i = 1; i < number; i++)); do
    [[ "$(md5sum <"$PROGRAM_DIR/screen$i.BMP")" == "${sums[$i]}" ]] || fail "screen$i.BMP changed at capture $number"
  done
  note "$name ($target) -> screen$number.BMP, $bits bits"
done
# The picture last taken is the main window's background, seen in the seams between its
# controls: red after a red picture, then green (and no red) after a green one.
convert -size 300x300 xc:red PNG24:"$W/red.png"
convert -size 300x300 xc:lime PNG24:"$W/green.png"
seams_show() { fraction_above "$(colour_fraction "$MAIN_WIN" "$1")" 0.004; }
capture_into "$W/red.png" image/png 8
wait_until 5 seams_show red || fail "the main window does not show the red picture between its controls"
capture_into "$W/green.png" image/png 9
wait_until 5 seams_show lime || fail "the main window does not show the green picture between its controls"
! seams_show red || fail "the main window still shows the red picture"
expected="screen1.BMP screen2.BMP screen3.BMP screen4.BMP screen5.BMP screen6.BMP screen7.BMP screen8.BMP screen9.BMP xcapt32 xcapt32.ini "
[[ "$(listing)" == "$expected" ]] || fail "the program directory holds: $(listing)"
program_running || fail "the program ended"
keys_to "$MAIN_WIN" alt+x
wait_program_exit 5 || fail "E&xit did not end the program"

# --- Existing files: asked about 1 (Yes), 2 and 3 (No, No), not asked about 5 (1 byte)
# and 6 (empty). Each file's old content is text, so a replaced one shows.
make_program_dir
for n in 1 2 3; do printf 'old file %s' "$n" >"$PROGRAM_DIR/screen$n.BMP"; done
printf 'x' >"$PROGRAM_DIR/screen5.BMP"
: >"$PROGRAM_DIR/screen6.BMP"
start_program
choose_option 2
wait_until 5 option_chosen 2 || fail "clicking \"Save to a file\" did not choose it"

clip_set_file "$W/quadrants.png" image/png
question=$(wait_question) || fail "no question titled '$QUESTION_TITLE' about the existing screen1.BMP"
sleep 0.3  # painted before the picture is taken
screenshot "$question" overwrite_question
file_is "$PROGRAM_DIR/screen1.BMP" 'old file 1' || fail "screen1.BMP was written before the answer"
keys_to "$question" y
wait_until 5 window_gone "$question" || fail "the question did not close on Yes"
wait_until 10 same_pixels "$W/quadrants.png" "$PROGRAM_DIR/screen1.BMP" || fail "Yes did not replace screen1.BMP"
wait_clip_taken 5 || fail "the picture was left on the clipboard after Yes"
wait_until 5 clipboard_empty || fail "the clipboard still offers: $(clipboard_targets)"
no_question || fail "a second question came after Yes"
file_is "$PROGRAM_DIR/screen2.BMP" 'old file 2' || fail "screen2.BMP changed after Yes on screen1.BMP"

# The next capture is number 2: asked, No; then 3: asked again, No; 4 is free.
clip_set_file "$W/odd.png" image/png
question=$(wait_question) || fail "no question about the existing screen2.BMP"
keys_to "$question" n
wait_until 5 window_gone "$question" || fail "the question about screen2.BMP did not close on No"
second=$(wait_question) || fail "No on screen2.BMP did not ask about the existing screen3.BMP"
keys_to "$second" n
wait_until 5 window_gone "$second" || fail "the question about screen3.BMP did not close on No"
wait_until 10 same_pixels "$W/odd.png" "$PROGRAM_DIR/screen4.BMP" || fail "after No, No the picture is not screen4.BMP: $(listing)"
no_question || fail "a question came about the free screen4.BMP"
file_is "$PROGRAM_DIR/screen2.BMP" 'old file 2' || fail "No changed screen2.BMP"
file_is "$PROGRAM_DIR/screen3.BMP" 'old file 3' || fail "No changed screen3.BMP"
wait_clip_taken 5 || fail "the picture was left on the clipboard after No, No"

# Number 5 holds 1 byte and number 6 none: both count as absent.
capture_into "$W/depth24.bmp" image/bmp 5
no_question || fail "a question came about the 1-byte screen5.BMP"
capture_into "$W/depth8.bmp" image/bmp 6
no_question || fail "a question came about the empty screen6.BMP"
expected="screen1.BMP screen2.BMP screen3.BMP screen4.BMP screen5.BMP screen6.BMP xcapt32 xcapt32.ini "
[[ "$(listing)" == "$expected" ]] || fail "the program directory holds: $(listing)"
program_running || fail "the program ended"
keys_to "$MAIN_WIN" alt+x
wait_program_exit 5 || fail "E&xit did not end the program"

# --- Cancel, by its button and by Esc: the program ends at once and writes nothing.
# Tab Tab space: the focus goes from the default button Yes over No to Cancel.
for answer in "Tab Tab space" Escape; do
  make_program_dir
  printf 'old file 1' >"$PROGRAM_DIR/screen1.BMP"
  start_program
  choose_option 2
  wait_until 5 option_chosen 2 || fail "clicking \"Save to a file\" did not choose it"
  before=$(listing)
  clip_set_file "$W/quadrants.png" image/png
  question=$(wait_question) || fail "no question about the existing screen1.BMP ($answer run)"
  keys_to "$question" $answer
  wait_program_exit 5 || fail "the program did not end on $answer in the question"
  note "$answer: the program ended with code $EXIT_CODE"
  file_is "$PROGRAM_DIR/screen1.BMP" 'old file 1' || fail "$answer changed screen1.BMP"
  [[ "$(listing)" == "$before" ]] || fail "$answer left files: $(listing) (before: $before)"
done
note "ok"
