#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Turns CHANGELOG.md, the one record of the releases, into the forms the package carries.

  changelog.py date CHANGELOG VERSION
      prints "DATE;EPOCH" of release VERSION (a CMake list: YYYY-MM-DD, and its midnight UTC in
      seconds since 1970), or fails when the changelog has no such release
  changelog.py appstream CHANGELOG TEMPLATE OUTPUT [NAME=VALUE...]
      writes TEMPLATE with its line @AMBREVIL_RELEASES@ replaced by the <releases> of every
      release and each @NAME@ by VALUE
  changelog.py debian CHANGELOG PACKAGE MAINTAINER OUTPUT
      writes the Debian changelog of every release ("Name <address>" signs each entry)

The changelog keeps the Keep a Changelog form: "## [Unreleased]" (left out of the outputs), then
"## [X.Y.Z] - YYYY-MM-DD" newest first, each with paragraphs and "### Added" (Changed,
Deprecated, Removed, Fixed, Security) lists of "- " items, continued on lines indented by
spaces. `code` becomes <code> in AppStream; [text](address) keeps its text. Anything else is
refused with the line it is on, so that a mistake cannot reach a package unseen.
"""

import dataclasses
import datetime
import re
import sys
import textwrap
from xml.sax.saxutils import escape, quoteattr

KINDS = ("Added", "Changed", "Deprecated", "Removed", "Fixed", "Security")
RELEASE = re.compile(r"## \[(\d+(?:\.\d+)*)\] - (\d{4}-\d{2}-\d{2})")
UNRELEASED = re.compile(r"## \[Unreleased\]")
LINK_DEFINITION = re.compile(r"\[[^\]]+\]: \S+")
LINK = re.compile(r"\[([^\]]+)\]\([^)]+\)")


class ChangelogError(Exception):
    pass


@dataclasses.dataclass
class Block:
    kind: str  # "p" for a paragraph, else the heading of a list of items (one of KINDS)
    texts: list


@dataclasses.dataclass
class Release:
    version: str
    date: datetime.date
    blocks: list


def parse(text, path="CHANGELOG.md"):
    """The released entries of the changelog, newest first."""
    releases = []
    current = None  # the release being read, or None before the first and in Unreleased
    in_section = False  # past the first "## " heading
    block = None
    paragraph_open = False  # the last line read belongs to a paragraph or an item

    def fail(number, message):
        raise ChangelogError(f"{path}:{number}: {message}")

    for number, line in enumerate(text.splitlines(), 1):
        line = line.rstrip()
        if not line:
            paragraph_open = False
            continue
        if line.startswith("# ") and not in_section:
            continue
        if line.startswith("## "):
            in_section = True
            paragraph_open = False
            block = None
            if UNRELEASED.fullmatch(line):
                if releases or current:
                    fail(number, "[Unreleased] must come before every release")
                current = None
                continue
            match = RELEASE.fullmatch(line)
            if not match:
                fail(number, "expected '## [Unreleased]' or '## [X.Y.Z] - YYYY-MM-DD', "
                     f"got '{line}'")
            try:
                date = datetime.date.fromisoformat(match[2])
            except ValueError:
                fail(number, f"{match[2]} is not a date")
            current = Release(match[1], date, [])
            if releases:
                newer = releases[-1]
                if version_key(current.version) >= version_key(newer.version):
                    fail(number, f"{current.version} must be older than {newer.version} above it")
                if current.date > newer.date:
                    fail(number, f"{current.version} is dated after {newer.version} above it")
            releases.append(current)
            continue
        if not in_section or LINK_DEFINITION.fullmatch(line):
            continue
        if line.startswith("### "):
            kind = line[4:].strip()
            if kind not in KINDS:
                fail(number, f"'{kind}' is none of {', '.join(KINDS)}")
            block = Block(kind, [])
            if current:
                current.blocks.append(block)
            paragraph_open = False
            continue
        if line.startswith("#"):
            fail(number, f"unexpected heading '{line}'")
        if line.startswith("- "):
            if block is None or block.kind == "p":
                fail(number, "a list item belongs under a '### ' heading")
            block.texts.append(line[2:].strip())
            paragraph_open = True
            continue
        if line.startswith(" "):
            if line.lstrip().startswith(("- ", "* ")):
                fail(number, "nested lists are not supported")
            if not paragraph_open:
                fail(number, "an indented line continues an item or a paragraph")
            block.texts[-1] += " " + line.strip()
            continue
        if line.startswith(("* ", "+ ")) or re.match(r"\d+\. ", line):
            fail(number, "list items start with '- '")
        if paragraph_open:
            block.texts[-1] += " " + line.strip()
        else:
            block = Block("p", [line.strip()])
            if current:
                current.blocks.append(block)
        paragraph_open = True
    for release in releases:
        if not release.blocks:
            raise ChangelogError(f"{path}: release {release.version} says nothing")
    return releases


def version_key(version):
    return tuple(int(part) for part in version.split("."))


def plain(text):
    """Text without markup, for the Debian changelog."""
    return LINK.sub(r"\1", text).replace("`", "")


def markup(text):
    """Text as AppStream markup: escaped, with `code` as <code>."""
    pieces = LINK.sub(r"\1", text).split("`")
    if len(pieces) % 2 == 0:
        raise ChangelogError(f"unpaired ` in '{text}'")
    return "".join(
        escape(piece) if index % 2 == 0 else f"<code>{escape(piece)}</code>"
        for index, piece in enumerate(pieces))


def appstream_releases(releases, indent="  "):
    lines = [f"{indent}<releases>"]
    for release in releases:
        lines.append(f"{indent}  <release version={quoteattr(release.version)} "
                     f"date={quoteattr(release.date.isoformat())}>")
        lines.append(f"{indent}    <description>")
        for block in release.blocks:
            if block.kind == "p":
                lines += [f"{indent}      <p>{markup(text)}</p>" for text in block.texts]
                continue
            lines.append(f"{indent}      <p>{block.kind}:</p>")
            lines.append(f"{indent}      <ul>")
            lines += [f"{indent}        <li>{markup(text)}</li>" for text in block.texts]
            lines.append(f"{indent}      </ul>")
        lines.append(f"{indent}    </description>")
        lines.append(f"{indent}  </release>")
    lines.append(f"{indent}</releases>")
    return "\n".join(lines)


def debian_changelog(releases, package, maintainer):
    if not re.fullmatch(r"[^<>]+ <[^<>@\s]+@[^<>@\s]+>", maintainer):
        raise ChangelogError(f"the maintainer must read 'Name <address>', not '{maintainer}'")

    def wrapped(text, first, rest):
        return textwrap.wrap(plain(text), width=79, initial_indent=first,
                             subsequent_indent=rest, break_long_words=False,
                             break_on_hyphens=False)

    entries = []
    for release in releases:
        lines = [f"{package} ({release.version}) unstable; urgency=medium", ""]
        for block in release.blocks:
            if block.kind == "p":
                for text in block.texts:
                    lines += wrapped(text, "  * ", "    ")
                continue
            lines.append(f"  * {block.kind}:")
            for text in block.texts:
                lines += wrapped(text, "    - ", "      ")
        # Debian dates an entry to the second; a release is dated by its day, so noon UTC.
        stamp = datetime.datetime.combine(release.date, datetime.time(12),
                                          datetime.timezone.utc)
        lines += ["", f" -- {maintainer}  {stamp.strftime('%a, %d %b %Y %H:%M:%S +0000')}"]
        entries.append("\n".join(lines) + "\n")
    return "\n".join(entries)


def release_date(releases, version):
    for release in releases:
        if release.version == version:
            midnight = datetime.datetime.combine(release.date, datetime.time(),
                                                 datetime.timezone.utc)
            return f"{release.date.isoformat()};{int(midnight.timestamp())}"
    raise ChangelogError(f"CHANGELOG.md has no release {version}: add '## [{version}] - "
                         "YYYY-MM-DD' with what it brings (README: Releasing)")


def fill_template(template, releases, values):
    out = []
    for line in template.splitlines(keepends=True):
        if line.strip() == "@AMBREVIL_RELEASES@":
            indent = line[:len(line) - len(line.lstrip())]
            out.append(appstream_releases(releases, indent) + "\n")
        else:
            out.append(line)
    if out == template.splitlines(keepends=True):
        raise ChangelogError("the template has no line @AMBREVIL_RELEASES@")
    text = "".join(out)
    for name, value in values.items():
        text = text.replace(f"@{name}@", escape(value))
    leftover = re.search(r"@[A-Z_]+@", text)
    if leftover:
        raise ChangelogError(f"the template's {leftover[0]} was given no value")
    return text


def write(path, text):
    with open(path, "w", encoding="utf-8", newline="\n") as out:
        out.write(text)


def main(argv):
    if len(argv) < 3 or argv[1] not in ("date", "appstream", "debian"):
        print(__doc__, file=sys.stderr)
        return 2
    mode, path = argv[1], argv[2]
    try:
        with open(path, encoding="utf-8") as source:
            releases = parse(source.read(), path)
        if not releases:
            raise ChangelogError(f"{path}: no release yet")
        if mode == "date" and len(argv) == 4:
            print(release_date(releases, argv[3]))
        elif mode == "appstream" and len(argv) >= 5:
            values = dict(pair.split("=", 1) for pair in argv[5:])
            with open(argv[3], encoding="utf-8") as template:
                write(argv[4], fill_template(template.read(), releases, values))
        elif mode == "debian" and len(argv) == 6:
            write(argv[5], debian_changelog(releases, argv[3], argv[4]))
        else:
            print(__doc__, file=sys.stderr)
            return 2
    except (ChangelogError, OSError) as error:
        print(f"changelog.py: {error}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
