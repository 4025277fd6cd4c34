# Sourced by tests that print: a private CUPS scheduler with a PDF printer, on a socket
# of its own, so the machine's own CUPS (if any) is neither used nor touched.
#   cups_start DIR [--no-default]    starts it (its files under DIR); exports CUPS_SERVER;
#                                    PDFs land in $CUPS_PDF_DIR
#   cups_job_ids                     this scheduler's jobs in any state, oldest first (PDF-N)
#   cups_jobs                        number of completed jobs so far
#   cups_wait_jobs COUNT [SECONDS]   waits until the scheduler has received COUNT jobs
#   cups_new_pdfs                    the PDFs of this shell's schedulers, oldest first
#   cups_wait_pdf COUNT [SECONDS]    waits until COUNT of them are complete
#   cups_page JOB DIR [SECONDS]      waits for job JOB's complete PDF, moves it into DIR,
#                                    prints its path there
#   cups_freeze                      the scheduler stops answering (it is stopped)
#   cups_waiting                     connections to the frozen scheduler nobody accepted
#   cups_stop                        stops the scheduler it started (by PID), removes its
#                                    files and takes the pages of this shell's schedulers
#                                    out of $CUPS_PDF_DIR
#
# cups-pdf writes every scheduler's pages into the job owner's ~/PDF, named after the
# title and the job number ("TITLE-job_N.pdf"), and every new scheduler numbers from 1.
# So each scheduler started here numbers from a range of its own, made from this shell's
# PID (no two living tests share one): its pages are never taken for another test's.

CUPS_PID=""
CUPS_ROOT=""
CUPS_STARTED=0
CUPS_RANGES=()

cups_start() {
  local dir=$1 mode=${2:-}
  # CUPS runs its filters as another user: they read the printer's PPD and the spooled
  # job in the scheduler's folders, which must be reachable from / whoever owns the
  # folders above DIR (a build tree in a private folder). So they live in /tmp, and DIR
  # is a link to them.
  CUPS_ROOT=$(mktemp -d /tmp/capsmith-cups.XXXXXX)
  mkdir -p "$(dirname "$dir")"
  ln -sfn "$CUPS_ROOT" "$dir"
  dir=$CUPS_ROOT
  mkdir -p "$dir"/{etc/ppd,spool/tmp,cache,state/certs,log,run,home}
  chmod 0711 "$dir"
  chmod 0755 "$dir/spool"
  chmod 1777 "$dir/spool/tmp"
  # 1000 job numbers for each test, 100 for each of up to 10 schedulers it starts.
  CUPS_FIRST_JOB=$((1000000 + ($$ % 2000000) * 1000 + (CUPS_STARTED % 10) * 100))
  CUPS_STARTED=$((CUPS_STARTED + 1))
  CUPS_RANGES+=("$CUPS_FIRST_JOB")
  printf 'NextJobId %d\n' "$CUPS_FIRST_JOB" >"$dir/cache/job.cache"
  cat >"$dir/etc/cupsd.conf" <<CONF
Listen $dir/run/cups.sock
LogLevel warn
WebInterface No
Browsing Off
DefaultAuthType None
<Location />
  Order allow,deny
  Allow all
</Location>
<Location /admin>
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
    Allow all
  </Limit>
</Policy>
CONF
  cat >"$dir/etc/cups-files.conf" <<CONF
ServerRoot $dir/etc
RequestRoot $dir/spool
TempDir $dir/spool/tmp
CacheDir $dir/cache
StateDir $dir/state
AccessLog $dir/log/access_log
ErrorLog $dir/log/error_log
PageLog $dir/log/page_log
FileDevice Yes
Sandboxing Relaxed
SystemGroup root
CONF
  /usr/sbin/cupsd -f -c "$dir/etc/cupsd.conf" -s "$dir/etc/cups-files.conf" </dev/null \
    >"$dir/log/cupsd.out" 2>&1 &
  CUPS_PID=$!
  export CUPS_SERVER="$dir/run/cups.sock"
  # A default printer of the user's own (~/.cups/lpoptions) must not count here.
  export HOME=$dir/home
  local i
  for i in $(seq 100); do
    lpstat -r 2>/dev/null | grep -q "is running" && break
    sleep 0.1
  done
  lpstat -r 2>/dev/null | grep -q "is running" || return 1
  lpadmin -p PDF -E -v cups-pdf:/ -P /usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd || return 1
  [[ $mode == --no-default ]] || lpadmin -d PDF || return 1
  # cups-pdf writes to the job owner's ~/PDF; with root jobs that is root's home.
  CUPS_PDF_DIR=$(getent passwd "$(id -un)" | cut -d: -f6)/PDF
  mkdir -p "$CUPS_PDF_DIR"
  export CUPS_PDF_DIR
  # Pages of these numbers left by an earlier test that was killed are not ours.
  cups_remove_pages "$CUPS_FIRST_JOB"
}

# The job number of a page, from its file name.
cups_page_job() { sed -n 's/.*-job_\([0-9][0-9]*\)\.pdf$/\1/p' <<<"$1"; }

# cups_in_range FIRST NUMBER: the job number lies in the range that starts at FIRST.
cups_in_range() { (($2 >= $1 && $2 < $1 + 100)); }

# cups_remove_pages [FIRST]: the pages of one range (default: every range of this shell).
cups_remove_pages() {
  local f n first ranges=("${CUPS_RANGES[@]}")
  [[ $# -eq 0 ]] || ranges=("$1")
  [[ -n ${CUPS_PDF_DIR:-} && -d $CUPS_PDF_DIR ]] || return 0
  for f in "$CUPS_PDF_DIR"/*-job_*.pdf; do
    n=$(cups_page_job "$f")
    [[ -n $n ]] || continue
    for first in "${ranges[@]}"; do
      if cups_in_range "$first" "$n"; then rm -f "$f"; fi
    done
  done
  return 0
}

cups_job_ids() { lpstat -W all -o PDF 2>/dev/null | awk '{print $1}' | sort -t- -k2 -n; }

cups_jobs() { lpstat -W completed -o PDF 2>/dev/null | wc -l; }

cups_has_jobs() { (($(cups_job_ids | wc -l) >= $1)); }

cups_wait_jobs() {
  local want=$1 seconds=${2:-20} i
  for ((i = 0; i < seconds * 10; i++)); do
    cups_has_jobs "$want" && return 0
    sleep 0.1
  done
  return 1
}

cups_new_pdfs() {
  local f n first
  for f in "$CUPS_PDF_DIR"/*-job_*.pdf; do
    n=$(cups_page_job "$f")
    [[ -n $n ]] || continue
    for first in "${CUPS_RANGES[@]}"; do
      if cups_in_range "$first" "$n"; then printf '%s %s\n' "$n" "$f"; fi
    done
  done | sort -n | cut -d' ' -f2-
}

cups_wait_pdf() {
  local want=$1 seconds=${2:-30} i f ready
  for ((i = 0; i < seconds * 10; i++)); do
    ready=0
    while read -r f; do
      [[ -n $f ]] && pdfinfo "$f" >/dev/null 2>&1 && ready=$((ready + 1))
    done < <(cups_new_pdfs)
    ((ready >= want)) && return 0
    sleep 0.1
  done
  return 1
}

cups_page() {
  local job=${1#PDF-} dir=$2 seconds=${3:-30} i f
  for ((i = 0; i < seconds * 10; i++)); do
    for f in "$CUPS_PDF_DIR"/*-job_"$job".pdf; do
      if [[ -f "$f" ]] && pdfinfo "$f" >/dev/null 2>&1; then
        mv "$f" "$dir/" || return 1
        echo "$dir/$(basename "$f")"
        return 0
      fi
    done
    sleep 0.1
  done
  return 1
}

# The scheduler stops answering: it is stopped (SIGSTOP), so that the kernel still accepts
# connections on its socket and nothing ever answers them. cups_stop ends it all the same.
cups_freeze() { kill -STOP "$CUPS_PID"; }

# Connections made to the frozen scheduler and never accepted (kernel's accept queue).
cups_waiting() { awk -v path="$CUPS_SERVER" '$8 == path && $7 == 0' /proc/net/unix | wc -l; }

cups_stop() {
  if [[ -n ${CUPS_PID:-} ]]; then
    kill "$CUPS_PID" 2>/dev/null || true
    kill -CONT "$CUPS_PID" 2>/dev/null || true # a frozen one takes the signal only once it runs
    wait "$CUPS_PID" 2>/dev/null || true
    CUPS_PID=
  fi
  if [[ -n $CUPS_ROOT ]]; then
    rm -rf "$CUPS_ROOT"
    CUPS_ROOT=""
  fi
  cups_remove_pages
}

# A print server that accepts every connection and never answers: a listener on a free
# port of 127.0.0.1 that reads what it is sent and writes nothing back.
#   cups_hung_start DIR   starts it; exports CUPS_SERVER=127.0.0.1:PORT; CUPS_HUNG_PID
#   cups_hung_accepted    how many connections it has accepted so far
#   cups_hung_stop        stops the listener it started (by PID)
cups_hung_start() {
  local dir=$1 i
  mkdir -p "$dir"
  CUPS_HUNG_LOG=$dir/hung-listener.log
  : >"$CUPS_HUNG_LOG"
  python3 -u -c '
import selectors, socket, sys
server = socket.socket()
server.bind(("127.0.0.1", 0))
server.listen(64)
print("port", server.getsockname()[1], flush=True)
sel = selectors.DefaultSelector()
sel.register(server, selectors.EVENT_READ)
while True:
    for key, _ in sel.select():
        if key.fileobj is server:
            conn, _ = server.accept()
            sel.register(conn, selectors.EVENT_READ)
            print("accepted", flush=True)
        elif not key.fileobj.recv(65536):
            sel.unregister(key.fileobj)
            key.fileobj.close()
' </dev/null >"$CUPS_HUNG_LOG" 2>&1 &
  CUPS_HUNG_PID=$!
  for i in $(seq 100); do
    grep -q '^port ' "$CUPS_HUNG_LOG" && break
    kill -0 "$CUPS_HUNG_PID" 2>/dev/null || break
    sleep 0.05
  done
  local port
  port=$(sed -n 's/^port //p' "$CUPS_HUNG_LOG")
  [[ -n $port ]] || { cat "$CUPS_HUNG_LOG" >&2; return 1; }
  export CUPS_SERVER=127.0.0.1:$port
}

cups_hung_accepted() { grep -c '^accepted$' "$CUPS_HUNG_LOG" 2>/dev/null || true; }

cups_hung_stop() {
  if [[ -n ${CUPS_HUNG_PID:-} ]]; then
    kill "$CUPS_HUNG_PID" 2>/dev/null
    wait "$CUPS_HUNG_PID" 2>/dev/null
    CUPS_HUNG_PID=
  fi
}
