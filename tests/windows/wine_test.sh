#!/usr/bin/env bash
# The Windows program end to end under Wine, on a virtual display of its own: deliveries,
# the settings file, registration with the shell's link handler, the chooser and the alert
# driven by keys, printing to a console, and the hostile inputs that apply there. One
# wineserver and one scratch prefix serve the whole suite.
#
# Usage: wine_test.sh PROGRAM.exe OBJDUMP. Exits 77 (skipped) when the program, Wine or the
# display tools are missing, unless DTH_REQUIRE_WINDOWS=1 makes that a failure.
set -uo pipefail
exe=${1:?program}
objdump=${2:-x86_64-w64-mingw32-objdump}

skip() {
  if [ "${DTH_REQUIRE_WINDOWS:-0}" = 1 ]; then
    echo "FAIL: $* (DTH_REQUIRE_WINDOWS=1)" >&2
    exit 1
  fi
  echo "skipped: $*"
  exit 77
}
[ -f "$exe" ] || skip "no $exe (cmake --preset windows && cmake --build --preset windows)"
for tool in wine wineserver wineboot Xvfb xdotool timeout script "$objdump"; do
  command -v "$tool" >/dev/null || skip "$tool is not installed"
done

started=$(date +%s%N)
scratch=$(mktemp -d)
xvfb_pid=
cleanup() {
  wineserver -k >/dev/null 2>&1
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$scratch"
}
trap cleanup EXIT

failures=0
pass() { echo "ok: $1"; }
fail() { echo "FAIL: $1" >&2; failures=$((failures + 1)); }
check() {  # check NAME COMMAND...
  local name=$1
  shift
  if "$@"; then pass "$name"; else fail "$name"; fi
}

# The program's file facts are checked on the binary itself.
"$objdump" -p "$exe" >"$scratch/headers"
check "a window-subsystem program (no console window of its own)" grep -q 'Subsystem.*(Windows GUI)' "$scratch/headers"
check "no runtime libraries beside it" bash -c '! grep -qiE "DLL Name: (libstdc|libgcc|libwinpthread)" "$1"' _ "$scratch/headers"

# Wine runs a copy: the checkout may sit in a folder that only its owner can enter.
program="$scratch/dovrik-tessark-helper.exe"
cp "$exe" "$program"
scratch_c="Z:${scratch//\//\\}"
program_c="$scratch_c\\dovrik-tessark-helper.exe"

# As root, Wine runs without the capabilities that pass over file permissions, so that a
# read-only folder refuses it as it refuses a user. Wine's server makes the file system
# calls, and every Wine process here, the server included, starts from these wrappers.
dropped=
if [ "$(id -u)" = 0 ]; then
  drop=(setpriv --inh-caps=-dac_override,-dac_read_search --bounding-set=-dac_override,-dac_read_search)
  if "${drop[@]}" true 2>/dev/null; then
    mkdir "$scratch/bin"
    for tool in wine wineserver wineboot; do
      printf '#!/bin/sh\nexec %s %q "$@"\n' "${drop[*]}" "$(command -v "$tool")" >"$scratch/bin/$tool"
      chmod +x "$scratch/bin/$tool"
    done
    export PATH="$scratch/bin:$PATH"
    dropped=1
  fi
fi

# A display of our own: Xvfb picks a free number and reports it on descriptor 5.
Xvfb -displayfd 5 -screen 0 1280x800x24 -nolisten tcp 5>"$scratch/display" >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$scratch/display" ] && break; sleep 0.1; done
[ -s "$scratch/display" ] || { echo "FAIL: Xvfb reported no display" >&2; exit 1; }
export DISPLAY=":$(head -1 "$scratch/display")"

# Wine reads the command line's bytes in the locale's character set.
export LC_ALL=C.UTF-8
export WINEPREFIX="$scratch/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64
mkdir -p "$WINEPREFIX"
# Wine's background processes keep whatever descriptors they inherit: none of the test
# runner's pipes may reach them, or it would wait for them forever.
wineserver -p >/dev/null 2>&1 </dev/null
timeout 300 wineboot -i >"$scratch/wineboot.log" 2>&1 </dev/null || { cat "$scratch/wineboot.log" >&2; exit 1; }
booted=$(date +%s%N)

user=$(id -un)
home_c="C:\\users\\$user"
roaming="$WINEPREFIX/drive_c/users/$user/AppData/Roaming"
profile="$WINEPREFIX/drive_c/users/$user"
[ -d "$roaming" ] || { echo "FAIL: no $roaming in the prefix" >&2; exit 1; }

# run [STDIN] ARGS...: the program through wine with standard input from the null device
# (a character device: a console), output in $out and $err (carriage returns dropped),
# status in $rc.
run() {
  timeout 120 wine "$program" "$@" </dev/null >"$scratch/out" 2>"$scratch/err"
  rc=$?
  out=$(tr -d '\r' <"$scratch/out")
  err=$(tr -d '\r' <"$scratch/err")
}
# The same with standard input from a pipe: no console.
run_piped() {
  : | timeout 120 wine "$program" "$@" >"$scratch/out" 2>"$scratch/err"
  rc=$?
  out=$(tr -d '\r' <"$scratch/out")
  err=$(tr -d '\r' <"$scratch/err")
}
game() { mkdir -p "$1/mods" && : >"$1/mods/luma_tune-1.0.jar"; }
wait_for() {  # wait_for SECONDS TEST...
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    [ "$SECONDS" -ge "$deadline" ] && return 1
    sleep 0.2
  done
}
window() { xdotool search --name "^$1\$" 2>/dev/null | head -1; }
press() {  # press TITLE KEY...: waits for the window, then types the keys into it
  local title=$1 id=
  shift
  wait_for 60 bash -c '[ -n "$(xdotool search --name "^$1\$" 2>/dev/null)" ]' _ "$title" || return 1
  id=$(window "$title")
  sleep 1  # the dialog sets its focus after it is mapped
  # There is no window manager to activate windows: the keys go to the window itself.
  timeout 30 xdotool key --window "$id" --delay 100 "$@" 2>/dev/null
}

# --version
run --version
check "--version" test "$out" = "Dovrik Tessark Helper 0.1.0" -a "$rc" = 0

# A set request into %APPDATA%\.minecraft, found by discovery; the settings in %APPDATA%.
mc="$roaming/.minecraft"
game "$mc"
run lumatune://install/42
inbox="$mc/music_battle_tracks/tessark_inbox"
check "set request delivered into %APPDATA%\\.minecraft" test -f "$inbox/42.lumamap-request" -a "$rc" = 0
check "the request names the set" grep -q '"setId":42,' "$inbox/42.lumamap-request"
check "success lines name the file with its Windows path" \
  grep -qF "Wrote $home_c\\AppData\\Roaming\\.minecraft\\music_battle_tracks\\tessark_inbox\\42.lumamap-request" <<<"$out"
check "the open-the-mod line in UTF-8" grep -qF "Open Lumatune in Minecraft (Alt+B) — the map" <<<"$out"
settings="$roaming/Dovrik/tessark-helper.json"
check "settings file in %APPDATA%\\Dovrik remembers the folder" \
  grep -qF '.minecraft"' "$settings"
check "no temporary file left" bash -c '! ls -A "$1" | grep -q "^\.dovrik-helper-"' _ "$inbox"

# A package into a CurseForge instance, picked in the chooser with the keys.
pack="$profile/curseforge/minecraft/Instances/Sky Pack"
game "$pack"
printf 'PK\003\004 a beatmap' >"$scratch/Über map.lumamap"
(timeout 120 wine "$program" --ask "Z:${scratch//\//\\}\\Über map.lumamap" </dev/null >"$scratch/out" 2>"$scratch/err"; echo $? >"$scratch/rc") &
bg=$!
# The remembered .minecraft comes first; the CurseForge instance is the second entry. The
# safe name keeps ASCII letters only, so "Über map" arrives as "ber map".
press "Dovrik Tessark Helper" Down Return || fail "the chooser did not appear"
wait "$bg"
check "chooser: the second entry receives the package" test -f "$pack/music_battle_tracks/tessark_inbox/ber map.lumamap" -a "$(cat "$scratch/rc")" = 0
check "the copy is the package" cmp -s "$scratch/Über map.lumamap" "$pack/music_battle_tracks/tessark_inbox/ber map.lumamap"
check "settings now remember the CurseForge instance" grep -qF 'Sky Pack' "$settings"

# Escape cancels: nothing written, exit status 0, nothing said.
before=$(find "$mc" "$pack" -type f | sort | md5sum)
(timeout 120 wine "$program" --ask lumatune://install/43 </dev/null >"$scratch/out" 2>"$scratch/err"; echo $? >"$scratch/rc") &
bg=$!
press "Dovrik Tessark Helper" Escape || fail "the chooser did not appear for cancelling"
wait "$bg"
check "chooser: Escape cancels silently" test "$(cat "$scratch/rc")" = 0 -a ! -s "$scratch/err"
check "chooser: cancelling writes nothing" test "$(find "$mc" "$pack" -type f | sort | md5sum)" = "$before"

# Without a console an error shows in the alert; Return dismisses it.
(timeout 120 wine "$program" --no-console lumatune://install/0 </dev/null >"$scratch/out" 2>"$scratch/err"; echo $? >"$scratch/rc") &
bg=$!
press "Dovrik Tessark Helper" Return || fail "the alert did not appear"
wait "$bg"
check "alert: the failure ends with status 1 after the alert" test "$(cat "$scratch/rc")" = 1
check "alert: the error line is written too" grep -q "^Dovrik Tessark Helper: " "$scratch/err"

# Hostile inputs.
taken="$mc/music_battle_tracks/tessark_inbox/77.lumamap-request"
mkdir -p "$taken"
run --instance "${home_c}\\AppData\\Roaming\\.minecraft" lumatune://install/77
check "a request name taken by a folder: status 1, the folder stays" test "$rc" = 1 -a -d "$taken"
printf 'not a zip at all' >"$scratch/plain.lumamap"
run --instance "${home_c}\\AppData\\Roaming\\.minecraft" "Z:${scratch//\//\\}\\plain.lumamap"
check "a package that is no zip is refused" grep -q "not a Lumatune beatmap package" <<<"$err"
check "a package that is no zip leaves no copy" test ! -e "$inbox/plain.lumamap" -a "$rc" = 1
if [ "$(id -u)" != 0 ] || [ -n "$dropped" ]; then
  ro="$profile/ro/.minecraft"
  game "$ro"
  mkdir -p "$ro/music_battle_tracks/tessark_inbox"
  chmod 555 "$ro/music_battle_tracks/tessark_inbox"
  run --instance "${home_c}\\ro\\.minecraft" lumatune://install/5
  check "a read-only inbox: the error names it" \
    grep -qF "${home_c}\\ro\\.minecraft\\music_battle_tracks\\tessark_inbox\\" <<<"$err"
  check "a read-only inbox: status 1, nothing written" test "$rc" = 1 -a -z "$(ls -A "$ro/music_battle_tracks/tessark_inbox")"
  chmod 755 "$ro/music_battle_tracks/tessark_inbox"
else
  echo "skipped: a read-only inbox (root, and setpriv could not drop the capabilities that pass over permissions)"
fi

# Registration for this user, read back by the registry tool and by --status.
run --register
check "--register" test "$rc" = 0 -a "$out" = "Registered .lumamap files and lumatune:// links for this user."
# Wine's reg now and then prints nothing for a key that is there: ask again before judging.
query() {
  local out i
  for i in 1 2 3; do
    out=$(timeout 60 wine reg query "$1" /ve </dev/null 2>/dev/null | tr -d '\r')
    [ -n "$out" ] && break
  done
  printf '%s\n' "$out"
}
check "reg: lumatune open command" bash -c 'grep -qF -- "--from-desktop \"%1\"" <<<"$1"' _ \
  "$(query 'HKCU\Software\Classes\lumatune\shell\open\command')"
check "reg: URL Protocol" bash -c 'timeout 60 wine reg query "HKCU\Software\Classes\lumatune" /v "URL Protocol" </dev/null | grep -q "URL Protocol"'
check "reg: .lumamap names the type" bash -c 'grep -q "Dovrik.TessarkHelper.lumamap" <<<"$1"' _ "$(query 'HKCU\Software\Classes\.lumamap')"
check "reg: the type's open command" bash -c 'grep -qF -- "--from-desktop \"%1\"" <<<"$1"' _ \
  "$(query 'HKCU\Software\Classes\Dovrik.TessarkHelper.lumamap\shell\open\command')"
# Wine 8 does not merge HKCU\Software\Classes into HKEY_CLASSES_ROOT as Windows does, so
# its shell would not see a registration for one user; the test copies the scheme's keys
# into the machine's classes, and the shell then runs the command --register wrote.
open_command=$(query 'HKCU\Software\Classes\lumatune\shell\open\command' | sed -n 's/.*REG_SZ *//p')
timeout 60 wine reg add 'HKLM\Software\Classes\lumatune' /v 'URL Protocol' /d '' /f </dev/null >/dev/null 2>&1
timeout 60 wine reg add 'HKLM\Software\Classes\lumatune\shell\open\command' /ve /d "$open_command" /f </dev/null >/dev/null 2>&1
run --status
check "--status: links open with this program, registered for this user" \
  grep -q "lumatune:// links open with: this program, registered for this user" <<<"$out"

# The shell's link handler starts the program; the remembered CurseForge instance gets it.
timeout 120 wine start lumatune://install/4242 </dev/null >/dev/null 2>&1
check "wine start lumatune://install/4242 delivers" \
  wait_for 60 test -f "$pack/music_battle_tracks/tessark_inbox/4242.lumamap-request"

# A machine-wide handler: it wins once this user's registration is gone.
timeout 60 wine reg add 'HKLM\Software\Classes\lumatune\shell\open\command' /ve /d '"C:\other\x.exe" "%1"' /f </dev/null >/dev/null 2>&1
run --unregister
check "--unregister" test "$rc" = 0 -a "$out" = "Removed the .lumamap and lumatune:// registrations."
check "unregister: this user's keys are gone" bash -c '! timeout 60 wine reg query "HKCU\Software\Classes\lumatune" </dev/null >/dev/null 2>&1 && ! timeout 60 wine reg query "HKCU\Software\Classes\.lumamap" </dev/null >/dev/null 2>&1 && ! timeout 60 wine reg query "HKCU\Software\Classes\Dovrik.TessarkHelper.lumamap" </dev/null >/dev/null 2>&1'
run --status
check "--status: the machine-wide handler is named" grep -qF 'lumatune:// links open with: "C:\other\x.exe" "%1", registered for the whole machine' <<<"$out"
check "--status: .lumamap files are not registered" grep -q '.lumamap files open with: nothing' <<<"$out"

# Printing to a console: cmd in a pseudo-terminal, which Wine makes a console. Started by
# "start /wait" the program has no standard handles and borrows start's console; run by cmd
# directly it is handed the console's handles.
{
  echo '@echo off'
  echo "start \"\" /wait \"$program_c\" --version"
  echo 'echo status=%errorlevel%'
  echo "start \"\" /wait \"$program_c\" --help"
  echo 'echo status=%errorlevel%'
  echo "start \"\" /wait \"$program_c\" --bogus"
  echo 'echo status=%errorlevel%'
  echo "start \"\" /wait \"$program_c\" --instance ${home_c}\\AppData\\Roaming\\.minecraft lumatune://install/44"
  echo 'echo status=%errorlevel%'
  echo "\"$program_c\" --version"
  echo 'echo status=%errorlevel%'
} >"$scratch/console.bat"
failed_before=$failures
timeout 120 script -qec "stty cols 200; wine cmd /c '$scratch_c\\console.bat'" /dev/null </dev/null >"$scratch/console.out" 2>&1
# The terminal's control sequences and carriage returns go; one line per output line stays.
console=$(sed 's/\x1b\[[0-9;?]*[A-Za-z]//g' "$scratch/console.out" | tr -d '\r')
# expect_console NAME K LINE STATUS: the K-th program's output holds LINE and it ended with
# STATUS. A program's output is what comes before the K-th "status=" line the batch echoes.
expect_console() {
  local block
  block=$(awk -v k="$2" '/^status=/ { if (++n == k) { print "exit:" substr($0, 8); exit } next } n == k - 1' <<<"$console")
  check "$1" bash -c 'grep -qxF -- "$2" <<<"$1" && grep -qx "exit:$3" <<<"$1"' _ "$block" "$3" "$4"
}
expect_console "console: --version prints, started by start /wait" 1 "Dovrik Tessark Helper 0.1.0" 0
expect_console "console: --help prints" 2 "  --from-desktop <link or file>" 0
check "console: --help offers no option of another system" bash -c '! grep -q -- "--no-console" <<<"$1"' _ "$console"
expect_console "console: an error prints" 3 'Dovrik Tessark Helper: unknown option "--bogus" (try --help)' 2
expect_console "console: success lines print, in UTF-8" 4 \
  "Open Lumatune in Minecraft (Alt+B) — the map appears within a few seconds." 0
check "console: the request was written" \
  test -f "$inbox/44.lumamap-request"
expect_console "console: --version prints, run by cmd directly" 5 "Dovrik Tessark Helper 0.1.0" 0
[ "$failures" = "$failed_before" ] || printf 'the console showed:\n%s\n' "$console" >&2

ended=$(date +%s%N)
echo "wine suite: $(((ended - started) / 1000000)) ms, of which the prefix set-up $(((booted - started) / 1000000)) ms"
[ "$failures" = 0 ] || { echo "$failures check(s) failed" >&2; exit 1; }
