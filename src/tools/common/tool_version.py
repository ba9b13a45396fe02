"""--version for the build's Python generators, in the form of the C++ tools
(tools/common/ToolVersion.h): "<tool> <version>". The version is the one of
project(VERSION ...) in the top CMakeLists.txt, read from there."""

import os
import re

TOP_CMAKELISTS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..",
                              "CMakeLists.txt")


def project_version():
    with open(TOP_CMAKELISTS, encoding="utf-8") as f:
        match = re.search(r"project\(\s*tesvora\s+VERSION\s+([0-9.]+)", f.read())
    return match.group(1) if match else "unknown"


def add_version_argument(parser, tool):
    """Adds --version to an argparse parser."""
    parser.add_argument("--version", action="version", version=f"{tool} {project_version()}")
