#!/usr/bin/env python3
"""Compares two folders of headless event streams as if the objects' ids were not
there: in each file every id is renumbered 1, 2, 3... in the order it first
appears ("id":N in JSON lines, id=N in text lines), then the files are compared
line by line. It also checks that the renumbering is one object for one object
and keeps the order of the original numbers, so both runs made the same objects
in the same creation order and only the numbers differ.

    tools/streams/same_but_ids.py OLD_DIR NEW_DIR

Exit status 0 when every file matches so.
"""
import os
import re
import sys

ID = re.compile(r'("id":|\bid=)(\d+)')


def renumber(text):
    seen = {}

    def sub(m):
        n = int(m.group(2))
        if n not in seen:
            seen[n] = len(seen) + 1
        return m.group(1) + str(seen[n])

    return ID.sub(sub, text), seen


def main(argv):
    if len(argv) != 3:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    old_dir, new_dir = argv[1], argv[2]
    bad = 0
    for name in sorted(os.listdir(old_dir)):
        old_path, new_path = os.path.join(old_dir, name), os.path.join(new_dir, name)
        if not os.path.exists(new_path):
            print(f"{name}: missing in {new_dir}")
            bad += 1
            continue
        with open(old_path, encoding="utf-8") as f:
            old = f.read()
        with open(new_path, encoding="utf-8") as f:
            new = f.read()
        if old == new:
            print(f"{name}: identical")
            continue
        old_r, old_ids = renumber(old)
        new_r, new_ids = renumber(new)
        if old_r != new_r:
            for i, (a, b) in enumerate(zip(old_r.splitlines(), new_r.splitlines())):
                if a != b:
                    print(f"{name}: differs beyond ids at line {i + 1}:\n  old {a}\n  new {b}")
                    break
            else:
                print(f"{name}: differs beyond ids (line count {len(old_r.splitlines())} vs {len(new_r.splitlines())})")
            bad += 1
            continue
        # Same text after renumbering: pair each old number with the new one in its
        # place and check the pairing keeps their order.
        by_rank_new = {rank: n for n, rank in new_ids.items()}
        pairs = sorted((o, by_rank_new[rank]) for o, rank in old_ids.items())
        ordered = all(a[1] < b[1] for a, b in zip(pairs, pairs[1:]))
        moved = sum(1 for o, n in pairs if o != n)
        lines = sum(1 for a, b in zip(old.splitlines(), new.splitlines()) if a != b)
        print(f"{name}: same but ids ({len(pairs)} objects, {moved} renumbered, {lines} lines differ), "
              + ("creation order kept" if ordered else "CREATION ORDER CHANGED"))
        if not ordered:
            bad += 1
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
