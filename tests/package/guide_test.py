#!/usr/bin/env python3
"""Runs the commands of the operator's guide against the unpacked packages.

    guide_test.py <guide.md> <packages folder> <version> <deb architecture>

The guide's fenced blocks:
  sh            run, in order, as one shell script in a scratch folder that
                holds the packages; "/opt/tesvora" stands for a folder of the
                scratch area, so the guide's own install commands unpack the
                archive that the tools then run from;
  output        compared with what the sh block before it printed;
  sh admin, bat, powershell
                commands for root, Windows or the hotel's own SQL Server: every
                package, packaged file and tool option they name must exist.
Every version number the guide names must be the release's.
Prints one line per check; exits 1 on the first failure.
"""

import os
import re
import shutil
import subprocess
import sys
import tarfile
import tempfile
import zipfile

FENCE = re.compile(r"^```(.*)$")
TOOLS = ("tesvora-export", "tesvora-settings", "tesvora-identity", "tesvora-hoteldb",
         "tesvora-schemadump")


def fail(message):
    print("FAIL " + message)
    sys.exit(1)


def blocks(text):
    """The fenced blocks as (info string, body, line number)."""
    found, info, body, start = [], None, [], 0
    for number, line in enumerate(text.splitlines(), 1):
        match = FENCE.match(line)
        if match and info is None:
            info, body, start = match.group(1).strip(), [], number
        elif match and line.strip() == "```":
            found.append((info, "\n".join(body) + "\n", start))
            info = None
        elif info is not None:
            body.append(line)
    if info is not None:
        fail(f"guide line {start}: a block is not closed")
    return found


def check_versions(text, version):
    for pattern in (r"tesvora[-_](\d+\.\d+\.\d+)", r"NavisionExport (\d+\.\d+\.\d+)",
                    r"^Release (\d+\.\d+\.\d+)",
                    r"^tesvora-\w+ (\d+\.\d+\.\d+)$"):
        for match in re.finditer(pattern, text, re.MULTILINE):
            if match.group(1) != version:
                fail(f"the guide names version {match.group(1)}, the release is {version}")
    print(f"PASS every version the guide names is {version}")


def help_text(prefix, words):
    """The --help of a tool, or of its subcommand when the words name one."""
    command = [os.path.join(prefix, "bin", words[0])]
    if len(words) > 1 and not words[1].startswith("-"):
        command.append(words[1])
    result = subprocess.run(command + ["--help"], capture_output=True, text=True)
    if result.returncode != 0:
        fail(f"{' '.join(command)} --help exits with {result.returncode}")
    return result.stdout


def check_static(info, body, line, packages, prefix, zip_files):
    for text in body.splitlines():
        words = text.split()
        if words and words[0] == "sudo":
            words = words[1:]
        for word in words:
            if re.fullmatch(r"\.?/?tesvora[-_][\w.+-]+\.(zip|deb|tar\.gz)", word):
                if not os.path.exists(os.path.join(packages, os.path.basename(word))):
                    fail(f"guide line {line}: {word} is not among the packages")
            elif word.startswith("/opt/tesvora/"):
                if not os.path.exists(prefix + word[len("/opt/tesvora"):]):
                    fail(f"guide line {line}: {word} is not in the package")
        if info in ("bat", "powershell"):
            for name in re.findall(r"([\w.-]+\.(?:dll|sample))\b", text.replace("\\", "/")):
                if name not in zip_files:
                    fail(f"guide line {line}: {name} is not in the Windows archive")
        if words and words[0] in TOOLS:
            usage = help_text(prefix, words)
            for option in (w.split("=")[0] for w in words if w.startswith("--")):
                if not re.search(re.escape(option) + r"(?![\w-])", usage):
                    fail(f"guide line {line}: {words[0]} has no option {option}")
    print(f"PASS guide line {line}: the {info} block names what exists")


def run_sh(script_blocks, work, root):
    marker = "@@@ guide block {} @@@"
    script = ["set -eu"]
    for index, (body, line) in enumerate(script_blocks):
        script.append(f"echo '{marker.format(index)}'")
        script.append(body.replace("/opt/tesvora", root + "/opt/tesvora"))
    environment = {"PATH": "/usr/bin:/bin", "HOME": work, "LANG": "C.UTF-8",
                   "TMPDIR": tempfile.gettempdir()}
    result = subprocess.run(["sh", "-c", "\n".join(script)], cwd=work, env=environment,
                            capture_output=True, text=True)
    parts = re.split(r"^@@@ guide block (\d+) @@@\n", result.stdout, flags=re.MULTILINE)
    outputs = {int(parts[i]): parts[i + 1] for i in range(1, len(parts) - 1, 2)}
    if result.returncode != 0:
        last = max(outputs) if outputs else 0
        print(result.stdout[-3000:])
        print(result.stderr[-3000:])
        fail(f"the sh block at guide line {script_blocks[last][1]} exits with "
             f"{result.returncode}")
    return outputs


def main():
    guide, packages, version, arch = sys.argv[1:5]
    packages = os.path.abspath(packages)
    with open(guide, encoding="utf-8") as f:
        text = f.read()
    check_versions(text, version)
    all_blocks = blocks(text)

    root = tempfile.mkdtemp(prefix="tesvora-guide-")
    try:
        work = os.path.join(root, "work")
        os.makedirs(work)
        for name in os.listdir(packages):
            if re.search(r"\.(zip|deb|tar\.gz)$", name):
                # The guide names the packages of an amd64 machine.
                os.symlink(os.path.join(packages, name),
                           os.path.join(work, name.replace(arch, "amd64")))
        # What the static checks compare with: the unpacked native tree and
        # the Windows archive's files.
        unpacked = os.path.join(root, "unpacked")
        with tarfile.open(os.path.join(work, f"tesvora-{version}-linux-amd64.tar.gz")) as tgz:
            tgz.extractall(unpacked)
        zip_files = set()
        for name in os.listdir(packages):
            if name.endswith(".zip"):
                with zipfile.ZipFile(os.path.join(packages, name)) as archive:
                    zip_files |= {n.split("/")[-1] for n in archive.namelist()}

        runnable, expected = [], {}
        for index, (info, body, line) in enumerate(all_blocks):
            if info == "sh":
                runnable.append((body, line))
            elif info == "output":
                if index == 0 or all_blocks[index - 1][0] != "sh":
                    fail(f"guide line {line}: an output block follows no sh block")
                expected[len(runnable) - 1] = (body, line)
            elif info in ("sh admin", "bat", "powershell"):
                check_static(info, body, line, os.path.join(work, ""), unpacked, zip_files)

        outputs = run_sh(runnable, work, root)
        print(f"PASS the guide's {len(runnable)} sh blocks ran")
        for index, (body, line) in expected.items():
            if outputs.get(index) != body:
                fail(f"guide line {line}: the output differs\n--- guide\n{body}--- actual\n"
                     f"{outputs.get(index)}")
            print(f"PASS guide line {line}: the output is the guide's")
    finally:
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    main()
