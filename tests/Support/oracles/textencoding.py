"""For each record: its Base64 text, then its percent-escaped form keeping
letters, digits and -._~ (one line each)."""

import base64
import urllib.parse

from records import read_records

for record in read_records():
    print(base64.b64encode(record).decode("ascii"))
    print(urllib.parse.quote(record, safe="-._~"))
