#!/usr/bin/env bash
# The Windows program end to end under Wine, on a virtual display of its own: deliveries,
# the settings file, registration with the shell's link handler, the chooser and the alert
# driven by keys, printing to a console, and the hostile inputs that apply there. One
# wineserver and one scratch prefix serve the whole suite.
#
# Usage: wine_test.sh PROGRAM.exe OBJDUMP [SETUP.exe]. Exits 77 (skipped) when the program,
# Wine or the display tools are missing, unless DTH_REQUIRE_WINDOWS=1 makes that a failure.
# Without the installer its part is skipped.
set -uo pipefail
exe=${1:?program}
objdump=${2:-x86_64-w64-mingw32-objdump}
setup=${3:-}
# The version --version prints: the project's, as the program was built with it.
version=$(sed -n 's/^project([^ ]* VERSION \([0-9.]*\).*/\1/p' "$(dirname "$0")/../../CMakeLists.txt")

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
check "stripped" bash -c '! "$1" -f "$2" | grep -q HAS_SYMS' _ "$objdump" "$exe"
# Resource types: 3 and 14 the icon, 16 the version information, 24 the manifest.
for type in 3 14 16 24; do
  check "resource type $type inside" grep -qE "^[0-9a-f]{3}   Entry: ID: 0x$(printf '%06x' "$type")," "$scratch/headers"
done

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
# The prefix links Documents and the like to the Unix home: a scratch one, not the runner's.
mkdir -p "$scratch/home"
export HOME="$scratch/home"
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
gone() { [ -z "$(window "$1")" ]; }
dismiss() {  # dismiss TITLE: Return into the window until it is gone (Wine may drop a key)
  local i id
  wait_for 60 bash -c '[ -n "$(xdotool search --name "^$1\$" 2>/dev/null)" ]' _ "$1" || return 1
  for i in 1 2 3 4 5; do
    sleep 1
    id=$(window "$1")
    [ -n "$id" ] || return 0
    timeout 30 xdotool key --window "$id" Return 2>/dev/null
    wait_for 5 gone "$1" && return 0
  done
  return 1
}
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
check "--version" test "$out" = "Dovrik Tessark Helper $version" -a "$rc" = 0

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
printf 'PK\003\004 a beatmap\nPK\005\006\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0' >"$scratch/Über map.lumamap"
(timeout 120 wine "$program" --ask "Z:${scratch//\//\\}\\Über map.lumamap" </dev/null >"$scratch/out" 2>"$scratch/err"; echo $? >"$scratch/rc") &
bg=$!
# The remembered .minecraft comes first; the CurseForge instance is the second entry. The
# safe name keeps ASCII letters only, so "Über map" arrives as "ber map".
# Its title names what is coming, the package's name without the extension (the patterns
# leave the letters outside ASCII to ".", whatever the locale).
press ".*ber map .* Dovrik Tessark Helper" Down Return || fail "the chooser did not appear"
wait "$bg"
check "chooser: the second entry receives the package" test -f "$pack/music_battle_tracks/tessark_inbox/ber map.lumamap" -a "$(cat "$scratch/rc")" = 0
check "the copy is the package" cmp -s "$scratch/Über map.lumamap" "$pack/music_battle_tracks/tessark_inbox/ber map.lumamap"
check "settings now remember the CurseForge instance" grep -qF 'Sky Pack' "$settings"

# Escape cancels: nothing written, exit status 0, nothing said.
before=$(find "$mc" "$pack" -type f | sort | md5sum)
(timeout 120 wine "$program" --ask lumatune://install/43 </dev/null >"$scratch/out" 2>"$scratch/err"; echo $? >"$scratch/rc") &
bg=$!
press "Beatmap 43 .* Dovrik Tessark Helper" Escape || fail "the chooser did not appear for cancelling"
wait "$bg"
check "chooser: Escape cancels silently" test "$(cat "$scratch/rc")" = 0 -a ! -s "$scratch/err"
check "chooser: cancelling writes nothing" test "$(find "$mc" "$pack" -type f | sort | md5sum)" = "$before"

# Without a console an error shows in the alert; Return dismisses it.
(timeout 120 wine "$program" --no-console lumatune://install/0 </dev/null >"$scratch/out" 2>"$scratch/err"; echo $? >"$scratch/rc") &
bg=$!
press "This is not a beatmap link .* Dovrik Tessark Helper" Return || fail "the alert did not appear"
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
export_hkcu() { timeout 60 wine reg export HKCU "$scratch_c\\$1" /y </dev/null >/dev/null 2>&1; }
# Wine keeps state of its own under HKCU\Software\Wine (the mouse's settings appear there
# once a window has had input): left out of the comparison.
without_wine() {
  iconv -f UTF-16 -t UTF-8 "$scratch/$1" |
    awk '/^\[/ { skip = index($0, "[HKEY_CURRENT_USER\\Software\\Wine") == 1 } !skip'
}
same_hkcu() {  # same_hkcu A B: the two exports are equal; else their difference on stderr
  diff <(without_wine "$1") <(without_wine "$2") >&2
}
check "reg: lumatune open command" bash -c 'grep -qF -- "\"$2\" --from-desktop \"%1\"" <<<"$1"' _ \
  "$(query 'HKCU\Software\Classes\lumatune\shell\open\command')" "$program_c"
check "reg: URL Protocol" bash -c 'timeout 60 wine reg query "HKCU\Software\Classes\lumatune" /v "URL Protocol" </dev/null | grep -q "URL Protocol"'
check "reg: .lumamap names the type" bash -c 'grep -q "Dovrik.TessarkHelper.lumamap" <<<"$1"' _ "$(query 'HKCU\Software\Classes\.lumamap')"
check "reg: the type's open command" bash -c 'grep -qF -- "--from-desktop" <<<"$1"' _ \
  "$(query 'HKCU\Software\Classes\Dovrik.TessarkHelper.lumamap\shell\open\command')"
# Wine 8 does not merge HKCU\Software\Classes into HKEY_CLASSES_ROOT as Windows does, so
# its shell would not see a registration for one user; the test copies the scheme's keys
# into the machine's classes, and the shell then runs the command --register wrote.
check "reg: the icon of links and packages is the program's" bash -c 'grep -qF "\"$2\",0" <<<"$1"' _ \
  "$(query 'HKCU\Software\Classes\Dovrik.TessarkHelper.lumamap\DefaultIcon')" "$program_c"
check "reg: listed in Default Apps" bash -c 'timeout 60 wine reg query "HKCU\Software\RegisteredApplications" /v "Dovrik Tessark Helper" </dev/null | grep -qF "Software\Dovrik\TessarkHelper\Capabilities"'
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

# Links that would add options once split are one target: "not a lumatune link", shown in
# the alert, and nothing written, remembered or registered.
evil="$profile/Evil"
game "$evil"
settings_before=$(md5sum <"$settings")
export_hkcu before.reg
for link in 'lumatune://install/55" --instance "C:\users\'"$user"'\Evil' \
            'lumatune://install/56" --unregister --quiet "--ask'; do
  timeout 120 wine start "$link" </dev/null >/dev/null 2>&1
  check "injected options: the alert for $link" dismiss "This is not a beatmap link .* Dovrik Tessark Helper"
done
export_hkcu after.reg
check "injected options: nothing written into Evil" test ! -e "$evil/music_battle_tracks"
check "injected options: the settings unchanged" test "$(md5sum <"$settings")" = "$settings_before"
check "injected options: the registration unchanged" same_hkcu before.reg after.reg

# Double-clicked, with nothing to open and no terminal: the chooser of the game that links go
# to. Escape changes nothing; an answer is saved as the remembered game. (start /wait would
# hand it start's console, as a terminal would.)
settings_before=$(md5sum <"$settings")
timeout 120 wine start /unix "$program" </dev/null >/dev/null 2>&1
check "double-clicked: the chooser appears, Escape cancels" press "Dovrik Tessark Helper" Escape
check "double-clicked: cancelling closes it" wait_for 30 gone "Dovrik Tessark Helper"
check "double-clicked: cancelling changes no settings" test "$(md5sum <"$settings")" = "$settings_before"
timeout 120 wine start /unix "$program" </dev/null >/dev/null 2>&1
check "double-clicked: the chooser appears again" press "Dovrik Tessark Helper" Down Return
check "double-clicked: the answer is saved" wait_for 30 bash -c '[ "$(md5sum <"$1")" != "$2" ]' _ "$settings" "$settings_before"
wait_for 30 bash -c '! pgrep -f "dovrik-tessark-helper.exe" >/dev/null'

# A machine-wide handler: it wins once this user's registration is gone.
timeout 60 wine reg add 'HKLM\Software\Classes\lumatune\shell\open\command' /ve /d '"C:\other\x.exe" "%1"' /f </dev/null >/dev/null 2>&1
run --unregister
check "--unregister" test "$rc" = 0 -a "$out" = "Removed the .lumamap and lumatune:// registrations."
check "unregister: this user's keys are gone" bash -c '! timeout 60 wine reg query "HKCU\Software\Classes\lumatune" </dev/null >/dev/null 2>&1 && ! timeout 60 wine reg query "HKCU\Software\Classes\.lumamap" </dev/null >/dev/null 2>&1 && ! timeout 60 wine reg query "HKCU\Software\Classes\Dovrik.TessarkHelper.lumamap" </dev/null >/dev/null 2>&1'
run --status
check "--status: the machine-wide handler is named" grep -qF 'lumatune:// links open with: "C:\other\x.exe" "%1", registered for the whole machine' <<<"$out" ||
  printf '%s\n' "$out" >&2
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
expect_console "console: --version prints, started by start /wait" 1 "Dovrik Tessark Helper $version" 0
expect_console "console: --help prints" 2 "  --quiet            say nothing on success (the default when there is no terminal)" 0
check "console: --help offers no option of another system" bash -c '! grep -q -- "--no-console" <<<"$1"' _ "$console"
expect_console "console: an error prints" 3 'Dovrik Tessark Helper: unknown option "--bogus" (try --help)' 2
expect_console "console: success lines print, in UTF-8" 4 \
  "Open Lumatune in Minecraft (Alt+B) — the map appears within a few seconds." 0
check "console: the request was written" \
  test -f "$inbox/44.lumamap-request"
expect_console "console: --version prints, run by cmd directly" 5 "Dovrik Tessark Helper $version" 0
[ "$failures" = "$failed_before" ] || printf 'the console showed:\n%s\n' "$console" >&2

# A user named José: the environment and the working folder are read in UTF-16, not in the
# ANSI code page. Variables are set through cmd, which passes them on as UTF-16 too.
jose_c='C:\users\José'
jose="$WINEPREFIX/drive_c/users/José"
game "$jose/AppData/Roaming/.minecraft"
run_cmd() {  # run_cmd CMD-LINE: the line through cmd /c, output as run's
  timeout 120 wine cmd /c "$1" </dev/null >"$scratch/out" 2>"$scratch/err"
  rc=$?
  out=$(tr -d '\r' <"$scratch/out")
  err=$(tr -d '\r' <"$scratch/err")
}
as_jose="set APPDATA=$jose_c\AppData\Roaming&& set USERPROFILE=$jose_c&& $program_c"
run_cmd "$as_jose lumatune://install/61"
check "José: discovery finds %APPDATA%\.minecraft" test -f "$jose/AppData/Roaming/.minecraft/music_battle_tracks/tessark_inbox/61.lumamap-request" -a "$rc" = 0
check "José: the settings go to his %APPDATA%" test -f "$jose/AppData/Roaming/Dovrik/tessark-helper.json"
run_cmd "$as_jose --status"
check "José: --status shows his folder as it is" grep -qxF "config: $jose_c\AppData\Roaming\Dovrik\tessark-helper.json" <<<"$out"
run_cmd "cd /d $jose_c\AppData\Roaming&& $program_c --instance .minecraft lumatune://install/62"
check "José: a relative --instance from his folder" test -f "$jose/AppData/Roaming/.minecraft/music_battle_tracks/tessark_inbox/62.lumamap-request" -a "$rc" = 0
# Without the variables, the known folders say where things are.
run_cmd "set APPDATA=&& set USERPROFILE=&& $program_c --status"
check "known folders: the settings in Roaming AppData without APPDATA" grep -qxF "config: $home_c\AppData\Roaming\Dovrik\tessark-helper.json" <<<"$out"
check "known folders: .minecraft found without APPDATA" grep -qF "$home_c\AppData\Roaming\.minecraft" <<<"$out"
# Documents moved into OneDrive: CurseForge's instances follow it.
shell_folders='HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\User Shell Folders'
cloud="$profile/OneDrive/Documents/curseforge/minecraft/Instances/Cloud Pack"
game "$cloud"
timeout 60 wine reg add "$shell_folders" /v Personal /t REG_EXPAND_SZ /d '%USERPROFILE%\OneDrive\Documents' /f </dev/null >/dev/null 2>&1
run --status
check "redirected Documents: its CurseForge instance is found" grep -qF "$home_c\OneDrive\Documents\curseforge\minecraft\Instances\Cloud Pack" <<<"$out"
timeout 60 wine reg add "$shell_folders" /v Personal /t REG_EXPAND_SZ /d '%USERPROFILE%\Documents' /f </dev/null >/dev/null 2>&1

# Device names: a package named so is read through the path form that reaches the file and
# lands under a name that is no device.
for name in con LPT1; do
  printf 'PK\003\004 device\nPK\005\006\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0' >"$scratch/$name.lumamap"
  run --instance "${home_c}\\AppData\\Roaming\\.minecraft" "$scratch_c\\$name.lumamap"
  check "device name $name: delivered as ${name}_.lumamap" cmp -s "$scratch/$name.lumamap" "$inbox/${name}_.lumamap"
done

# Registration gives back what it found: HKEY_CURRENT_USER exported before --register and
# after --unregister is the same, for a second download registered from its own path and
# for the program registered over another program's handlers.
second="$scratch/dovrik-tessark-helper (1).exe"
cp "$program" "$second"
export_hkcu before.reg
timeout 120 wine "$second" --register </dev/null >/dev/null 2>&1
check "registry: a second download registers with its own path" bash -c 'grep -qF "(1).exe\" --from-desktop" <<<"$1"' _ \
  "$(timeout 60 wine reg query 'HKCU\Software\Classes\lumatune\shell\open\command' /ve </dev/null 2>/dev/null)"
timeout 120 wine "$second" --unregister </dev/null >/dev/null 2>&1
export_hkcu after.reg
check "registry: the second download's --unregister leaves HKCU as it was" same_hkcu before.reg after.reg
{
  printf 'Windows Registry Editor Version 5.00\r\n\r\n'
  printf '[HKEY_CURRENT_USER\\Software\\Classes\\lumatune]\r\n@="URL:Other"\r\n"URL Protocol"=""\r\n\r\n'
  printf '[HKEY_CURRENT_USER\\Software\\Classes\\lumatune\\DefaultIcon]\r\n@="C:\\\\other\\\\other.exe,0"\r\n\r\n'
  printf '[HKEY_CURRENT_USER\\Software\\Classes\\lumatune\\shell\\open\\command]\r\n@="\\"C:\\\\other\\\\other.exe\\" \\"%%1\\""\r\n\r\n'
  printf '[HKEY_CURRENT_USER\\Software\\Classes\\.lumamap]\r\n@="Other.lumamap"\r\n\r\n'
  printf '[HKEY_CURRENT_USER\\Software\\Classes\\.lumamap\\OpenWithProgids]\r\n"Other.lumamap"=hex(0):\r\n'
} >"$scratch/other.reg"
timeout 60 wine regedit /s "$scratch_c\\other.reg" </dev/null >/dev/null 2>&1
export_hkcu before.reg
check "registry: another program's handlers are there first" grep -q 'Other.lumamap' <(iconv -f UTF-16 -t UTF-8 "$scratch/before.reg")
run --register
check "registry: --register over them names this program" bash -c 'grep -qF -- "--from-desktop \"%1\"" <<<"$1"' _ \
  "$(timeout 60 wine reg query 'HKCU\Software\Classes\lumatune\shell\open\command' /ve </dev/null 2>/dev/null)"
run --register
run --unregister
export_hkcu after.reg
check "registry: --register twice, --unregister gives the other program's handlers back" \
  same_hkcu before.reg after.reg

# Two copies over the other program's handlers: the copy that registers second keeps what the
# first recorded, and --unregister from either copy, in either order, gives the other
# program's handlers back and leaves nothing of either copy. The moved copy shares the
# program's Applications entry; the second download has one of its own.
moved="$scratch/moved/dovrik-tessark-helper.exe"
mkdir -p "$scratch/moved"
cp "$program" "$moved"
as_copy() {  # as_copy PROGRAM ARGS...: rc as run's
  timeout 120 wine "$@" </dev/null >/dev/null 2>&1
  rc=$?
}
record() {
  timeout 60 wine reg query 'HKCU\Software\Dovrik\TessarkHelper\Registration\Replaced' </dev/null 2>/dev/null | tr -d '\r'
}
for copies in "moved:program" "second:second"; do
  other=${copies%%:*} first=${copies##*:}  # the other copy, and the one that unregisters first
  other_path=${!other}
  if [ "$first" = program ]; then last_path=$other_path; else last_path=$program; fi
  as_copy "$program" --register
  as_copy "$other_path" --register
  check "two copies ($other): the second --register keeps the other program's handlers in the record" \
    bash -c 'grep -qF "C:\other\other.exe" <<<"$1" && ! grep -qF -- "--from-desktop" <<<"$1" && [ "$2" = 0 ]' _ "$(record)" "$rc"
  check "two copies ($other): the second copy holds the registration" bash -c 'grep -qF "\"$2\" --from-desktop" <<<"$1"' _ \
    "$(query 'HKCU\Software\Classes\lumatune\shell\open\command')" "Z:${other_path//\//\\}"
  as_copy "${!first}" --unregister
  export_hkcu after.reg
  check "two copies ($other): --unregister from the $first copy gives the other program's handlers back, nothing of either copy stays" \
    same_hkcu before.reg after.reg
  check "two copies ($other): status 0" test "$rc" = 0
  as_copy "$last_path" --unregister
  export_hkcu after.reg
  check "two copies ($other): --unregister from the other copy then changes nothing" same_hkcu before.reg after.reg
  check "two copies ($other): status 0 again" test "$rc" = 0
done
timeout 60 wine reg delete 'HKCU\Software\Classes\lumatune' /f </dev/null >/dev/null 2>&1
timeout 60 wine reg delete 'HKCU\Software\Classes\.lumamap' /f </dev/null >/dev/null 2>&1

# The installer, silently, as a CI runs it: the program in this user's programs folder,
# registered by its own --register, an Uninstall entry; a link through the shell delivers;
# the silent uninstall leaves HKEY_CURRENT_USER and the programs folder as they were.
if [ -n "$setup" ] && [ -f "$setup" ]; then
  programs="$WINEPREFIX/drive_c/users/$user/AppData/Local/Programs"
  installed="$programs/Dovrik Tessark Helper"
  installed_c="$home_c\\AppData\\Local\\Programs\\Dovrik Tessark Helper"
  programs_before=$(ls -d "$programs" 2>/dev/null)
  cp "$setup" "$scratch/"
  export_hkcu before.reg
  timeout 300 wine "$scratch/$(basename "$setup")" /S </dev/null >/dev/null 2>&1
  check "installer: exit status 0" test $? = 0
  check "installer: the program and the uninstaller in %LOCALAPPDATA%\\Programs" \
    test -f "$installed/dovrik-tessark-helper.exe" -a -f "$installed/uninstall.exe"
  check "installer: the licence and the notices beside the program" \
    test -f "$installed/LICENSE.txt" -a -f "$installed/THIRD-PARTY-NOTICES.txt"
  start_menu="$roaming/Microsoft/Windows/Start Menu/Programs"
  check "installer: the Start-menu entry that chooses the game" \
    test -f "$start_menu/Lumatune beatmaps - choose the game.lnk"
  entry=$(timeout 60 wine reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Dovrik.TessarkHelper' </dev/null 2>/dev/null | tr -d '\r')
  for value in DisplayName DisplayVersion Publisher DisplayIcon UninstallString QuietUninstallString \
               InstallLocation EstimatedSize NoModify NoRepair; do
    check "installer: the Uninstall entry has $value" grep -qE "^ +$value +REG_" <<<"$entry"
  done
  check "installer: the quiet uninstall command" \
    grep -qF "QuietUninstallString    REG_SZ    \"$installed_c\\uninstall.exe\" /S" <<<"$entry"
  installed_command=$(query 'HKCU\Software\Classes\lumatune\shell\open\command' | sed -n 's/.*REG_SZ *//p')
  check "installer: registered by the installed program" \
    test "$installed_command" = "\"$installed_c\\dovrik-tessark-helper.exe\" --from-desktop \"%1\""
  timeout 60 wine reg add 'HKLM\Software\Classes\lumatune\shell\open\command' /ve /d "$installed_command" /f </dev/null >/dev/null 2>&1
  run --instance "${home_c}\\AppData\\Roaming\\.minecraft" lumatune://install/1  # the instance to remember
  timeout 120 wine start lumatune://install/4343 </dev/null >/dev/null 2>&1
  check "installer: a link through the shell delivers" wait_for 60 test -f "$inbox/4343.lumamap-request"
  # The program started by the link may still be showing its notification: a running
  # program's file cannot be removed.
  wait_for 60 bash -c '! pgrep -f "Tessark Helper.dovrik-tessark-helper.exe" >/dev/null'
  timeout 120 wine "$installed/uninstall.exe" /S </dev/null >/dev/null 2>&1
  # The uninstaller goes on from a copy of itself in the temporary folder.
  check "uninstaller: the program's folder is gone" wait_for 120 test ! -e "$installed"
  [ -e "$installed" ] && { ls -la "$installed"; ps -eo pid,etimes,args | grep -iE '\.exe|Un_' | grep -v grep; } >&2
  [ -n "$programs_before" ] || check "uninstaller: the programs folder it made is gone" wait_for 30 test ! -e "$programs"
  sleep 1
  export_hkcu after.reg
  check "uninstaller: HKEY_CURRENT_USER as before the install" same_hkcu before.reg after.reg
  check "uninstaller: the Start-menu entry is gone" \
    test ! -e "$start_menu/Lumatune beatmaps - choose the game.lnk"
  check "uninstaller: the settings stay" test -f "$settings"

  # Settings ticked (/SETTINGS when silent): the program's own files in the settings folder
  # go, then the folder once empty; a file of anyone else's keeps it.
  settings_dir=$(dirname "$settings")
  uninstall_settings() {  # install, then remove with the settings; the folder holds the leftovers
    timeout 300 wine "$scratch/$(basename "$setup")" /S </dev/null >/dev/null 2>&1
    : >"$settings_dir/tessark-helper.pending-20261218T044300Z-0123456789abcdef.json"
    : >"$settings_dir/.dovrik-helper-0123456789abcdef.tmp"
    timeout 120 wine "$installed/uninstall.exe" /S /SETTINGS </dev/null >/dev/null 2>&1
    wait_for 120 test ! -e "$installed"
  }
  # The uninstaller's copy goes on after the program's folder is gone: the checks wait for it.
  only_notes() { [ "$(ls -A "$settings_dir")" = notes.txt ]; }
  : >"$settings_dir/notes.txt"
  uninstall_settings
  check "uninstaller, Settings: the settings, the pending records and the leftovers go" \
    wait_for 60 only_notes
  only_notes || ls -A "$settings_dir" >&2
  rm "$settings_dir/notes.txt"
  uninstall_settings
  check "uninstaller, Settings: the emptied settings folder goes" wait_for 60 test ! -e "$settings_dir"
  [ -e "$settings_dir" ] && ls -A "$settings_dir" >&2
  check "uninstaller, Settings: Roaming AppData stays" test -d "$roaming/.minecraft"
elif [ "${DTH_REQUIRE_WINDOWS:-0}" = 1 ]; then
  fail "no installer ${setup:-given} (cmake --build --preset windows --target windows-installer)"
else
  echo "skipped: the installer (no ${setup:-installer given})"
fi

ended=$(date +%s%N)
echo "wine suite: $(((ended - started) / 1000000)) ms, of which the prefix set-up $(((booted - started) / 1000000)) ms"
[ "$failures" = 0 ] || { echo "$failures check(s) failed" >&2; exit 1; }
