#!/usr/bin/env python3
"""Builds service/sample/marc/ from service/sample/catalogue.json: the MARC records a
local Zebra serves in scripts/run-with-zebra.sh, and the libraries that ask it.

- marc21.xml: MARC21 (UTF-8) records of every edition SZL or GZL holds, one Koha-style
  952 item per copy, $b naming the library (SZL over Z39.50, GZL over SRU).
- cnmarc.xml: UNIMARC/CNMARC records of every edition SHL holds, one 905 per copy;
  run-with-zebra.sh indexes it as GB18030 ISO2709, as many Chinese systems keep it.
- libraries.json: all sample libraries in their order (so that the list keeps its
  order), the three above with a holdings_source on 127.0.0.1:@PORT@.

Run it again after catalogue.json changes; the output is the same for the same input.
"""
import json
import pathlib
from xml.sax.saxutils import escape

ROOT = pathlib.Path(__file__).resolve().parent.parent
SAMPLE = ROOT / "service" / "sample"
OUT = SAMPLE / "marc"

Z3950_952 = "SZL"
SRU_952 = "GZL"
CNMARC_905 = "SHL"


def subfields(pairs):
    return "".join(f'<subfield code="{c}">{escape(v)}</subfield>' for c, v in pairs if v)


def datafield(tag, pairs, ind="  "):
    return f'  <datafield tag="{tag}" ind1="{ind[0]}" ind2="{ind[1]}">{subfields(pairs)}</datafield>\n'


def year(pubdate):
    return pubdate[:4] if pubdate[:4].isdigit() else ""


def item_state(copy):
    """The 952 subfields that say a copy's circulation state."""
    status = copy["status"]
    if status == "on_loan":
        return [("q", copy.get("due_date", ""))]
    if status == "library_use":
        return [("7", "1")]
    if status == "unavailable":
        text = copy.get("status_text", "")
        return [("1", "1")] if "丢失" in text else [("7", "2")]
    return [("7", "0")]


def marc21_record(edition, copies):
    out = "<record>\n  <leader>00000nam a2200000 a 4500</leader>\n"
    out += f'  <controlfield tag="001">s{edition["isbn"].replace("-", "")}</controlfield>\n'
    out += datafield("020", [("a", edition["isbn"])])
    if edition.get("callno"):
        out += datafield("090", [("a", edition["callno"])])
    if edition.get("author"):
        out += datafield("100", [("a", edition["author"])], "1 ")
    out += datafield("245", [("a", edition["title"] + (" /" if edition.get("author") else "")),
                             ("c", edition.get("author", ""))], "10")
    out += datafield("260", [("b", edition.get("publisher", "")), ("c", year(edition.get("pubdate", "")))])
    for c in copies:
        out += datafield("952", [("a", c["library"]), ("b", c["library"]), ("c", c.get("location", "")),
                                 ("o", edition.get("callno", "")), ("p", c["barcode"])] + item_state(c))
    return out + "</record>\n"


def cnmarc_record(edition, copies):
    out = "<record>\n  <leader>00000nam0 2200000   450 </leader>\n"
    out += f'  <controlfield tag="001">c{edition["isbn"].replace("-", "")}</controlfield>\n'
    out += datafield("010", [("a", edition["isbn"])])
    out += datafield("200", [("a", edition["title"]), ("f", edition.get("author", ""))], "1 ")
    out += datafield("210", [("c", edition.get("publisher", "")), ("d", year(edition.get("pubdate", "")))])
    if edition.get("callno"):
        out += datafield("690", [("a", edition["callno"])])
    if edition.get("author"):
        out += datafield("701", [("a", edition["author"])], " 0")
    callno = edition.get("callno", "").split("/")
    for c in copies:
        out += datafield("905", [("a", c["library"]), ("b", c["barcode"]), ("c", c.get("location", "")),
                                 ("d", callno[0]), ("e", "/".join(callno[1:])), ("f", "1")])
    return out + "</record>\n"


def collection(records):
    return ('<?xml version="1.0" encoding="UTF-8"?>\n<!-- Made by scripts/make_sample_marc.py from '
            'catalogue.json. -->\n<collection xmlns="http://www.loc.gov/MARC21/slim">\n'
            + "".join(records) + "</collection>\n")


def main():
    catalogue = json.loads((SAMPLE / "catalogue.json").read_text(encoding="utf-8"))
    editions = catalogue["editions"]
    by_isbn = {}
    for c in catalogue["copies"]:
        by_isbn.setdefault(c["isbn"], []).append(c)

    marc21, cnmarc = [], []
    for e in editions:
        copies = by_isbn.get(e["isbn"], [])
        kohas = [c for c in copies if c["library"] in (Z3950_952, SRU_952)]
        cn = [c for c in copies if c["library"] == CNMARC_905]
        if kohas:
            marc21.append(marc21_record(e, kohas))
        if cn:
            cnmarc.append(cnmarc_record(e, cn))

    sources = {
        Z3950_952: {"type": "z3950", "host": "127.0.0.1", "port": "@PORT@", "database": "lib",
                    "syntax": "usmarc", "mapping": "952", "branch": Z3950_952},
        SRU_952: {"type": "sru", "base_url": "http://127.0.0.1:@PORT@/lib", "version": "2.0",
                  "record_schema": "marcxml", "mapping": "952", "branch": SRU_952},
        CNMARC_905: {"type": "z3950", "host": "127.0.0.1", "port": "@PORT@", "database": "cnlib",
                     "syntax": "unimarc", "mapping": "905", "record_charset": "gb18030"},
    }
    libraries = []
    for library in catalogue["libraries"]:
        entry = dict(library)
        if library["code"] in sources:
            entry["holdings_source"] = sources[library["code"]]
        libraries.append(entry)
    text = json.dumps({"libraries": libraries}, ensure_ascii=False, indent=2)
    # The port is a number once run-with-zebra.sh has put it in.
    text = text.replace('"port": "@PORT@"', '"port": @PORT@')

    OUT.mkdir(exist_ok=True)
    (OUT / "marc21.xml").write_text(collection(marc21), encoding="utf-8")
    (OUT / "cnmarc.xml").write_text(collection(cnmarc), encoding="utf-8")
    (OUT / "libraries.json").write_text(text + "\n", encoding="utf-8")
    print(f"{len(marc21)} MARC21 and {len(cnmarc)} CNMARC records written to {OUT}")


if __name__ == "__main__":
    main()
