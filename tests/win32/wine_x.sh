# Shell functions for running Windows programs under Wine in Xvfb, for the
# window's tests. Sourced; each sets the environment the next one uses.

# start_x WORK SIZE DPI: a fresh Xvfb on a free display; sets DISPLAY and xserver.
start_x() {
  Xvfb -displayfd 3 -noreset -nolisten tcp -screen 0 "$2x24" -dpi "$3" >"$1/xvfb.log" 2>&1 3>"$1/display" &
  xserver=$!
  for _ in $(seq 100); do [ -s "$1/display" ] && break; sleep 0.05; done
  [ -s "$1/display" ] || { echo "Xvfb did not start: $(cat "$1/xvfb.log")" >&2; return 1; }
  DISPLAY=":$(head -n 1 "$1/display")"
  export DISPLAY
}

# copy_prefix BASE COPY: a prefix of its own, made in a moment: its files are
# links to the build's, which Wine only reads, and its registry is a copy.
copy_prefix() {
  cp -al "$1" "$2"
  for hive in system.reg user.reg userdef.reg; do
    [ -f "$1/$hive" ] && cp --remove-destination "$1/$hive" "$2/$hive"
  done
  WINEPREFIX=$2 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  export WINEPREFIX WINEDEBUG WINEDLLOVERRIDES
  # Wine's own faces (Tahoma, and Marlett for the title bars' buttons) are
  # found through fontconfig, which Debian's Wine does not point at them.
  local fonts="$(dirname "$2")/fonts.conf"
  cat >"$fonts" <<'CONF'
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig>
  <include ignore_missing="no">/etc/fonts/fonts.conf</include>
  <dir>/usr/share/wine/fonts</dir>
</fontconfig>
CONF
  FONTCONFIG_FILE=$fonts
  export FONTCONFIG_FILE
}

# provide_face NAME: a face by that name, drawn by the Japanese proportional
# Gothic face installed here, as if the face were installed.
provide_face() {
  LC_ALL=C.UTF-8 wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "$1" /d IPAPGothic /f >/dev/null
}

# set_dpi DPI: the screen's pixels per inch, as Wine's LogPixels.
set_dpi() {
  wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f >/dev/null
}
