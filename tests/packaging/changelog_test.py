# SPDX-License-Identifier: MIT
"""packaging/changelog.py: the AppStream releases and the Debian changelog it writes from a
small changelog, worked out by hand, and the changelogs it refuses."""

import os
import sys
import unittest

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                "packaging"))
import changelog  # noqa: E402

SMALL = """\
# Changelog

Text before the first release is left out.

## [Unreleased]

### Added

- Not released yet.

## [1.10.0] - 2027-03-01

Faster & <smaller>.

### Fixed

- The `--png` picture after a
  resumed run, see [the notes](https://example.org/notes).
- Two.

## [1.9.2] - 2024-02-29

### Removed

- The old format.

[1.10.0]: https://example.org/1.10.0
"""

APPSTREAM = """\
  <releases>
    <release version="1.10.0" date="2027-03-01">
      <description>
        <p>Faster &amp; &lt;smaller&gt;.</p>
        <p>Fixed:</p>
        <ul>
          <li>The <code>--png</code> picture after a resumed run, see the notes.</li>
          <li>Two.</li>
        </ul>
      </description>
    </release>
    <release version="1.9.2" date="2024-02-29">
      <description>
        <p>Removed:</p>
        <ul>
          <li>The old format.</li>
        </ul>
      </description>
    </release>
  </releases>"""

# 2027-03-01 is a Monday, 2024-02-29 a Thursday.
DEBIAN = """\
pkg (1.10.0) unstable; urgency=medium

  * Faster & <smaller>.
  * Fixed:
    - The --png picture after a resumed run, see the notes.
    - Two.

 -- A Packager <a@example.org>  Mon, 01 Mar 2027 12:00:00 +0000

pkg (1.9.2) unstable; urgency=medium

  * Removed:
    - The old format.

 -- A Packager <a@example.org>  Thu, 29 Feb 2024 12:00:00 +0000
"""


class Outputs(unittest.TestCase):
    def test_appstream_and_debian_from_the_same_releases(self):
        releases = changelog.parse(SMALL)
        self.assertEqual([r.version for r in releases], ["1.10.0", "1.9.2"])
        self.assertEqual(changelog.appstream_releases(releases), APPSTREAM)
        self.assertEqual(changelog.debian_changelog(releases, "pkg", "A Packager <a@example.org>"),
                         DEBIAN)

    def test_long_items_wrap_within_80_columns(self):
        words = " ".join(["word"] * 60)
        releases = changelog.parse(f"## [1.0.0] - 2026-01-01\n\n### Added\n\n- {words}\n")
        lines = changelog.debian_changelog(releases, "pkg", "A <a@b.c>").splitlines()
        self.assertTrue(all(len(line) <= 80 for line in lines))
        items = [line for line in lines if line.startswith("    - ")]
        continued = [line for line in lines if line.startswith("      word")]
        self.assertEqual(len(items), 1)
        self.assertEqual(" ".join(w for line in [items[0][6:]] + continued for w in line.split()),
                         words)

    def test_template_gets_releases_and_values(self):
        template = "<c>\n  <url>@HOME@/x?a=1&amp;b</url>\n    @AMBREVIL_RELEASES@\n</c>\n"
        releases = changelog.parse("## [2.0.0] - 2026-01-01\n\n### Added\n\n- A.\n")
        text = changelog.fill_template(template, releases, {"HOME": "https://h.org"})
        self.assertIn("<url>https://h.org/x?a=1&amp;b</url>", text)
        self.assertIn('    <releases>\n      <release version="2.0.0" date="2026-01-01">', text)
        with self.assertRaisesRegex(changelog.ChangelogError, "@HOME@ was given no value"):
            changelog.fill_template(template, releases, {})
        with self.assertRaisesRegex(changelog.ChangelogError, "no line @AMBREVIL_RELEASES@"):
            changelog.fill_template("<c/>\n", releases, {})

    def test_release_date_of_a_version(self):
        releases = changelog.parse(SMALL)
        # 2024-02-29 00:00 UTC is 19782 days after 1970-01-01.
        self.assertEqual(changelog.release_date(releases, "1.9.2"),
                         f"2024-02-29;{19782 * 86400}")
        with self.assertRaisesRegex(changelog.ChangelogError, "no release 1.9.3"):
            changelog.release_date(releases, "1.9.3")


class Refusals(unittest.TestCase):
    CASES = [
        ("## 1.0.0 - 2026-01-01\n", "1: expected '## [Unreleased]'"),
        ("## [1.0.0] 2026-01-01\n", "1: expected"),
        ("## [1.0.0] - 2026-02-30\n### Added\n- A.\n", "1: 2026-02-30 is not a date"),
        ("## [1.0.0] - 2026-01-01\n### Addded\n- A.\n", "2: 'Addded' is none of"),
        ("## [1.0.0] - 2026-01-01\n- A.\n", "2: a list item belongs under"),
        ("## [1.0.0] - 2026-01-01\n### Added\n* A.\n", "3: list items start with '- '"),
        ("## [1.0.0] - 2026-01-01\n### Added\n- A.\n  - B.\n", "4: nested lists"),
        ("## [1.0.0] - 2026-01-01\n### Added\n\n  stray\n", "4: an indented line continues"),
        ("## [1.0.0] - 2026-01-01\n#### Detail\n", "2: unexpected heading"),
        ("## [1.0.0] - 2026-01-01\n### Added\n- A.\n## [Unreleased]\n",
         "4: [Unreleased] must come before"),
        ("## [1.0.0] - 2026-01-01\n### Added\n- A.\n## [1.0.0] - 2025-01-01\n### Added\n- B.\n",
         "4: 1.0.0 must be older than 1.0.0"),
        ("## [1.0.0] - 2026-01-01\n### Added\n- A.\n## [1.1.0] - 2025-01-01\n### Added\n- B.\n",
         "4: 1.1.0 must be older than 1.0.0"),
        ("## [2.0.0] - 2026-01-01\n### Added\n- A.\n## [1.0.0] - 2026-06-01\n### Added\n- B.\n",
         "4: 1.0.0 is dated after 2.0.0"),
        ("## [1.0.0] - 2026-01-01\n", "release 1.0.0 says nothing"),
    ]

    def test_malformed_changelogs_are_refused_with_their_line(self):
        for text, message in self.CASES:
            with self.subTest(text=text):
                with self.assertRaises(changelog.ChangelogError) as caught:
                    changelog.parse(text, "CL.md")
                self.assertIn(message, str(caught.exception))

    def test_unpaired_backtick_and_bad_maintainer(self):
        releases = changelog.parse("## [1.0.0] - 2026-01-01\n### Added\n- The `x option.\n")
        with self.assertRaisesRegex(changelog.ChangelogError, "unpaired `"):
            changelog.appstream_releases(releases)
        with self.assertRaisesRegex(changelog.ChangelogError, "Name <address>"):
            changelog.debian_changelog(releases, "pkg", "nobody")


if __name__ == "__main__":
    unittest.main()
