#!/usr/bin/env python3
"""check_language_tables.py LEVEL_JSON SHARED_JSON: every index the game reads from the
language table of level0 lies inside both its pairs: the editor's captions 0 to 27, each
TextLocalizer's textIndex, and each PartInfo's nameIndex (the part prefabs of the shared
assets) in both part-name tables; and each part's default name names its prefab (the name,
spaces taken out, within the prefab's name, letter case aside). Exit 0 when all hold, 1 with
what is wrong. The files are given as `orvex-data dump --json` writes them."""
import json
import sys

# The editor reads its captions up to this index; entries 19 and 20 are the help entries.
HIGHEST_CAPTION = 27


def objects_with(path, key):
    with open(path) as source:
        data = json.load(source)
    return [o["fields"] for o in data["objects"] if isinstance(o["fields"], dict) and key in o["fields"]]


def length(value):
    return len(value["Array"]) if isinstance(value, dict) and "Array" in value else len(value)


def main():
    level_path, shared_path = sys.argv[1:3]
    tables = objects_with(level_path, "defaultTexts")
    if len(tables) != 1:
        print(f"level0 holds {len(tables)} language tables, one expected")
        return 1
    table = tables[0]
    texts = range(HIGHEST_CAPTION + 1)
    labels = [f["textIndex"] for f in objects_with(level_path, "textIndex")]
    parts = [f["nameIndex"] for f in objects_with(shared_path, "nameIndex")]
    failed = False
    for pair, indices in (("Texts", list(texts) + labels), ("PartNames", parts)):
        for language in ("default", "russian"):
            size = length(table[language + pair])
            outside = sorted({i for i in indices if not 0 <= i < size})
            if outside:
                print(f"{language}{pair} has {size} entries; the game reads {outside}")
                failed = True
    with open(shared_path) as source:
        by_id = {o["localID"]: o["fields"] for o in json.load(source)["objects"] if isinstance(o["fields"], dict)}
    names = table["defaultPartNames"]
    names = names["Array"] if isinstance(names, dict) else names
    for info in objects_with(shared_path, "nameIndex"):
        prefab = by_id.get(info["m_GameObject"]["m_PathID"], {}).get("m_Name", "")
        label = names[info["nameIndex"]] if 0 <= info["nameIndex"] < len(names) else ""
        if label.replace(" ", "").lower() not in prefab.lower():
            print(f"the part {prefab} is labelled {label!r}")
            failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
