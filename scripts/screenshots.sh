#!/usr/bin/env bash
# Runs the desktop program under Xvfb with a temporary data folder and saves a
# picture of each page and settings tab, and of the restore selection dialog
# (PNG), into docs/screenshots, or the folder given as the first argument.
# The language is English unless ULVEX_SCREENSHOT_LANGUAGE names another
# section of the language file.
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
ARCHIVER="$BUILD/bin/ulvexarc"
[ -x "$PROGRAM" ] || { echo "build ulvexbackup first ($PROGRAM)" >&2; exit 1; }
[ -x "$ARCHIVER" ] || { echo "build ulvexarc first ($ARCHIVER)" >&2; exit 1; }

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
printf '[Gui]\r\nTaal=%s\r\n[General]\r\nDetailsVisible=1\r\n[Service]\r\ninstall=1\r\n[Reports]\r\nsavereports=1\r\n' "$LANGUAGE" \
  > "$ULVEXBACKUP_DATA_DIR/ulvexbackup.cfg"
# The Documents job has a full and an incremental archive of a small folder
# for the restore page and the selection dialog.
docs="$work/home/Documents"
mkdir -p "$docs/Letters" "$docs/Invoices/2026" "$work/backup"
for f in Letters/bank.txt Letters/school.txt Invoices/2026/january.txt Invoices/2026/february.txt notes.txt; do
  echo "sample $f" > "$docs/$f"
done
"$ARCHIVER" create --title Documents --file-list "$work/backup/20261213-0200.QBU" "$docs/*.* /s" >/dev/null
echo "changed" >> "$docs/notes.txt"
"$ARCHIVER" create --title Documents --file-list "$work/backup/20261214-0200.QBI" "$docs/notes.txt" >/dev/null
printf 'Active,Name,Source,Mask,SubDirs,Target,Last\r\nY,Documents,%s,*.*,Y,%s,14 Dec 2026 02:00\r\nN,Photos,%s,*.jpg,Y,/srv/backup,\r\n' \
  "$docs" "$work/backup" "$HOME/Pictures" > "$ULVEXBACKUP_DATA_DIR/Disk.csv"
printf 'Actief,Day,Time,Full Disk,Incr Disk,Full FTP,Incr FTP,Busy,Code,Shut down\r\nY,Every day,02:00,N,Y,N,N,N,,N\r\nY,Sunday,03:30,Y,N,N,N,N,,N\r\nN,Friday,22:00,N,N,Y,N,N,,Y\r\n' \
  > "$ULVEXBACKUP_DATA_DIR/schedule.csv"
printf 'Report Backup/Restore Ulvex Backup\r\nProgram version: 1.7.3\r\n-------------------------\r\n\r\nDisk backup started on .................: Sunday  14-12-2026 02:00\r\n' \
  > "$ULVEXBACKUP_DATA_DIR/Reports/BackupReport_2026_12_14__02_05.rep"

# ULVEX_SCREENSHOT_MAXIMIZED=1: the window maximised on a 1920x1080 screen.
if [ "${ULVEX_SCREENSHOT_MAXIMIZED:-0}" = 1 ]; then
  xvfb-run -a -s "-screen 0 1920x1080x24" "$PROGRAM" --screenshot-pages "$OUT" --screenshot-maximized
else
  xvfb-run -a -s "-screen 0 1280x800x24" "$PROGRAM" --screenshot-pages "$OUT"
fi
ls "$OUT"
