#!/usr/bin/python3
"""Subsets EB Garamond to the three WOFF2 faces the page embeds.

The sources are the OFL-licensed TrueType files of the npm package @expo-google-fonts/eb-garamond
(installed by scripts/setup.sh). Each face keeps Latin with the French letters, the typographic
punctuation and symbols the page writes, and every further character found in the given text
files (the page and its text table), so a new caption never falls back to another face unnoticed.
Kerning, ligatures and the figure styles (tabular, lining, old-style) are kept; everything else
the page does not use is dropped. The output is byte-for-byte reproducible.

    subset-fonts.py SOURCE_PACKAGE_DIR OUTPUT_DIR [TEXT_FILE ...]
"""

import sys
from pathlib import Path

from fontTools import subset

FACES = {
    "EBGaramond-Regular.woff2": "400Regular/EBGaramond_400Regular.ttf",
    "EBGaramond-Italic.woff2": "400Regular_Italic/EBGaramond_400Regular_Italic.ttf",
    "EBGaramond-Bold.woff2": "700Bold/EBGaramond_700Bold.ttf",
}

# Basic Latin, Latin-1 and Latin Extended-A (French: œ, Œ, Ÿ), general punctuation (the hair,
# thin and no-break spaces, dashes, quotes, ellipsis), arrows, the minus sign and the maths the
# captions use, geometric shapes (legend marks, arrow buttons) and the f-ligatures.
UNICODE_RANGES = [
    (0x0020, 0x007E),
    (0x00A0, 0x017F),
    (0x0192, 0x0192),
    (0x02C6, 0x02DD),
    (0x2000, 0x206F),
    (0x20AC, 0x20AC),
    (0x2116, 0x2122),
    (0x2190, 0x21FF),
    (0x2212, 0x2212),
    (0x2248, 0x2248),
    (0x2260, 0x2265),
    (0x25A0, 0x25FF),
    (0x266D, 0x266F),
    (0xFB00, 0xFB06),
]

# OpenType features the page relies on: kerning and mark placement, standard ligatures, and the
# figure styles (readouts ask for tabular figures).
LAYOUT_FEATURES = ["kern", "mark", "mkmk", "liga", "rlig", "clig", "calt", "ccmp", "locl",
                   "case", "lnum", "onum", "pnum", "tnum"]


def wanted_code_points(text_files):
    points = set()
    for first, last in UNICODE_RANGES:
        points.update(range(first, last + 1))
    for path in text_files:
        points.update(ord(ch) for ch in Path(path).read_text(encoding="utf-8-sig") if ord(ch) >= 0x20)
    return points


def subset_face(source, target, code_points):
    options = subset.Options()
    options.flavor = "woff2"
    options.layout_features = LAYOUT_FEATURES
    options.name_IDs = ["*"]  # keeps the copyright and licence records the OFL asks for
    options.name_languages = ["*"]
    options.notdef_outline = True
    options.recalc_timestamp = False
    font = subset.load_font(str(source), options)
    subsetter = subset.Subsetter(options)
    subsetter.populate(unicodes=sorted(code_points))
    subsetter.subset(font)
    subset.save_font(font, str(target), options)


def main(argv):
    if len(argv) < 3:
        sys.exit(__doc__)
    package, output = Path(argv[1]), Path(argv[2])
    code_points = wanted_code_points(argv[3:])
    output.mkdir(parents=True, exist_ok=True)
    for name, source in FACES.items():
        subset_face(package / source, output / name, code_points)
    licence = (package / "LICENSE_FONT").read_bytes()
    (output / "OFL.txt").write_bytes(licence)


if __name__ == "__main__":
    main(sys.argv)
