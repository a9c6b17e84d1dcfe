#!/usr/bin/env python3
"""Writes the C header the limit programs are built with: the chart's bytes
as they reach standard output, where each of its 765 pieces ends, and the
sizes of the four writes a buffered standard output makes of it. Worked out
here, from the rows themselves, so that the limits owe nothing to the
program they are set beside."""
import sys

BUFFER = 512

pieces = []
for n in range(255):
    pieces += [f"{n} ".encode(), b"= " + bytes([n]), b"\n"]


def as_written(piece):
    return piece.replace(b"\n", b"\r\n")


# A piece that does not fit into what is left of the 512 bytes (counted
# before CR LF) sends the buffer first; the rest goes at exit.
flushes, held, written = [], 0, 0
for piece in pieces:
    if len(piece) > BUFFER - held:
        flushes.append(written)
        held = written = 0
    held += len(piece)
    written += len(as_written(piece))
flushes.append(written)

chart = b"".join(as_written(p) for p in pieces)
out = sys.stdout
out.write("/* Made by bench/chart_data.py. */\n")
out.write("static const char chart_bytes[] =\n")
for i in range(0, len(chart), 32):
    out.write('    "' + "".join(f"\\{b:03o}" for b in chart[i:i + 32]) + '"\n')
out.write(";\n")
out.write("static const unsigned short chart_piece_sizes[] = {\n")
sizes = [len(as_written(p)) for p in pieces]
for i in range(0, len(sizes), 24):
    out.write("    " + ", ".join(str(s) for s in sizes[i:i + 24]) + ",\n")
out.write("};\n")
out.write("static const unsigned short chart_flush_sizes[] = {" +
          ", ".join(str(f) for f in flushes) + "};\n")
