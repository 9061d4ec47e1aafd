#!/usr/bin/env python3
"""Builds service/sample/catalogue.json from libraries.tsv and editions.tsv.

The holdings are invented: a seeded generator spreads copies over the libraries so
that every outcome occurs (copies on the shelf, all on loan with due dates, not held,
reading room only, withdrawn). Run it again after editing the TSV files; the output
is the same for the same input.
"""
import json
import pathlib
import random
import sys

HERE = pathlib.Path(__file__).resolve().parent.parent / "service" / "sample"

LOCATIONS = ["二楼中文文学借阅区", "三楼社科借阅区", "一楼新书展示区", "四楼外文借阅区", "综合借阅区",
             "少儿借阅区", "自助借还区书架"]
READING_ROOMS = ["保存本书库", "古籍阅览室", "参考阅览室"]
# Fixed dates so that the file does not change from one run to the next.
DUE_DATES = ["2026-12-28", "2027-01-04", "2027-01-09", "2027-01-15", "2027-01-20", "2027-01-27", "2027-02-03"]


def check_digit(twelve):
    total = sum(int(d) * (3 if i % 2 else 1) for i, d in enumerate(twelve))
    return str((10 - total % 10) % 10)


def read_tsv(name):
    rows = []
    for line in (HERE / name).read_text(encoding="utf-8").splitlines():
        if line and not line.startswith("#"):
            rows.append(line.split("\t"))
    return rows


def main():
    libraries = []
    for code, name, province, city, district, gb2260, address, lat, lon, hours, website in read_tsv("libraries.tsv"):
        # The flat city and district are kept for servers that do not read `region`.
        library = {"code": code, "name": name, "city": city, "district": district, "address": address,
                   "region": {"province": province, "city": city, "district": district, "code": gb2260},
                   "location": {"lat": float(lat), "lon": float(lon), "datum": "wgs84"},
                   "opening_hours": hours, "time_zone": "Asia/Shanghai"}
        if website:
            library["website"] = website
        libraries.append(library)
    editions = []
    seen = set()
    for isbn, title, author, publisher, pubdate, klass, rating, count, intro in read_tsv("editions.tsv"):
        if len(isbn) != 13 or not isbn.isdigit():
            sys.exit(f"bad ISBN {isbn} for {title}")
        fixed = isbn
        if check_digit(isbn[:12]) != isbn[12]:
            sys.exit(f"{title}: {isbn} has a wrong check digit (should end in {check_digit(isbn[:12])})")
        if fixed in seen:
            sys.exit(f"duplicate ISBN {fixed}")
        seen.add(fixed)
        edition = {
            "isbn": f"{fixed[:3]}-{fixed[3]}-{fixed[4:8]}-{fixed[8:12]}-{fixed[12]}",
            "title": title, "author": author, "publisher": publisher, "pubdate": pubdate,
            "callno": f"{klass}/{len(editions) % 97 + 1}",
            "rating": float(rating), "rating_count": int(count),
        }
        if intro:
            edition["intro"] = intro
        editions.append(edition)

    rng = random.Random(20261222)
    copies = []
    codes = [l["code"] for l in libraries]

    def add(lib, edition, status, n):
        for _ in range(n):
            barcode = f"{lib}{len(copies) + 1:07d}"
            copy = {"library": lib, "isbn": edition["isbn"], "barcode": barcode}
            if status == "on_shelf":
                copy.update(status="on_shelf", status_text=rng.choice(["在架", "在架可借"]),
                            location=rng.choice(LOCATIONS))
            elif status == "on_loan":
                copy.update(status="on_loan", status_text=rng.choice(["已借出", "借出"]),
                            location=rng.choice(LOCATIONS), due_date=rng.choice(DUE_DATES))
            elif status == "library_use":
                copy.update(status="library_use", status_text=rng.choice(["仅供馆内阅览", "保存本，不外借"]),
                            location=rng.choice(READING_ROOMS))
            else:
                copy.update(status="unavailable", status_text=rng.choice(["修补中", "剔旧处理中", "丢失"]),
                            location=rng.choice(LOCATIONS))
            copies.append(copy)

    # The first edition shows every outcome in a known place, for the README and the tests:
    # SZL has copies on the shelf, GZL has them all on loan, SHL only in the reading room,
    # HZL does not hold it.
    first = editions[0]
    add("SZL", first, "on_shelf", 2)
    add("SZL", first, "on_loan", 1)
    add("GZL", first, "on_loan", 2)
    add("SHL", first, "library_use", 1)
    fixed_places = {"SZL", "GZL", "SHL", "HZL"}

    for index, edition in enumerate(editions):
        popular = edition["rating_count"] >= 100000
        for lib in codes:
            if index == 0 and lib in fixed_places:
                continue
            if rng.random() > (0.6 if popular else 0.3):
                continue  # not held here
            n = rng.choice([1, 1, 1, 2, 2, 3])
            roll = rng.random()
            if roll < 0.15:
                add(lib, edition, "on_loan", n)  # every copy out
            elif roll < 0.22:
                add(lib, edition, "library_use", 1)
            else:
                for _ in range(n):
                    add(lib, edition, rng.choices(["on_shelf", "on_loan", "library_use", "unavailable"],
                                                  [0.55, 0.33, 0.06, 0.06])[0], 1)

    catalogue = {
        "libraries": libraries,
        "editions": editions,
        "copies": copies,
        "releases": [{"version": "2.1.0", "download_url": "https://github.com/lendwise/lendwise/releases",
                      "notes": "示例目录附带的版本记录。", "published": "2026-12-01"}],
    }
    out = HERE / "catalogue.json"
    with out.open("w", encoding="utf-8") as f:
        f.write("{\n")
        sections = list(catalogue.items())
        for si, (key, items) in enumerate(sections):
            f.write(f'  "{key}": [\n')
            for i, item in enumerate(items):
                f.write("    " + json.dumps(item, ensure_ascii=False) + ("," if i + 1 < len(items) else "") + "\n")
            f.write("  ]" + ("," if si + 1 < len(sections) else "") + "\n")
        f.write("}\n")
    print(f"{out}: {len(libraries)} libraries, {len(editions)} editions, {len(copies)} copies")


if __name__ == "__main__":
    main()
