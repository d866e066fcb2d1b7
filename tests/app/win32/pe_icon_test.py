#!/usr/bin/env python3
"""Reads Windows program files as Windows does: the PE header's Subsystem field (2: a window
program, which gets no console; 3: a console program) and, in the resource directory, the
program's icon (RT_GROUP_ICON and the RT_ICON images it lists), which must be the images of the
given .ico file, byte for byte, so that Explorer and the Start menu show the program's own icon.
A program the Start menu starts (",shortcut") also holds its shortcut's name and description,
strings 1 and 2, in Russian and in English (RT_STRING), which the installer's shortcut names.
Usage: pe_icon_test.py <icon.ico> <program.exe>=<gui|console>[,shortcut]...
"""
import struct
import sys

RT_ICON, RT_STRING, RT_GROUP_ICON = 3, 6, 14
RUSSIAN, ENGLISH = 0x419, 0x409
SUBSYSTEMS = {"gui": 2, "console": 3}


class Pe:
    def __init__(self, path):
        with open(path, "rb") as f:
            self.data = f.read()
        d = self.data
        if d[:2] != b"MZ":
            raise ValueError("no MZ header")
        pe = struct.unpack_from("<I", d, 0x3C)[0]
        if d[pe:pe + 4] != b"PE\0\0":
            raise ValueError("no PE signature")
        sections, optional_size = struct.unpack_from("<H12xH", d, pe + 6)
        optional = pe + 24
        magic = struct.unpack_from("<H", d, optional)[0]
        if magic != 0x20B:
            raise ValueError("not a 64-bit (PE32+) program")
        self.subsystem = struct.unpack_from("<H", d, optional + 68)[0]
        # Data directory 2: the resources (PE32+: the directories start at 112).
        self.resource_rva = struct.unpack_from("<I", d, optional + 112 + 2 * 8)[0]
        self.sections = []
        table = optional + optional_size
        for i in range(sections):
            size, rva, raw_size, raw = struct.unpack_from("<IIII", d, table + 40 * i + 8)
            self.sections.append((rva, max(size, raw_size), raw))

    def offset(self, rva):
        for start, size, raw in self.sections:
            if start <= rva < start + size:
                return raw + rva - start
        raise ValueError("address %#x in no section" % rva)

    def _entries(self, directory):
        """(id, is_directory, offset from the resource section's start) of a directory."""
        base = self.offset(self.resource_rva)
        named, ids = struct.unpack_from("<12xHH", self.data, base + directory)
        for i in range(named + ids):
            name, target = struct.unpack_from("<II", self.data, base + directory + 16 + 8 * i)
            yield name, bool(target & 0x80000000), target & 0x7FFFFFFF

    def languages(self, kind, wanted):
        """{language: bytes} of one resource, in every language it has."""
        if self.resource_rva == 0:
            return {}
        base = self.offset(self.resource_rva)
        found = {}
        for type_id, _, names in self._entries(0):
            if type_id != kind:
                continue
            for name, _, languages in self._entries(names):
                if name != wanted:
                    continue
                for language, _, leaf in self._entries(languages):
                    rva, size = struct.unpack_from("<II", self.data, base + leaf)
                    at = self.offset(rva)
                    found[language] = self.data[at:at + size]
        return found

    def strings(self, language, ids):
        """{id: text} of string table entries in one language (a block holds 16, each counted)."""
        found = {}
        for string_id in ids:
            block = self.languages(RT_STRING, (string_id >> 4) + 1).get(language)
            if block is None:
                continue
            at = 0
            for index in range(16):
                length = struct.unpack_from("<H", block, at)[0]
                if index == string_id & 15 and length:
                    found[string_id] = block[at + 2:at + 2 + 2 * length].decode("utf-16-le")
                at += 2 + 2 * length
        return found

    def resources(self, kind):
        """{id: bytes} of every resource of that type (its first language)."""
        if self.resource_rva == 0:
            return {}
        base = self.offset(self.resource_rva)
        found = {}
        for type_id, _, names in self._entries(0):
            if type_id != kind:
                continue
            for name, _, languages in self._entries(names):
                _, _, leaf = next(self._entries(languages))
                rva, size = struct.unpack_from("<II", self.data, base + leaf)
                at = self.offset(rva)
                found[name] = self.data[at:at + size]
        return found


def ico_images(path):
    with open(path, "rb") as f:
        d = f.read()
    _, kind, count = struct.unpack_from("<HHH", d, 0)
    if kind != 1:
        raise ValueError("%s is no icon" % path)
    images = []
    for i in range(count):
        w, h, colours, _, planes, bits, size, at = struct.unpack_from("<BBBBHHII", d, 6 + 16 * i)
        images.append(((w, h, colours, planes, bits), d[at:at + size]))
    return images


def check(program, want, icon):
    failures = []
    want, _, shortcut = want.partition(",")
    pe = Pe(program)
    if shortcut:
        russian, english = pe.strings(RUSSIAN, (1, 2)), pe.strings(ENGLISH, (1, 2))
        if sorted(russian) != [1, 2] or sorted(english) != [1, 2]:
            failures.append("the shortcut's strings 1 and 2: Russian %r, English %r" %
                            (russian, english))
        elif russian[2] == english[2] or not any("\u0400" <= c <= "\u04ff" for c in russian[2]):
            failures.append("the shortcut's Russian description is not Russian: %r" % russian[2])
    if pe.subsystem != SUBSYSTEMS[want]:
        failures.append("Subsystem is %d, not %d (%s)" % (pe.subsystem, SUBSYSTEMS[want], want))
    groups = pe.resources(RT_GROUP_ICON)
    images = pe.resources(RT_ICON)
    if not groups:
        failures.append("no RT_GROUP_ICON: Windows shows the generic program icon")
    else:
        # The first group is the one Explorer shows.
        group = groups[min(groups)]
        _, kind, count = struct.unpack_from("<HHH", group, 0)
        listed = []
        for i in range(count):
            w, h, colours, _, planes, bits, size, image_id = struct.unpack_from(
                "<BBBBHHIH", group, 6 + 14 * i)
            listed.append(((w, h, colours, planes, bits), images.get(image_id, b"")))
            if len(images.get(image_id, b"")) != size:
                failures.append("icon image %d is missing or not %d bytes" % (image_id, size))
        if kind != 1 or sorted(listed) != sorted(ico_images(icon)):
            failures.append("the icon is not the images of %s" % icon)
    name = program.rsplit("/", 1)[-1]
    for failure in failures:
        print("FAILED: %s: %s" % (name, failure))
    if not failures:
        print("%s: %s subsystem, the program's icon (%d images)%s" %
              (name, want, len(images), ", its shortcut's texts in Russian and English"
               if shortcut else ""))
    return not failures


def main():
    if len(sys.argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    icon = sys.argv[1]
    ok = True
    for argument in sys.argv[2:]:
        program, want = argument.rsplit("=", 1)
        ok = check(program, want, icon) and ok
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
