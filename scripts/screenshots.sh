#!/usr/bin/env bash
# Runs the desktop program under Xvfb with a temporary data folder and saves a
# picture of each page and settings tab, and of the restore selection dialog
# (PNG), into docs/screenshots, or the folder given as the first argument.
# The language is English unless ULVEX_SCREENSHOT_LANGUAGE names another
# section of the language file.
# A test FTP server (pyftpdlib) on loopback holds a full and an incremental
# FTP backup of the Documents job for the FTP pages.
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
  [ -n "${ftp_pid:-}" ] && kill "$ftp_pid" 2>/dev/null || true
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
printf '[Gui]\r\nTaal=%s\r\n[General]\r\nDetailsVisible=1\r\n[Service]\r\ninstall=1\r\n[Reports]\r\ncreate=1\r\nsavereports=1\r\n[Immediate]\r\nTargetDir=%s\r\nevery=5\r\nremove=1440\r\n' \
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
# Two active disk jobs over a few sample files; the program runs them before it
# takes the pictures, so the disk page shows a finished run. The Documents job
# also has an older full and incremental archive for the restore page and the
# selection dialog.
docs="$work/home/Documents"
mkdir -p "$docs/Letters" "$docs/Invoices/2026" "$work/backup" "$work/home/Pictures"
for f in Letters/bank.txt Letters/school.txt Invoices/2026/january.txt Invoices/2026/february.txt notes.txt; do
  echo "sample $f" > "$docs/$f"
done
for n in 1 2 3; do
  head -c 20000 /dev/urandom | base64 > "$docs/Letters/letter-$n.txt"
done
"$ARCHIVER" create --title Documents --file-list "$work/backup/20261213-0200.QBU" "$docs/*.* /s" >/dev/null
echo "changed" >> "$docs/notes.txt"
"$ARCHIVER" create --title Documents --file-list "$work/backup/20261214-0200.QBI" "$docs/notes.txt" >/dev/null
printf 'Active,Name,Source,Mask,SubDirs,Target,Last\r\nY,Documents,%s,*.*,Y,%s,14 Dec 2026 02:00\r\nY,Letters,%s,*.txt,N,%s,\r\nN,Photos,%s,*.jpg,Y,%s,\r\n' \
  "$docs" "$work/backup" "$docs/Letters" "$work/backup/letters" \
  "$work/home/Pictures" "$work/backup/photos" > "$ULVEXBACKUP_DATA_DIR/Disk.csv"
printf 'Actief,Day,Time,Full Disk,Incr Disk,Full FTP,Incr FTP,Busy,Code,Shut down\r\nY,Every day,02:00,N,Y,N,N,N,,N\r\nY,Sunday,03:30,Y,N,N,N,N,,N\r\nN,Friday,22:00,N,N,Y,N,N,,Y\r\n' \
  > "$ULVEXBACKUP_DATA_DIR/schedule.csv"
printf 'Report Backup/Restore Ulvex Backup\r\nProgram version: 1.7.3\r\n-------------------------\r\n\r\nDisk backup started on .................: Sunday  14-12-2026 02:00\r\n' \
  > "$ULVEXBACKUP_DATA_DIR/Reports/BackupReport_2026_12_14__02_05.rep"

# The FTP server and its backups: one archive per file (its safe name and
# ".QBF") and the job's file list in each backup folder.
ftp_home="$work/ftp"
mkdir -p "$ftp_home/backups"
/usr/bin/python3 "$ULVEX_ROOT/tests/support/ftp_server.py" --home "$ftp_home" --user ann --password demo-pw \
  > "$work/ftp.port" 2>"$work/ftp.log" &
ftp_pid=$!
for _ in $(seq 50); do grep -q PORT "$work/ftp.port" 2>/dev/null && break; sleep 0.1; done
ftp_port="$(sed -n 's/^PORT //p' "$work/ftp.port")"
safe() { printf '%s' "$1" | sed 's/[^A-Za-z0-9]/_/g'; }
ftp_backup() { # folder, list of "Y|N path" records
  local folder="$ftp_home/backups/Documents/$1"; shift
  mkdir -p "$folder"
  printf '"Active","FQFN","Size","Last","Now","BackupFileName"\r\n' > "$folder/Documents.FLQ"
  local record
  for record in "$@"; do
    local active="${record%% *}" path="${record#* }" name
    name="$(safe "$path").QBF"
    [ "$active" = Y ] && "$ARCHIVER" create --title Documents "$folder/$name" "$path" >/dev/null
    printf '"%s","%s","%s","2026-12-13 02:00","","%s"\r\n' "$active" "$path" "$(stat -c %s "$path")" "$name" \
      >> "$folder/Documents.FLQ"
  done
}
all=()
for f in Letters/bank.txt Letters/school.txt Invoices/2026/january.txt Invoices/2026/february.txt notes.txt; do
  all+=("Y $docs/$f")
done
ftp_backup F_20261213_02_00 "${all[@]}"
ftp_backup I_20261214_02_00 "N $docs/Letters/bank.txt" "Y $docs/notes.txt"
# The slot's password is stored as the settings page writes it: 3427564036762FD76D7
# is the scrambled form of "demo-pw" (a plain value would not read back).
printf '[FTP-1]\r\nNaam=Office NAS\r\nHost=127.0.0.1\r\nUserID=ann\r\nPassword=3427564036762FD76D7\r\nPort=%s\r\nBaseDir=/backups\r\nPassive=1\r\nCanBeUsed=1\r\n' \
  "$ftp_port" >> "$ULVEXBACKUP_DATA_DIR/ulvexbackup.cfg"
printf 'Active,Name,Source,Mask,SubDirs,Last\r\nY,Documents,%s,*.*,Y,14-12-2026 02:00\r\nN,Mail,%s,*.*,Y,-\r\n' \
  "$docs" "$HOME/Mail" > "$ULVEXBACKUP_DATA_DIR/FTP.csv"

# ULVEX_SCREENSHOT_MAXIMIZED=1: the window maximised on a 1920x1080 screen.
if [ "${ULVEX_SCREENSHOT_MAXIMIZED:-0}" = 1 ]; then
  xvfb-run -a -s "-screen 0 1920x1080x24" "$PROGRAM" --screenshot-pages "$OUT" --screenshot-maximized
else
  xvfb-run -a -s "-screen 0 1280x800x24" "$PROGRAM" --screenshot-pages "$OUT"
fi
ls "$OUT"
