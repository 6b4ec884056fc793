"""What a program statically holds of other people's code, read from the linker's map (ld -Map):
the library files outside the project of which at least one member gave the program code or data.
Members of import libraries (their sections are .idata$N: a DLL's name and its entry points) are
left out, as is everything the project builds itself (named by relative paths in the map)."""

import collections
import re

INPUT_SECTION = re.compile(r"^ (\.\S+|COMMON)\s*\n?\s+0x[0-9a-f]+\s+0x([0-9a-f]+)\s+(\S.*)$", re.M)


def static_libraries(map_text):
    """{library file name: sorted member names} of the third-party files linked in."""
    body = map_text[map_text.index("Linker script and memory map"):]
    sections = collections.defaultdict(set)
    for name, size, origin in INPUT_SECTION.findall(body):
        if int(size, 16) == 0:
            continue
        member = re.match(r"(.*\.a)\((.*)\)$", origin.strip())
        path, part = (member.group(1), member.group(2)) if member else (origin.strip(), "")
        sections[(path, part)].add(name)
    held = collections.defaultdict(set)
    for (path, part), names in sections.items():
        if not path.startswith("/") or any(n.startswith(".idata") for n in names):
            continue
        held[path.rsplit("/", 1)[-1]].add(part)
    return {library: sorted(parts) for library, parts in held.items()}
