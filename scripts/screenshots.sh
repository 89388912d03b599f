#!/usr/bin/env bash
# Runs the desktop program under Xvfb with a temporary data folder and saves a
# picture of each page and settings tab (PNG) into docs/screenshots, or the
# folder given as the first argument. The language is English unless
# ULVEX_SCREENSHOT_LANGUAGE names another section of the language file.
# The service is installed and started (through the supervisor) inside the
# temporary data folder, so the pictures show it running; it is stopped and
# removed again at the end.
set -euo pipefail
ULVEX_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${ULVEX_BUILD_DIR:-$ULVEX_ROOT/build}"
OUT="$(realpath -m "${1:-$ULVEX_ROOT/docs/screenshots}")"
LANGUAGE="${ULVEX_SCREENSHOT_LANGUAGE:-English}"
PROGRAM="$BUILD/bin/ulvexbackup"
SERVICE="$BUILD/bin/UlvexBackupService"
[ -x "$PROGRAM" ] || { echo "build ulvexbackup first ($PROGRAM)" >&2; exit 1; }

work="$(mktemp -d)"
export ULVEXBACKUP_DATA_DIR="$work/data"
export XDG_CONFIG_HOME="$work/config"
export ULVEXBACKUP_SHUTDOWN_COMMAND=true
export ULVEXBACKUP_SERVICE_BACKEND=supervisor
ULVEXBACKUP_STATUS_PORT="$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')"
export ULVEXBACKUP_STATUS_PORT

cleanup() {
  local pidfile="$ULVEXBACKUP_DATA_DIR/service/ulvexbackupagent.pid"
  if [ -f "$pidfile" ]; then
    kill "$(cat "$pidfile")" 2>/dev/null || true
    sleep 1
  fi
  "$SERVICE" /uninstall /silent >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$ULVEXBACKUP_DATA_DIR/Reports" "$OUT"
# A few jobs, schedule lines and a report, so that the pages show something.
# The immediate backup: two watched folders, a few queued changes and a
# catalogue of saved versions.
watched="$work/Documents"
versions="$work/versions"
mkdir -p "$watched/Letters" "$versions"
for f in "Letters/offer.odt" "budget.ods" "notes.txt"; do echo "$f" > "$watched/$f"; done
printf '[Gui]\r\nTaal=%s\r\n[Service]\r\ninstall=1\r\n[Reports]\r\nsavereports=1\r\n[Immediate]\r\nTargetDir=%s\r\nevery=5\r\nremove=1440\r\n' \
  "$LANGUAGE" "$versions" > "$ULVEXBACKUP_DATA_DIR/ulvexbackup.cfg"
printf 'Active,Name,Folder,SubDirs\r\nY,Documents,%s,Y\r\nN,Projects,%s,Y\r\n' "$watched" "$work/Projects" \
  > "$ULVEXBACKUP_DATA_DIR/IB.csv"
printf 'Time,Changes,File\r\n09:12:40,3,%s\r\n09:14:02,1,%s\r\n' "$watched/budget.ods" "$watched/Letters/offer.odt" \
  > "$ULVEXBACKUP_DATA_DIR/IBFiles.csv"
{
  printf 'Org.Name,DateTime,BackupName\r\n'
  for entry in "budget.ods 2026-12-14__08_55_10" "notes.txt 2026-12-14__09_01_33" \
               "budget.ods 2026-12-14__09_05_02" "Letters/offer.odt 2026-12-14__09_10_47"; do
    set -- $entry
    safe="$(printf '%s' "$watched/$1" | tr -c 'A-Za-z0-9' '_')"
    printf '%s,%s,%s_%s.QBU\r\n' "$watched/$1" "$2" "$2" "$safe"
  done
} > "$versions/filelist.lst"
printf 'Active,Name,Source,Mask,SubDirs,Target,Last\r\nY,Documents,%s,*.*,Y,/srv/backup,\r\nN,Photos,%s,*.jpg,Y,/srv/backup,\r\n' \
  "$HOME/Documents" "$HOME/Pictures" > "$ULVEXBACKUP_DATA_DIR/Disk.csv"
printf 'Actief,Day,Time,Full Disk,Incr Disk,Full FTP,Incr FTP,Busy,Code,Shut down\r\nY,Every day,02:00,N,Y,N,N,N,,N\r\nY,Sunday,03:30,Y,N,N,N,N,,N\r\nN,Friday,22:00,N,N,Y,N,N,,Y\r\n' \
  > "$ULVEXBACKUP_DATA_DIR/schedule.csv"
printf 'Report Backup/Restore Ulvex Backup\r\nProgram version: 1.7.3\r\n-------------------------\r\n\r\nDisk backup started on .................: Sunday  14-12-2026 02:00\r\n' \
  > "$ULVEXBACKUP_DATA_DIR/Reports/BackupReport_2026_12_14__02_05.rep"

xvfb-run -a -s "-screen 0 1280x800x24" "$PROGRAM" --screenshot-pages "$OUT"
ls "$OUT"
