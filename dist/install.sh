#!/bin/sh
# Installs Dovrik Tessark Helper from the folder this script is in, or removes it again.
#
#   ./install.sh [--prefix DIR] [--no-register]   install into DIR (default ~/.local), then
#                                                 make the desktop open lumatune:// links and
#                                                 .lumamap files with it, for you
#   ./install.sh --uninstall [--prefix DIR]       undo the registration, remove every file
#                                                 the install added
#
# What was installed is listed in DIR/share/dovrik-tessark-helper/installed; a copy of this
# script lies beside it, so the extracted folder may be deleted.
set -eu

name=dovrik-tessark-helper
here=$(CDPATH='' cd -- "$(dirname -- "$0")" && pwd)
prefix=${HOME:?HOME is not set}/.local
register=yes
action=install
while [ $# -gt 0 ]; do
  case $1 in
    --prefix) [ $# -ge 2 ] || { echo "install.sh: --prefix needs a folder" >&2; exit 2; }
              prefix=$2; shift ;;
    --prefix=*) prefix=${1#--prefix=} ;;
    --no-register) register=no ;;
    --uninstall) action=uninstall ;;
    -h|--help) sed -n '2,11p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "install.sh: unknown option $1 (see --help)" >&2; exit 2 ;;
  esac
  shift
done
case $prefix in
  /*) ;;
  *) prefix=$(pwd)/$prefix ;;
esac
state=$prefix/share/$name
manifest=$state/installed

# The prefix whose share folder is the user's own data folder: there --register writes the
# desktop entry and the MIME package, as the desktop reads them for this user only.
user_data=${XDG_DATA_HOME:-$HOME/.local/share}
case $user_data in /*) ;; *) user_data=$HOME/.local/share ;; esac
per_user=no
[ "$prefix/share" = "$user_data" ] && per_user=yes

# A folder decides where the files land: it must be the installer's own or root's, and no one
# else may write it (others, or a group other than the installer's own).
me=$(id -u)
my_group=$(id -g)
check_dir() {
  info=$(stat -L -c '%u %g %a' -- "$1") || { echo "install.sh: cannot inspect $1" >&2; exit 1; }
  set -- "$1" $info
  if [ "$2" != "$me" ] && [ "$2" != 0 ]; then
    echo "install.sh: $1 belongs to another user (uid $2); not installing there" >&2
    exit 1
  fi
  others=$(( 0$4 & 02 )) group=$(( 0$4 & 020 ))
  if [ "$others" != 0 ] || { [ "$group" != 0 ] && [ "$3" != "$my_group" ]; }; then
    echo "install.sh: others can write $1; not installing there" >&2
    exit 1
  fi
}

# The prefix if it exists, else the folder that the install would create it in.
check_prefix() {
  d=$prefix
  while [ ! -e "$d" ] && [ ! -L "$d" ]; do d=$(dirname -- "$d"); done
  [ -d "$d" ] || { echo "install.sh: $d is not a folder" >&2; exit 1; }
  check_dir "$d"
}

# Every folder below the prefix that the install would write into, checked before anything
# is written.
check_tree() {
  (cd "$here" && find bin share -type f | sed 's|/[^/]*$||' | sort -u) | while IFS= read -r d; do
    case $d in share/applications|share/mime/packages) [ "$per_user" = yes ] && continue ;; esac
    while [ "$d" != . ]; do
      [ -d "$prefix/$d" ] && check_dir "$prefix/$d"
      d=$(dirname -- "$d")
    done
  done
  if [ -d "$state" ]; then check_dir "$state"; fi
}

refresh() {
  if [ -d "$prefix/share/mime/packages" ] && command -v update-mime-database >/dev/null; then
    update-mime-database "$prefix/share/mime" || true
  fi
  if [ -d "$prefix/share/applications" ] && command -v update-desktop-database >/dev/null; then
    update-desktop-database -q "$prefix/share/applications" || true
  fi
}

uninstall() {
  check_prefix
  [ -f "$manifest" ] || { echo "install.sh: nothing installed in $prefix ($manifest is missing)" >&2; exit 1; }
  records=$(cat -- "$manifest")
  if printf '%s\n' "$records" | grep -qx 'registered' && [ -x "$prefix/bin/$name" ]; then
    "$prefix/bin/$name" --unregister </dev/null || true
  fi
  # Files first, then the folders the install made, deepest first, where nothing else
  # has been put in them since.
  printf '%s\n' "$records" | sed -n 's/^file //p' | while IFS= read -r f; do
    rm -f -- "${prefix:?}/$f"
  done
  if printf '%s\n' "$records" | grep -qx 'system-entry'; then
    refresh
  fi
  # The caches that the refresh or the registration wrote into folders the install made
  # go with them.
  printf '%s\n' "$records" | sed -n 's/^dir //p' | sort -r | while IFS= read -r d; do
    case $d in
      share/mime) [ -n "$(ls -A "$prefix/$d/packages" 2>/dev/null)" ] || rm -rf -- "${prefix:?}/$d" ;;
      share/applications)
        # The cache indexes every entry here: it goes with the folder only when nothing
        # else is left, and is rebuilt otherwise.
        if [ -z "$(ls -A -- "$prefix/$d" 2>/dev/null | grep -vx mimeinfo.cache)" ]; then
          rm -f -- "$prefix/$d/mimeinfo.cache"
          rmdir -- "$prefix/$d" 2>/dev/null || true
        elif [ -f "$prefix/$d/mimeinfo.cache" ] && command -v update-desktop-database >/dev/null; then
          update-desktop-database -q "$prefix/$d" || true
        fi ;;
      .) rmdir -- "$prefix" 2>/dev/null || true ;;
      *) rmdir -- "$prefix/$d" 2>/dev/null || true ;;
    esac
  done
  printf '%s\n' "$records" | sed -n 's/^outside-dir //p' | while IFS= read -r d; do
    rmdir -- "$d" 2>/dev/null || true
  done
  echo "removed $name from $prefix"
}

# Makes a folder below the prefix, noting each one it creates; each that exists already
# must pass check_dir.
make_dir() {
  [ "$1" = . ] && return 0
  [ "$(dirname -- "$1")" = . ] || make_dir "$(dirname -- "$1")"
  if [ -d "$prefix/$1" ]; then
    check_dir "$prefix/$1"
    return 0
  fi
  mkdir -- "$prefix/$1"
  echo "dir $1" >>"$records"
}

# put SRC REL MODE: SRC to the prefix's REL, through a fresh temporary file beside it (made
# by mktemp, so no name can be planted for it) and a rename.
put() {
  src=$1 rel=$2 mode=$3
  make_dir "$(dirname -- "$rel")"
  tmp=$(mktemp -- "$prefix/$(dirname -- "$rel")/.$name-install.XXXXXXXX")
  cp -- "$src" "$tmp"
  chmod "$mode" "$tmp"
  mv -f -- "$tmp" "$prefix/$rel"
  echo "file $rel" >>"$records"
}

# The desktop entry's Exec value: the path alone when it needs no quoting, else quoted as
# the desktop entry rules say (a backslash before \ " ` $, then the value's own escapes,
# and % doubled).
exec_value() {
  case $1 in
    *[!A-Za-z0-9/._+,:@=-]*)
      printf '"%s"' "$(printf '%s' "$1" | sed -e 's/[\\"`$]/\\&/g' -e 's/\\/\\\\/g' -e 's/%/%%/g')" ;;
    *) printf '%s' "$1" ;;
  esac
}

install() {
  [ -x "$here/bin/$name" ] || { echo "install.sh: $here/bin/$name is missing" >&2; exit 1; }
  if [ -f "$manifest" ]; then
    echo "install.sh: $name is installed in $prefix already; replacing it"
    "$0" --uninstall --prefix "$prefix" >/dev/null
  fi
  records=$(mktemp)
  entry_file=$(mktemp)
  trap 'rm -f -- "$records" "$entry_file"' EXIT
  check_prefix
  if [ ! -d "$prefix" ]; then
    mkdir -p -- "$prefix"
    echo "dir ." >>"$records"
  fi
  check_dir "$prefix"
  check_tree
  make_dir "share/$name"
  (cd "$here" && find bin share -type f ! -path 'share/applications/*' ! -path 'share/mime/*' | sort) |
    while IFS= read -r rel; do
      mode=0644
      [ -x "$here/$rel" ] && mode=0755
      put "$here/$rel" "$rel" "$mode"
    done
  if [ "$per_user" = no ]; then
    # Every user of this prefix gets the entry and the type, as from a system package.
    exe=$prefix/bin/$name
    tryexec=$(printf '%s' "$exe" | sed 's/\\/\\\\/g')
    # The hidden handler and the menu's entry that chooses the game.
    for entry_name in "$name" "$name-choose"; do
      entry=$(sed -e "s|@DTH_TRYEXEC@|$(printf '%s' "$tryexec" | sed 's/[|&\\]/\\&/g')|" \
                  -e "s|@DTH_EXEC@|$(exec_value "$exe" | sed 's/[|&\\]/\\&/g')|" \
                  "$here/share/applications/$entry_name.desktop.in")
      printf '%s\n' "$entry" >"$entry_file"
      put "$entry_file" "share/applications/$entry_name.desktop" 0644
    done
    put "$here/share/mime/packages/$name.xml" "share/mime/packages/$name.xml" 0644
    echo "system-entry" >>"$records"
    refresh
  fi
  put "$0" "share/$name/install.sh" 0755
  echo "file share/$name/installed" >>"$records"
  put "$records" "share/$name/installed" 0644
  if [ "$register" = yes ]; then
    # Noted first, with the folders it will make: a registration that fails half-way is
    # still undone by --uninstall.
    if [ "$per_user" = yes ]; then
      for d in share/applications share/mime share/mime/packages; do
        [ -d "$prefix/$d" ] || echo "dir $d" >>"$manifest"
      done
    fi
    config=${XDG_CONFIG_HOME:-$HOME/.config}
    case $config in /*) ;; *) config=$HOME/.config ;; esac
    [ -d "$config" ] || echo "outside-dir $config" >>"$manifest"
    echo "registered" >>"$manifest"
    "$prefix/bin/$name" --register </dev/null
  fi
  echo "installed $name into $prefix"
  case ":$PATH:" in
    *":$prefix/bin:"*) ;;
    *) echo "note: $prefix/bin is not on your PATH" ;;
  esac
}

"$action"
