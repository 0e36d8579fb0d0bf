#!/usr/bin/python3
"""Reads a commissioning report with Python's own HTML parser, as a browser would, and prints what it
holds one tab-separated line each: "title", "date", "identity" rows, "errors", "page" rows (page
caption, caption, value) and "journal" rows. Exits 1 when a tag is left open or closed out of order."""

import sys
from html.parser import HTMLParser

VOID = {"meta", "br", "img", "link", "hr", "input"}


class Report(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.open = []
        self.errors = []
        self.lines = []
        self.text = ""
        self.row = None
        self.heading = None
        self.page = None
        self.table = None

    def handle_starttag(self, tag, attrs):
        if tag not in VOID:
            self.open.append(tag)
        attrs = dict(attrs)
        if tag == "table":
            self.table = attrs.get("id", "page")
        if tag == "tr":
            self.row = []
        if tag in ("td", "th", "h1", "h3", "p", "title"):
            self.text = ""
        if tag == "p":
            self.heading = attrs.get("id")

    def handle_endtag(self, tag):
        if not self.open or self.open[-1] != tag:
            self.errors.append("unexpected </%s>, open: %s" % (tag, self.open))
            return
        self.open.pop()
        if tag in ("td", "th") and self.row is not None:
            self.row.append(self.text)
        elif tag == "tr" and self.row is not None:
            if self.table == "identity":
                self.lines.append(["identity"] + self.row)
            elif self.table == "journal" and self.row[0] != "Time":
                self.lines.append(["journal"] + self.row)
            elif self.table == "page" and self.row[0] != "Caption":
                self.lines.append(["page", self.page] + self.row)
            self.row = None
        elif tag == "h3":
            self.page = self.text
        elif tag == "title":
            self.lines.append(["title", self.text])
        elif tag == "p" and self.heading in ("date", "errors", "journal"):
            self.lines.append([self.heading, self.text])

    def handle_data(self, data):
        self.text += data


report = Report()
with open(sys.argv[1], encoding="utf-8") as f:
    report.feed(f.read())
report.close()
if report.open:
    report.errors.append("left open: %s" % report.open)
for line in report.lines:
    print("\t".join(line))
for error in report.errors:
    print(error, file=sys.stderr)
sys.exit(1 if report.errors else 0)
