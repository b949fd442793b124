#!/bin/bash
# The real SDL front end under a virtual X server without a window manager: the window opens
# at the mode switch with every source row the same whole number of lines, shows the show's
# frames, takes the host's keys (screenshot, video capture, pause, fullscreen), keeps the
# picture whole through a fullscreen switch the missing window manager never carries out,
# draws without keeping Mesa's rasteriser, says one line where a library would say many, and
# an Esc or a SIGTERM ends the show with the end screen.
# Every step waits for what it can see (a window, a notice, a file, a picture), so the test
# holds on a loaded machine; WAIT_SECONDS bounds each wait.
# Usage: window_test.sh BIN_DIR DATA_DIR
set -euo pipefail
bin=$1 data=$2
# In a sanitizer build, leak checking stays with the other tests: the system's desktop
# libraries, loaded and unloaded by SDL, keep memory that no longer has a name.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
export LC_ALL=C.UTF-8  # the end screen as a UTF-8 terminal shows it
work=$(mktemp -d)
demo_pid=
xvfb_pid=
trap '[ -z "$xvfb_pid" ] || kill $xvfb_pid 2>/dev/null || true; [ -z "$demo_pid" ] || kill $demo_pid 2>/dev/null || true; rm -rf "$work"' EXIT

fail() { echo "$1"; [ ! -f "$work/err" ] || cat "$work/err"; exit 1; }
. "$(dirname "$0")/x_server.sh"
start_x_server 1024x768x24

noticed() { grep -q "$1" "$work/err"; }
find_window() { find_window_of $demo_pid '^ZEPHOR'; }
shoot() { import -window "$window" "$1" 2>/dev/null; }
colours() { convert "$1" -format '%k' info:; }
# The window shows a picture, not a black or blank area.
shows_picture() { shoot "$work/probe.png" && [ "$(colours "$work/probe.png")" -gt 8 ]; }
same_picture() { [ "$(compare -metric AE "$1" "$2" null: 2>&1 || true)" = 0 ]; }
# The window shows the picture FILE, pixel for pixel.
shows() { shoot "$work/probe.png" && same_picture "$1" "$work/probe.png"; }
# The window shows something other than the picture FILE.
moved_from() { shoot "$work/probe.png" && ! same_picture "$1" "$work/probe.png"; }

# Every source row is the same whole number of window lines: the picture changes only on
# the boundaries of those rows.
check_rows() {
  convert "$1" -depth 8 "rgb:$work/shot.rgb"
  python3 - "$work/shot.rgb" $(convert "$1" -format '%w %h' info:) <<'PY'
import sys
data, w, h = open(sys.argv[1], 'rb').read(), int(sys.argv[2]), int(sys.argv[3])
n = h // 200
rows = [data[y * w * 3:(y + 1) * w * 3] for y in range(h)]
changes = [y for y in range(1, h) if rows[y] != rows[y - 1]]
print(f"window {w}x{h}: {n} lines per row, {len(changes)} row changes")
sys.exit(1 if h % 200 or not changes or any(y % n for y in changes) else 0)
PY
}

# Starts the show in $work (captures land in $work/capture), waits for its window and for a
# picture in it. SDL's disk driver stands in for a sound device: what the device would play
# lands in a file. Extra words are the host's options.
start_show() {
  local name=$1; shift
  : >"$work/err"
  SDL_AUDIODRIVER=${AUDIO_DRIVER:-disk} SDL_DISKAUDIOFILE="$work/sound-$name.raw" \
    "$bin/demo-sb" --data "$data" --time 12:00:00 --capture-dir "$work/capture" "$@" -card1 >"$work/out" 2>"$work/err" &
  demo_pid=$!
  wait_for "the window" find_window
  xdotool windowactivate --sync "$window" 2>/dev/null || true
  wait_for "the title picture in the window" shows_picture
}

key() { xdotool key --window "$window" "$@" 2>/dev/null || xdotool key "$@"; }

# Waits for the show to end by itself after an Esc or a signal; checks the exit and the end screen.
expect_end() {
  ended() { ! kill -0 $demo_pid 2>/dev/null; }
  wait_for "the end of the show after $1" ended
  wait $demo_pid && code=0 || code=$?
  demo_pid=
  echo "ended after $1 with code $code"
  [ "$code" = 0 ] || fail "exit code $code"
  tail -1 "$work/out" | grep -q '└' || { cat "$work/out"; fail "no end screen"; }
}

cd "$work"
start_show esc
shoot "$work/shot.png"
echo "window shows $(colours "$work/shot.png") colours"
check_rows "$work/shot.png" || fail "rows are not whole lines"
# The picture is drawn in software here (Xvfb's only OpenGL is Mesa's rasteriser), and
# nothing of that rasteriser stays in the process after the choice.
threads=$(ls /proc/$demo_pid/task | wc -l)
rasteriser=$(cat /proc/$demo_pid/task/*/comm | grep -c llvmpipe || true)
echo "window process: $threads threads, $rasteriser of Mesa's rasteriser"
[ "$rasteriser" = 0 ] || fail "Mesa's rasteriser threads stayed in the process"
! grep -q -e swrast_dri -e libLLVM "/proc/$demo_pid/maps" || fail "Mesa's rasteriser stayed loaded"

key ctrl+F5
have_screenshot() { compgen -G 'capture/*.png' >/dev/null; }
wait_for "the screenshot" have_screenshot
started=$(date +%s.%N)
key ctrl+F7
wait_for "the video capture to start" noticed "video capture .* started"
# The title says that a capture runs.
title_is() { [ "$(xdotool getwindowname "$window")" = "$1" ]; }
wait_for "the title to say REC" title_is "ZEPHOR (REC)"
# The notice shows at the foot of the window's picture (white on a black band), and never in
# the capture: the video's first picture has no such band.
has_band() {  # FILE: the foot of the picture is the notice's band
  convert "$1" -depth 8 "rgb:$work/band.rgb"
  python3 - "$work/band.rgb" $(convert "$1" -format '%w %h' info:) <<'PY'
import sys
data, w, h = open(sys.argv[1], 'rb').read(), int(sys.argv[2]), int(sys.argv[3])
band = data[(h - h * 8 // 200) * w * 3:]
px = [band[i:i + 3] for i in range(0, len(band), 3)]
black = sum(p == b'\0\0\0' for p in px) / len(px)
white = sum(p == b'\xff\xff\xff' for p in px)
sys.exit(0 if black > 0.6 and white > 0 else 1)
PY
}
notice_in_window() { shoot "$work/notice.png" && has_band "$work/notice.png"; }
wait_for "the notice in the window" notice_in_window
video_grew() { v=(capture/*.mp4); [ -f "${v[0]}" ] && [ "$(stat -c %s "${v[0]}")" -gt 20000 ]; }
wait_for "frames in the video" video_grew
key ctrl+F7
wait_for "the video capture to end" noticed "video capture .* ended"
wait_for "the title to be plain again" title_is "ZEPHOR"
wall=$(awk -v a="$started" -v b="$(date +%s.%N)" 'BEGIN{print b - a}')
key Escape
expect_end Esc
shots=(capture/*.png) videos=(capture/*.mp4)
ffmpeg -v error -nostdin -y -i "${videos[0]}" -frames:v 1 "$work/first.png"
! has_band "$work/first.png" || fail "the notice was recorded into the video"
echo "screenshot ${shots[0]}: $(convert "${shots[0]}" -format '%wx%h' info:)"
shot_w=$(convert "${shots[0]}" -format '%w' info:) shot_h=$(convert "${shots[0]}" -format '%h' info:)
[ $((shot_w * 3)) = $((shot_h * 4)) ] || fail "the screenshot is not 4:3"
duration=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "${videos[0]}")
echo "video ${videos[0]}: $duration s, recorded over $wall s"
# The recording holds the show between the two key presses: some of it, never more.
awk "BEGIN{exit !($duration > 0.1 && $duration < $wall + 0.5)}" || fail "the video is not the time between the keys"

# The music reached the device from the mode switch on without a gap: no run of silence
# longer than a millisecond once it has begun.
python3 - "$work/sound-esc.raw" <<'PY'
import array, sys
a = array.array('h', open(sys.argv[1], 'rb').read())
frames = len(a) // 2
start = next(i for i in range(frames) if a[2 * i] or a[2 * i + 1])
run, gaps = 0, 0
for i in range(start, frames - 4800):  # the last 0.1 s is the shutdown
    if a[2 * i] == 0 and a[2 * i + 1] == 0:
        run += 1
    else:
        gaps += run > 48
        run = 0
print(f"sound: {frames / 48000:.1f} s played, music from {start / 48000:.2f} s, {gaps} gaps")
sys.exit(1 if gaps or frames - start < 48000 else 0)
PY

# Pause stops the clock (the fading picture holds still) and the sound (the device plays
# silence); Pause again goes on. While paused, fullscreen on (Alt+Enter) and off (F11) keep
# the picture whole and in its place: with no window manager the window keeps its size.
# SIGTERM then ends the show as Esc does.
start_show pause
key Pause
paused_title() { [ "$(xdotool getwindowname "$window")" = "ZEPHOR (paused)" ]; }
wait_for "the title to say paused" paused_title
wait_for "the notice of the pause" noticed "paused"
shoot "$work/paused-1.png"
bytes_before=$(stat -c %s "$work/sound-pause.raw")
half_a_second_played() { [ $(($(stat -c %s "$work/sound-pause.raw") - bytes_before)) -ge 96000 ]; }
wait_for "the device to play on while paused" half_a_second_played
bytes_after=$(stat -c %s "$work/sound-pause.raw")
shoot "$work/paused-2.png"
same_picture "$work/paused-1.png" "$work/paused-2.png" || fail "the picture moved while paused"
# Alt+F5 saves the window's picture exactly as the screen shows it.
key alt+F5
wait_for "the picture as shown" noticed "screenshot as shown"
as_shown=$(sed -n 's/.*screenshot as shown //p' "$work/err" | tail -1)
same_picture "$work/paused-1.png" "$as_shown" || fail "Alt+F5 did not save the window's picture as shown"
echo "Alt+F5: $as_shown, $(convert "$as_shown" -format '%wx%h' info:), the window's picture"
python3 - "$work/sound-pause.raw" "$bytes_before" "$bytes_after" <<'PY'
import sys
data = open(sys.argv[1], 'rb').read()[int(sys.argv[2]):int(sys.argv[3])]
print(f"while paused the device played {len(data) // 4} frames, {sum(1 for b in data if b)} bytes not silent")
sys.exit(1 if any(data) else 0)
PY
geometry=$(xwininfo -id "$window" | awk '/Absolute upper-left X/{x=$4}/Absolute upper-left Y/{y=$4}/Width/{w=$2}/Height/{h=$2}END{print w "x" h "+" x "+" y}')
# What the screen shows where the window is, from the X server's root window.
screen_shows_window() { import -window root "$work/root.png" 2>/dev/null &&
  convert "$work/root.png" -crop "$geometry" +repage "$work/area.png" && same_picture "$work/paused-1.png" "$work/area.png"; }
key alt+Return
wait_for "the fullscreen notice" noticed "fullscreen (Alt+Enter or F11 again for a window)"
wait_for "the whole picture in place after Alt+Enter" screen_shows_window
key F11
wait_for "the window notice" noticed "in a window"
wait_for "the whole picture in place after fullscreen and back" screen_shows_window
echo "fullscreen and back: the picture whole in the ${geometry} window"
key Pause
wait_for "the notice of the end of the pause" noticed "running"
wait_for "the show to go on after the second Pause" moved_from "$work/paused-2.png"
key ctrl+F8
wait_for "the title to say muted" title_is "ZEPHOR (muted)"
kill -TERM $demo_pid
expect_end SIGTERM

# Quiet output: without a sound device or a display, one line of the host's own says so;
# the libraries' messages (ALSA's, libwayland's) stay off the terminal. --fullscreen at the
# start keeps the picture whole too.
AUDIO_DRIVER=alsa AUDIODEV=zephor-no-such-device start_show silent --fullscreen
shoot "$work/fullscreen.png"
check_rows "$work/fullscreen.png" || fail "rows are not whole lines after --fullscreen"
key Escape
expect_end Esc
printf '%s\n' "demo-sb: fullscreen (Alt+Enter or F11 again for a window)" \
  "demo-sb: no sound device: the show plays silent" >"$work/expected"
diff "$work/expected" "$work/err" || fail "the silent run said more than its two lines"
env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_RUNTIME_DIR "$bin/demo-sb" --data "$data" -card1 >/dev/null 2>"$work/err" &&
  fail "a show without a display did not fail"
[ "$(wc -l <"$work/err")" = 1 ] && grep -q "^demo-sb: no display" "$work/err" ||
  fail "without a display the run said more than one line"
echo "window test passed"
