#!/usr/bin/python3
"""Checks the page's generated assets: the three subset EB Garamond faces and the plate image.

    generated_assets_test.py GENERATED_DIR SOURCE_DIR
"""

import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

from fontTools.ttLib import TTFont
from PIL import Image

GENERATED = Path(sys.argv[1]) if len(sys.argv) > 1 else Path("build/web-generated")
SOURCE = Path(sys.argv[2]) if len(sys.argv) > 2 else Path(".")
FACES = ["EBGaramond-Regular.woff2", "EBGaramond-Italic.woff2", "EBGaramond-Bold.woff2"]
PACKAGE = SOURCE / "node_modules/@expo-google-fonts/eb-garamond"
PAGE_TEXTS = [SOURCE / "Source/ui/public/index.html", SOURCE / "Source/ui/public/js/i18n.js"]

# French letters and the typographic signs the captions and readouts use.
REQUIRED_TEXT = ("àâæçéèêëîïôœùûüÿÀÂÆÇÉÈÊËÎÏÔŒÙÛÜŸ«»’‘“”–—…·×−→↔≈\u00a0\u200a"
                 "0123456789%°ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")


def features(font, table):
    if table not in font:
        return set()
    return {record.FeatureTag for record in font[table].table.FeatureList.FeatureRecord}


class FontSubsets(unittest.TestCase):
    def test_each_face_is_woff2_with_kerning_and_tabular_figures(self):
        for face in FACES:
            with self.subTest(face=face):
                font = TTFont(GENERATED / "fonts" / face)
                self.assertEqual(font.flavor, "woff2")
                self.assertIn("kern", features(font, "GPOS"))
                self.assertIn("tnum", features(font, "GSUB"))
                self.assertNotIn("smcp", features(font, "GSUB"), "unused features are dropped")

    def test_tabular_figures_share_one_advance(self):
        font = TTFont(GENERATED / "fonts" / "EBGaramond-Regular.woff2")
        cmap, metrics = font.getBestCmap(), font["hmtx"].metrics
        substitutions = {}
        for lookup_index in (i for record in font["GSUB"].table.FeatureList.FeatureRecord
                             if record.FeatureTag == "tnum" for i in record.Feature.LookupListIndex):
            for sub in font["GSUB"].table.LookupList.Lookup[lookup_index].SubTable:
                substitutions.update(getattr(sub, "mapping", {}) or {})
        advances = {metrics[substitutions.get(cmap[ord(d)], cmap[ord(d)])][0] for d in "0123456789"}
        self.assertEqual(len(advances), 1, advances)

    def test_every_character_the_page_writes_is_kept_where_the_family_has_it(self):
        text = REQUIRED_TEXT + "".join(path.read_text(encoding="utf-8-sig") for path in PAGE_TEXTS)
        wanted = {ord(ch) for ch in text if ord(ch) >= 0x20}
        source = TTFont(PACKAGE / "400Regular/EBGaramond_400Regular.ttf").getBestCmap()
        for face in FACES:
            with self.subTest(face=face):
                kept = set(TTFont(GENERATED / "fonts" / face).getBestCmap())
                missing = sorted(chr(c) for c in wanted & set(source) - kept)
                self.assertEqual(missing, [])
        # The French letters must be in the family itself, not left to a fallback face.
        self.assertTrue({ord(ch) for ch in REQUIRED_TEXT if ch not in "\u200a"} <= set(source))

    def test_licence_ships_with_the_fonts(self):
        self.assertIn("SIL OPEN FONT LICENSE", (GENERATED / "fonts" / "OFL.txt").read_text(encoding="utf-8"))


class Plate(unittest.TestCase):
    def test_plate_is_a_634_by_868_rgba_image_with_ink_on_clear_paper(self):
        image = Image.open(GENERATED / "img" / "insects.png")
        self.assertEqual(image.size, (634, 868))
        self.assertEqual(image.mode, "RGBA")
        alpha = image.getchannel("A")
        histogram = alpha.histogram()
        clear = histogram[0] / (634 * 868)
        self.assertGreater(clear, 0.5, "mostly bare paper")
        self.assertLess(clear, 0.97, "with real engraving on it")


class Reproducible(unittest.TestCase):
    def test_scripts_reproduce_the_built_files_byte_for_byte(self):
        with tempfile.TemporaryDirectory() as scratch:
            out = Path(scratch)
            subprocess.run([sys.executable, SOURCE / "scripts/subset-fonts.py", PACKAGE, out / "fonts",
                            *PAGE_TEXTS], check=True)
            subprocess.run([sys.executable, SOURCE / "scripts/make-plate.py", out / "insects.png",
                            PACKAGE / "400Regular_Italic/EBGaramond_400Regular_Italic.ttf"], check=True)
            for face in FACES:
                self.assertEqual((out / "fonts" / face).read_bytes(), (GENERATED / "fonts" / face).read_bytes(), face)
            self.assertEqual((out / "insects.png").read_bytes(), (GENERATED / "img" / "insects.png").read_bytes())


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
