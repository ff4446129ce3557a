#!/usr/bin/env bash
# Test fixture: a CUPS queue printing to PDF files through cups-pdf
# (Debian printer-driver-cups-pdf). "setup" starts the CUPS scheduler when it
# is not running (remembering that it did) and adds the queue; "cleanup"
# removes the queue and stops only a scheduler that setup started.
set -u
QUEUE="${TARVONEL_TEST_CUPS_QUEUE:-TarvonelTestPDF}"
STATE="${2:-/tmp}/tarvonel-cups-fixture.pid"
PPD=/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd

case "${1:-}" in
  setup)
    if ! command -v cupsd >/dev/null || [[ ! -f $PPD ]]; then
      echo "cups or printer-driver-cups-pdf not installed; CUPS tests will be skipped"
      exit 0
    fi
    if ! lpstat -r 2>/dev/null | grep -q "is running"; then
      if [[ $(id -u) -ne 0 ]]; then
        echo "CUPS scheduler not running and not root; CUPS tests will be skipped"
        exit 0
      fi
      cupsd || exit 1
      for _ in $(seq 50); do lpstat -r 2>/dev/null | grep -q "is running" && break; sleep 0.1; done
      pgrep -x -n cupsd > "$STATE"
    fi
    lpadmin -p "$QUEUE" -E -v cups-pdf:/ -P "$PPD" 2>/dev/null || exit 1
    cupsenable "$QUEUE" && cupsaccept "$QUEUE"
    ;;
  cleanup)
    lpadmin -x "$QUEUE" 2>/dev/null || true
    if [[ -f $STATE ]]; then
      kill "$(cat "$STATE")" 2>/dev/null || true
      rm -f "$STATE"
    fi
    ;;
  *)
    echo "usage: $0 setup|cleanup [state folder]" >&2
    exit 2
    ;;
esac
