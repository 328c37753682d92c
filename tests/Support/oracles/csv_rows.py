"""Reads each record as a UTF-8 CSV file with Python's csv module and prints
the grid a loader makes of it: "width height" and then, row by row, every
cell of the first row's width as the hexadecimal of its UTF-8 text, or "-"
where the row has no such field; cells are separated by ",". Fields past
the width are dropped."""

from records import read_records
import csv
import io

for record in read_records():
    rows = list(csv.reader(io.StringIO(record.decode("utf-8"), newline="")))
    width = len(rows[0])
    cells = []
    for row in rows:
        cells += [row[x].encode("utf-8").hex() if x < len(row) else "-" for x in range(width)]
    print("%d %d %s" % (width, len(rows), ",".join(cells)))
