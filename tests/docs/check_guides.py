#!/usr/bin/env python3
"""The guides' commands are commands that work.

1. Every shell block marked with the line <!-- runnable --> just before it is
   run, line by line with bash -e, in a scratch site of its own: a directory
   whose build/bin holds a copy of zvtool (so the tool's program directory,
   its settings and its default database are the scratch site's, never the
   build tree's).
2. Every zvtool command a guide names (`zvtool db backup --keep 3`,
   `build/bin/zvtool report --pdf ...`) exists: `zvtool <command> --help`
   answers with exit code 0, and names each option the guide gives it.

Usage: check_guides.py ZVTOOL FILE.md...
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

ZVTOOL = sys.argv[1]
GUIDES = sys.argv[2:]
failures = []


def blocks(text):
    """Code blocks (fenced or indented by four blanks) with the line before them."""
    lines = text.split("\n")
    i = 0
    while i < len(lines):
        line = lines[i]
        if line.startswith("```"):
            j = i + 1
            while j < len(lines) and not lines[j].startswith("```"):
                j += 1
            yield i, lines[i - 1] if i else "", lines[i + 1:j]
            i = j + 1
            continue
        if line.startswith("    ") and (i == 0 or not lines[i - 1].strip()):
            j = i
            while j < len(lines) and (lines[j].startswith("    ") or not lines[j].strip()):
                j += 1
            body = [l[4:] for l in lines[i:j]]
            while body and not body[-1].strip():
                body.pop()
            # The marker sits on the line before the blank line above the block.
            yield i, lines[i - 2] if i >= 2 else "", body
            i = j
            continue
        i += 1


def run_block(guide, start, body):
    with tempfile.TemporaryDirectory() as site:
        os.makedirs(os.path.join(site, "build", "bin"))
        shutil.copy2(ZVTOOL, os.path.join(site, "build", "bin", "zvtool"))
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
        for command in body:
            if not command.strip() or command.lstrip().startswith("#"):
                continue
            r = subprocess.run(["bash", "-e", "-c", command], cwd=site, env=env, capture_output=True, text=True,
                               timeout=300)
            if r.returncode != 0:
                failures.append(f"{guide}:{start + 1}: `{command}` exited with {r.returncode}: {r.stderr.strip()}")
                return


COMMAND = re.compile(r"(?:^|[\s`(/])zvtool((?: [^\s`|;&)#]+)*)")


def code_of(text):
    """(line number, code) of every code block line and every `code span`."""
    in_fence = False
    for lineno, line in enumerate(text.split("\n"), 1):
        if line.startswith("```"):
            in_fence = not in_fence
            continue
        if in_fence or line.startswith("    "):
            yield lineno, re.sub(r"\s#\s.*$", "", line)  # without the shell comment
        else:
            for span in re.findall(r"`([^`]+)`", line):
                yield lineno, span


def named_commands(text):
    """(command words, options) of every zvtool command the text shows as code."""
    for lineno, line in code_of(text):
        for m in COMMAND.finditer(line):
            words = m.group(1).split()
            if not words or words[0].startswith("-") or not re.fullmatch(r"[a-z0-9-]+", words[0]):
                continue  # the tool itself (--help, --version) or a placeholder
            command = words[:2] if words[0] == "db" and len(words) > 1 else words[:1]
            if not all(re.fullmatch(r"[a-z0-9-]+", w) for w in command):
                continue
            options = [w.split("=")[0] for w in words[len(command):]
                       if re.fullmatch(r"--[a-z][a-z0-9-]*(=.*)?", w) and w != "--help"]
            yield lineno, command, options


helps = {}


def help_of(command):
    key = " ".join(command)
    if key not in helps:
        r = subprocess.run([ZVTOOL] + command + ["--help"], capture_output=True, text=True, timeout=60)
        helps[key] = r.stdout if r.returncode == 0 else None
    return helps[key]


checked = 0
ran = 0
for guide in GUIDES:
    text = open(guide, encoding="utf-8").read()
    for start, before, body in blocks(text):
        if before.strip() == "<!-- runnable -->":
            run_block(guide, start, body)
            ran += 1
    for lineno, command, options in named_commands(text):
        checked += 1
        help_text = help_of(command)
        if help_text is None:
            failures.append(f"{guide}:{lineno}: `zvtool {' '.join(command)}` is no command of the tool")
            continue
        for option in options:
            if not re.search(re.escape(option) + r"(?![a-z0-9-])", help_text):
                failures.append(f"{guide}:{lineno}: `zvtool {' '.join(command)}` has no option {option}")

if ran == 0:
    failures.append("no block of the guides is marked <!-- runnable -->")
for f in failures:
    print(f)
print(f"{ran} runnable blocks run, {checked} named commands checked, {len(failures)} failures")
sys.exit(1 if failures else 0)
