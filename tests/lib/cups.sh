# Sourced by tests that print: a private CUPS scheduler with a PDF printer, on a socket
# of its own, so the machine's own CUPS (if any) is neither used nor touched.
#   cups_start DIR [--no-default]   starts it; exports CUPS_SERVER; PDFs land in $CUPS_PDF_DIR
#   cups_jobs                        number of completed jobs so far
#   cups_wait_pdf COUNT [SECONDS]    waits until COUNT non-empty PDFs are complete
#   cups_freeze                      the scheduler stops answering (it is stopped)
#   cups_waiting                     connections to the frozen scheduler nobody accepted
#   cups_stop                        stops the scheduler it started (by PID)

cups_start() {
  local dir=$1 mode=${2:-}
  CUPS_DIR=$dir
  mkdir -p "$dir"/{etc/ppd,spool/tmp,cache,state/certs,log,run}
  chmod 0755 "$dir" "$dir/spool"
  chmod 1777 "$dir/spool/tmp"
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
  local i
  for i in $(seq 100); do
    lpstat -r 2>/dev/null | grep -q "is running" && break
    sleep 0.1
  done
  lpadmin -p PDF -E -v cups-pdf:/ -P /usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd
  [[ $mode == --no-default ]] || lpadmin -d PDF
  # cups-pdf writes to the job owner's ~/PDF; with root jobs that is root's home.
  CUPS_PDF_DIR=$(getent passwd "$(id -un)" | cut -d: -f6)/PDF
  mkdir -p "$CUPS_PDF_DIR"
  export CUPS_PDF_DIR
  CUPS_PDF_BEFORE=$(find "$CUPS_PDF_DIR" -name '*.pdf' 2>/dev/null | sort)
}

# The PDFs that appeared since cups_start, oldest first.
cups_new_pdfs() {
  comm -13 <(printf '%s\n' "$CUPS_PDF_BEFORE") \
    <(find "$CUPS_PDF_DIR" -name '*.pdf' 2>/dev/null | sort) | sed '/^$/d'
}

cups_jobs() { lpstat -W completed -o PDF 2>/dev/null | wc -l; }

cups_wait_pdf() {
  local want=$1 seconds=${2:-30} i f ready
  for i in $(seq $((seconds * 10))); do
    ready=0
    while read -r f; do
      [[ -n $f ]] && pdfinfo "$f" >/dev/null 2>&1 && ready=$((ready + 1))
    done < <(cups_new_pdfs)
    ((ready >= want)) && return 0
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
    kill "$CUPS_PID" 2>/dev/null
    kill -CONT "$CUPS_PID" 2>/dev/null  # a frozen one takes the signal only once it runs
    wait "$CUPS_PID" 2>/dev/null
    CUPS_PID=
  fi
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
