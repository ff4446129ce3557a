"""Reads an Internet message with Python's email package and prints what a
mail client would show, one "key<TAB>hex of UTF-8 value" per line, so the C++
test compares decoded values without parsing MIME itself."""
import email
import email.policy
import email.utils
import sys

data = open(sys.argv[1], "rb").read()
msg = email.message_from_bytes(data, policy=email.policy.default)


def put(key, value):
    if isinstance(value, str):
        value = value.encode("utf-8")
    sys.stdout.write(key + "\t" + value.hex() + "\n")


put("defects", str(len(msg.defects) + sum(len(p.defects) for p in msg.walk())))
put("headers", ",".join(k.lower() for k in msg.keys()))
put("subject", str(msg["subject"] or ""))
for field in ("from", "to", "cc"):
    if msg[field] is not None:
        for a in msg[field].addresses:
            put(field, a.display_name + "|" + a.addr_spec)
put("date-ok", "1" if email.utils.parsedate_to_datetime(str(msg["date"])) else "0")
put("message-id", str(msg["message-id"] or ""))
put("content-type", msg.get_content_type())
body = msg.get_body(("plain",))
put("body", body.get_content().replace("\r\n", "\n") if body else "")
for part in msg.iter_attachments():
    put("attachment-name", part.get_filename() or "")
    put("attachment-type", part.get_content_type())
    put("attachment-data", part.get_payload(decode=True))
put("max-line", str(max(len(l) for l in data.split(b"\r\n"))))
put("bare-lf", str(data.replace(b"\r\n", b"").count(b"\n")))
