#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Runs the examples of the documentation and checks its links.

    tools/docs-test.py --build BUILD [--python PYTHON] [PAGE.md ...]
    tools/docs-test.py --links-only [PAGE.md ...]

Without pages: README.md, CHANGELOG.md and every page of docs/. Each page runs in a sandbox of its
own: a copy of the source tree (so that an example may write docs/world.png or out/), with
`build` leading to BUILD, HOME a fresh folder, `ambrevil-sim` on the PATH, and `python3` the
interpreter the module was built for with the module importable, as in an activated virtual
environment. A page's blocks run in order in the same sandbox, so a file one block writes is
there for the next. The fenced blocks, by the language named after the fence:

  sh       run with bash (set -eo pipefail); it must succeed; its output is not compared.
  console  lines "$ command" (continued by lines "> ...") with what the command prints below
           them, standard error included, compared line by line; a line "..." stands for any
           number of lines, a line ending in " (re)" is a regular expression, and a last line
           "[N]" means that the command exits with N (without it: 0). Commands of a block share
           one shell.
  python   run with python3; it must succeed.
  pycon    ">>> " examples with their output, checked by Python's doctest.

A block whose first line is "# not run in CI: REASON" is left out, and counted. Other languages
(text, html, csv, ...) are not run; a "text" block whose lines read like commands is refused, so
that an example cannot hide in one. Links to files of the tree, to other pages and to their
headings' anchors must lead somewhere. README.md above 300 lines and dated lines ("4 January")
in README.md and docs/ give warnings."""

import argparse
import difflib
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
RUN = {"sh", "console", "python", "pycon"}
SKIP_MARK = re.compile(r"#\s*not run in CI:\s*(\S.*)$")
TIMEOUT = 600  # seconds for one block
README_LINES = 300
MONTHS = ("January|February|March|April|May|June|July|August|September|October|November|"
          "December")
DATED = re.compile(rf"\b\d{{1,2}} ({MONTHS})\b|\b({MONTHS}) \d{{1,2}}\b|\b({MONTHS}) \d{{4}}\b")


class Block:
    def __init__(self, page, line, language, lines):
        self.page, self.line, self.language, self.lines = page, line, language, lines

    @property
    def where(self):
        return f"{self.page}:{self.line}"

    def skip_reason(self):
        first = self.lines[0].lstrip("$ ") if self.lines else ""
        found = SKIP_MARK.match(first)
        return found.group(1) if found else None


def blocks_of(page, text):
    """The fenced blocks of a Markdown text, each with the line of its fence, its language and
    its lines (less the fence's indent)."""
    found, fence, start, language, body = [], None, 0, "", []
    for number, line in enumerate(text.splitlines(), 1):
        stripped = line.lstrip()
        indent = len(line) - len(stripped)
        if fence is None:
            opened = re.match(r"(`{3,}|~{3,})\s*([\w+-]*)", stripped)
            if opened:
                fence, language = opened.group(1), opened.group(2)
                start, body, depth = number, [], indent
        elif stripped.startswith(fence) and not stripped.strip(fence[0]).strip():
            found.append(Block(page, start, language.lower(), body))
            fence = None
        else:
            body.append(line[depth:] if line[:depth].strip() == "" else line)
    if fence is not None:
        raise SystemExit(f"{page}:{start}: a fenced block is not closed")
    return found


# Links and anchors.

def anchor_of(heading, seen):
    """GitHub's anchor for a heading: lower case, markup and punctuation dropped, spaces as
    hyphens; a repeated one gains -1, -2, ..."""
    text = re.sub(r"`([^`]*)`", r"\1", heading)
    text = re.sub(r"\[([^\]]*)\]\([^)]*\)", r"\1", text)
    text = re.sub(r"[^\w\- ]", "", text.strip().lower()).replace(" ", "-")
    count = seen.get(text, 0)
    seen[text] = count + 1
    return text if count == 0 else f"{text}-{count}"


def anchors_of(path):
    seen, anchors, fence = {}, set(), False
    for line in path.read_text(encoding="utf-8").splitlines():
        if re.match(r"\s*(```|~~~)", line):
            fence = not fence
        elif not fence and (heading := re.match(r"#{1,6}\s+(.*?)\s*#*\s*$", line)):
            anchors.add(anchor_of(heading.group(1), seen))
    return anchors


def outside_code(text):
    """The text with fenced blocks and inline code blanked out, line numbers kept."""
    lines, fence = [], False
    for line in text.splitlines():
        if re.match(r"\s*(```|~~~)", line):
            fence = not fence
            lines.append("")
        else:
            lines.append("" if fence else re.sub(r"`[^`]*`", "", line))
    return lines


def check_links(page, text):
    faults = []
    for number, line in enumerate(outside_code(text), 1):
        targets = re.findall(r"\]\(([^)\s]+)(?:\s+\"[^\"]*\")?\)", line)
        targets += re.findall(r"^\s*\[[^\]]+\]:\s*(\S+)", line)
        for target in targets:
            if re.match(r"[a-z][a-z0-9+.-]*:", target):  # https:, mailto:, ...
                continue
            file_part, _, anchor = target.partition("#")
            path = (page.parent / file_part).resolve() if file_part else page
            if not path.exists():
                faults.append(f"{page.relative_to(ROOT)}:{number}: link to {target}: no file "
                              f"{os.path.relpath(path, ROOT)}")
            elif anchor and path.suffix == ".md" and anchor not in anchors_of(path):
                faults.append(f"{page.relative_to(ROOT)}:{number}: link to {target}: "
                              f"{os.path.relpath(path, ROOT)} has no heading #{anchor}")
    return faults


def warnings_for(page, text):
    said = []
    name = str(page.relative_to(ROOT))
    if name == "README.md" and len(text.splitlines()) > README_LINES:
        said.append(f"warning: README.md has {len(text.splitlines())} lines; "
                    f"the front door keeps to about {README_LINES}")
    if name == "README.md" or name.startswith("docs/"):
        for number, line in enumerate(outside_code(text), 1):
            if DATED.search(line):
                said.append(f"warning: {name}:{number}: a dated line (figures and history "
                            f"belong in docs/performance.md and CHANGELOG.md): {line.strip()}")
    return said


# The sandbox.

def make_sandbox(build, python, module_path):
    folder = Path(tempfile.mkdtemp(prefix="ambrevil-docs-"))
    tree = folder / "tree"
    listed = subprocess.run(["git", "-C", str(ROOT), "ls-files", "--cached", "--others",
                             "--exclude-standard", "-z"], capture_output=True)
    if listed.returncode == 0:
        names = [n for n in listed.stdout.decode().split("\0") if n]
    else:  # not a git checkout: everything but the build folders
        names = [str(p.relative_to(ROOT)) for p in ROOT.rglob("*")
                 if p.is_file() and not p.relative_to(ROOT).parts[0].startswith("build")]
    for name in names:
        source = ROOT / name
        if source.is_file():
            (tree / name).parent.mkdir(parents=True, exist_ok=True)
            shutil.copy2(source, tree / name, follow_symlinks=False)
    # A repository of its own, as a clone is, for the examples that ask git which files are the
    # tree's; the build is not among them.
    git = ["git", "-C", str(tree), "-c", "user.name=docs-test",
           "-c", "user.email=docs-test@localhost"]
    for command in (["init", "-q"], ["add", "-A"], ["commit", "-q", "--no-verify", "-m", "tree"]):
        subprocess.run(git + command, check=True, capture_output=True)
    if build:
        (tree / "build").symlink_to(build)
    (folder / "home").mkdir()
    shims = folder / "bin"
    shims.mkdir()
    # As root (CI), sudo is the command itself; elsewhere the real one, never asking.
    (shims / "sudo").write_text('#!/bin/sh\n[ "$(id -u)" = 0 ] && exec "$@"\n'
                                'exec /usr/bin/sudo -n "$@"\n')
    if python:
        for name in ("python3", "python"):
            (shims / name).write_text(f'#!/bin/sh\nPYTHONPATH="{module_path}${{PYTHONPATH:+:'
                                      f'$PYTHONPATH}}" exec "{python}" "$@"\n')
    for shim in shims.iterdir():
        shim.chmod(0o755)
    environment = {key: value for key, value in os.environ.items()
                   if not key.startswith(("AMBREVIL_", "PYTHON", "VIRTUAL_ENV", "JUPYTER"))}
    path = [str(shims)] + ([f"{build}/src/cli"] if build else []) + [os.environ.get("PATH", "")]
    environment.update(HOME=str(folder / "home"), PATH=":".join(path), LC_ALL="C.UTF-8",
                       TZ="UTC", COLUMNS="80", TERM="dumb", PYTHONDONTWRITEBYTECODE="1")
    return folder, tree, environment


def padded(block, text_lines, first=""):
    """The block's text at the lines it has on its page, so that errors name the page's lines."""
    return first + "\n" * block.line + "\n".join(text_lines) + "\n"


def run(command, tree, environment, block, script):
    """Runs command over the block's script file; its output names the page, not the file."""
    # The output goes to a file, not a pipe, so that a process the block left running cannot
    # hold it open; the block has a session of its own, so that such processes end with it.
    with tempfile.TemporaryFile("w+", encoding="utf-8", errors="replace") as out:
        process = subprocess.Popen(command, cwd=tree, env=environment, stdin=subprocess.DEVNULL,
                                   stdout=out, stderr=subprocess.STDOUT, start_new_session=True)
        try:
            process.wait(timeout=TIMEOUT)
        except subprocess.TimeoutExpired:
            raise Failure(f"{block.where}: still running after {TIMEOUT} s")
        finally:
            try:
                os.killpg(process.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            process.wait()
        out.seek(0)
        output = out.read()
    output = output.replace(str(script), str(block.page)).replace(script.name, str(block.page))
    return subprocess.CompletedProcess(command, process.returncode, output)


class Failure(Exception):
    pass


def run_sh(block, tree, environment, scratch):
    script = scratch / f"block-{block.line}.sh"
    script.write_text(padded(block, block.lines, "set -eo pipefail"))
    done = run(["bash", "--noprofile", "--norc", str(script)], tree, environment, block, script)
    if done.returncode != 0:
        raise Failure(f"{block.where}: the sh block exited with {done.returncode}:\n"
                      f"{done.stdout}".rstrip())


def console_commands(block):
    """The console block as (line, command, expected lines)."""
    commands = []
    for offset, line in enumerate(block.lines, 1):
        if line.startswith("$ ") or line == "$":
            commands.append([block.line + offset, line[2:], []])
        elif line.startswith("> ") and commands and not commands[-1][2]:
            commands[-1][1] += "\n" + line[2:]
        elif commands:
            commands[-1][2].append(line)
        elif line.strip():
            raise Failure(f"{block.where}: a console block starts with its first '$ ' command")
    return commands


def matches(expected, actual):
    """Whether the actual lines fit the expected ones, with '...' and ' (re)' lines."""
    if not expected:
        return not actual
    head, rest = expected[0], expected[1:]
    if head == "...":
        return any(matches(rest, actual[i:]) for i in range(len(actual) + 1))
    if not actual:
        return False
    if head.endswith(" (re)"):
        fits = re.fullmatch(head[:-5], actual[0]) is not None
    else:
        fits = head == actual[0]
    return fits and matches(rest, actual[1:])


def run_console(block, tree, environment, scratch):
    commands = console_commands(block)
    marker = "@@docs-test@@"
    script = "".join(f"{command}\nprintf '\\n{marker} %s\\n' \"$?\"\n"
                     for _, command, _ in commands)
    path = scratch / f"block-{block.line}.sh"
    path.write_text(script)
    done = run(["bash", "--noprofile", "--norc", str(path)], tree, environment, block, path)
    pieces = done.stdout.split(f"\n{marker} ")
    faults = []
    for index, (line, command, expected) in enumerate(commands):
        if index + 1 >= len(pieces):
            faults.append(f"{block.page}:{line}: the shell stopped before `{command}`:\n"
                          f"{done.stdout}")
            break
        text = pieces[index]
        if index > 0:  # the rest of the previous marker's line: its exit code
            code_text, _, text = text.partition("\n")
        code = pieces[index + 1].partition("\n")[0]
        actual = text.split("\n") if text else []
        want = list(expected)
        want_code = "0"
        if want and re.fullmatch(r"\[\d+\]", want[-1]):
            want_code = want.pop()[1:-1]
        while want and not want[-1].strip():
            want.pop()
        while actual and not actual[-1].strip():
            actual.pop()
        if not matches(want, actual) or code != want_code:
            diff = "\n".join(difflib.unified_diff(
                want + ([f"[{want_code}]"] if want_code != "0" else []),
                actual + ([f"[{code}]"] if code != "0" else []),
                "the page", "the command", lineterm=""))
            faults.append(f"{block.page}:{line}: `{command}` printed otherwise:\n{diff}")
    if faults:
        raise Failure("\n".join(faults))


def run_python(block, tree, environment, scratch):
    script = scratch / f"block-{block.line}.py"
    script.write_text(padded(block, block.lines))
    done = run(["python3", str(script)], tree, environment, block, script)
    if done.returncode != 0:
        raise Failure(f"{block.where}: the python block failed:\n{done.stdout}".rstrip())


def run_pycon(block, tree, environment, scratch):
    # Python's doctest reads a text file of examples and names the failing line in it.
    examples = scratch / f"block-{block.line}.txt"
    examples.write_text(padded(block, block.lines))
    done = run(["python3", "-m", "doctest", str(examples)], tree, environment, block, examples)
    if done.returncode != 0 or done.stdout.strip():
        raise Failure(f"{block.where}: the pycon block failed:\n{done.stdout}".rstrip())


RUNNERS = {"sh": run_sh, "console": run_console, "python": run_python, "pycon": run_pycon}
LOOKS_LIKE_COMMANDS = re.compile(r"^\s*(\$ |>>> |build/|\./tools/|tools/|ambrevil-sim )")


def check_page(page, args):
    text = page.read_text(encoding="utf-8")
    name = page.relative_to(ROOT)
    faults = check_links(page, text)
    for said in warnings_for(page, text):
        print(said)
    blocks = blocks_of(name, text)
    for block in blocks:
        if block.language in ("text", "") and any(map(LOOKS_LIKE_COMMANDS.match, block.lines)):
            faults.append(f"{block.where}: a '{block.language or 'plain'}' block that reads "
                          f"like commands: mark it sh, console, python or pycon")
    ran = failed = skipped = 0
    if not args.links_only:
        runnable = [b for b in blocks if b.language in RUN]
        if runnable:
            folder, tree, environment = make_sandbox(args.build, args.python, args.module_path)
            try:
                for block in runnable:
                    if block.skip_reason():
                        skipped += 1
                        continue
                    started = time.monotonic()
                    try:
                        RUNNERS[block.language](block, tree, environment, folder)
                        ran += 1
                    except Failure as failure:
                        faults.append(str(failure))
                        failed += 1
                    if args.verbose:
                        print(f"{block.where}: {block.language}, "
                              f"{time.monotonic() - started:.1f} s")
            finally:
                if args.keep:
                    print(f"{name}: sandbox kept in {folder}")
                else:
                    shutil.rmtree(folder, ignore_errors=True)
    return faults, ran, failed, skipped


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("pages", nargs="*", type=Path)
    parser.add_argument("--build", type=Path, help="the CMake build folder (its runner)")
    parser.add_argument("--python", help="the interpreter the module is built for")
    parser.add_argument("--module-path", help="the folder holding the package ambrevil "
                        "(default: BUILD/python)")
    parser.add_argument("--links-only", action="store_true", help="check links only")
    parser.add_argument("--keep", action="store_true", help="keep the sandboxes")
    parser.add_argument("--verbose", action="store_true", help="name each block and its time")
    args = parser.parse_args()
    # Stopped (ctest's timeout, Ctrl-C), the sandboxes and the blocks' processes go too.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    if not args.links_only:
        if not args.build or not (args.build / "src/cli/ambrevil-sim").is_file():
            parser.error("--build must name a build folder with src/cli/ambrevil-sim")
        args.build = args.build.resolve()
        args.python = args.python or "/usr/bin/python3"
        args.module_path = args.module_path or str(args.build / "python")
    pages = [p.resolve() for p in args.pages] or (
        [ROOT / "README.md", ROOT / "CHANGELOG.md"] + sorted((ROOT / "docs").glob("*.md")))
    faults, ran, failed, skipped = [], 0, 0, 0
    for page in pages:
        if not page.is_file() or ROOT not in page.parents:
            parser.error(f"{page}: not a page of this tree")
        page_faults, page_ran, page_failed, page_skipped = check_page(page, args)
        faults += page_faults
        ran += page_ran
        failed += page_failed
        skipped += page_skipped
    for fault in faults:
        print(fault)
    if not args.links_only:
        # A check that ran nothing checked nothing.
        if ran + failed + skipped == 0:
            print("docs-test.py: no example found (for links alone: --links-only)",
                  file=sys.stderr)
            return 1
        # The blocks; a page's broken links fail it too.
        print(f"examples: {ran} passed, {failed} failed, {skipped} skipped")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
