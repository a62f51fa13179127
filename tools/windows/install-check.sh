#!/bin/bash
# Checks the installer as a user meets it, under Wine in a Wine prefix of its own, made afresh:
# a silent install puts the program, its translations, the Start-menu entry and the
# Add/Remove Programs entry in place; the installed program answers --version and starts on
# the real windows platform (on an X server of its own) up to its window; the silent uninstall
# takes all of it away again. Fails, saying what is wrong, when any of that does not hold.
#
# usage: tools/windows/install-check.sh SETUP_EXE WORK_DIR
#   WORK_DIR  gets the Wine prefix (wine-install, removed first) and install-check.png, the
#             screen with the started program
set -euo pipefail

(($# == 2)) || { echo "usage: $0 SETUP_EXE WORK_DIR" >&2; exit 2; }
setup=$(realpath "$1")
mkdir -p "$2"
work=$(cd "$2" && pwd)

export WINEPREFIX=$work/wine-install WINEARCH=win64 WINEDEBUG=-all
# No Wine Mono or Gecko offers; no menu entries of the installed program on this machine's
# own desktop (winemenubuilder writes them for each Start-menu shortcut).
export WINEDLLOVERRIDES="mscoree=;mshtml=;winemenubuilder.exe=d"
# A Chinese system, code page 936: the shortcut's name is Chinese.
export LC_ALL=zh_CN.UTF-8 LANG=zh_CN.UTF-8

log() { printf '[%s] install check: %s\n' "$(date +%H:%M:%S)" "$*" >&2; }
fail() {
    log "FAILED: $*"
    exit 1
}

wineserver -k 2>/dev/null || true
rm -rf "$WINEPREFIX"
log "a fresh Wine prefix"
wineboot --init >/dev/null 2>&1
wineserver -w

dir="$WINEPREFIX/drive_c/Program Files/KORVANE"
shortcut="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/KORVANE PASCAL语言编辑器.lnk"
key='[Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\KORVANE]'

log "silent install"
wine "$setup" /S || fail "the installer ended with status $?"
wineserver -w
for f in korvane.exe Qt6Core.dll platforms/qwindows.dll \
    translations/qtbase_zh_CN.qm uninstall.exe; do
    [[ -f $dir/$f ]] || fail "not installed: C:\\Program Files\\KORVANE\\${f//\//\\}"
done
[[ -f $shortcut ]] || fail "no Start-menu entry: ${shortcut#"$WINEPREFIX/drive_c/"}"
grep -qF "$key" "$WINEPREFIX/system.reg" || fail "no Add/Remove Programs entry $key"

exe='C:\Program Files\KORVANE\korvane.exe'
version=$(wine "$exe" --version 2>/dev/null | tr -d '\r') || fail "korvane.exe --version ended with status $?"
# Printed in the ANSI code page (a redirected output is no console): only the ASCII is compared.
number=$(head -n1 <<<"$version" | LC_ALL=C sed -n 's/^KORVANE PASCAL.* \([0-9]*\.[0-9]*\.[0-9]*\)$/\1/p')
[[ -n $number ]] || fail "korvane.exe --version printed: $version"
log "installed: version $number"
# The next start gets a server that knows the X display.
wineserver -w

# The program on the windows platform of an X server of its own, until its window is shown.
log "starting the installed program"
export shot=$work/install-check.png exe
rm -f "$shot"
xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
    wine "$exe" &
    program=$!
    disown # its end by wineserver -k is no news
    for ((i = 0; i < 120; i++)); do
        kill -0 $program 2>/dev/null || { echo "the program ended at start" >&2; exit 1; }
        if xdotool search --onlyvisible --name "KORVANE PASCAL" >/dev/null 2>&1; then
            sleep 2 # its first paint
            import -window root "$shot"
            wineserver -k
            exit 0
        fi
        sleep 0.5
    done
    echo "no window of the program within 60 s" >&2
    wineserver -k
    exit 1
' || fail "the installed program did not start"
wineserver -w
# A painted window has many colours; a black screen or an empty frame has a few.
colours=$(convert "$shot" -format %k info:)
((colours > 64)) || fail "the screen with the program has only $colours colours: $shot"
log "the program started; its screen: $shot"

log "silent uninstall"
wine "$dir/uninstall.exe" /S || fail "the uninstaller ended with status $?"
# The silent uninstaller returns at once and goes on in a copy of itself.
wineserver -w
[[ ! -e $dir ]] || fail "left after uninstalling: $(cd "$dir" && find . | head -n 5 | tr '\n' ' ')"
[[ ! -e $shortcut ]] || fail "the Start-menu entry is left after uninstalling"
! grep -qF "$key" "$WINEPREFIX/system.reg" || fail "the Add/Remove Programs entry is left after uninstalling"
log "passed"
